// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "filebuttons.h"

#include "layout.h"
#include "messages.h"

namespace onkai {

// Looks up the Japanese tooltip of a file button, filling the export one with the names of the
// formats the caller passes, and gives the list of all export kinds for a caller that writes every
// one. The button tables are matched by position, and the count here takes Print as the last
// enumerator, so a button added after it must take its place in the sum.
static_assert(kFileButtonNames.size() == static_cast<std::size_t>(FileButton::Print) + 1 &&
                  layout::kFileButtons.size() == kFileButtonNames.size() &&
                  layout::kFileButtonCaptions.size() == kFileButtonNames.size(),
              "one name, place and caption for each FileButton");

std::string fileButtonTip(FileButton button, std::span<const ExportKind> exports)
{
    switch (button) {
        case FileButton::Open:
            return text(MessageId::OpenButtonTip, Language::Japanese);
        case FileButton::Save:
            return text(MessageId::SaveButtonTip, Language::Japanese);
        case FileButton::Export: {
            std::string names;
            for (const ExportKind kind : exports) {
                // The separator goes before each further name, so an empty `exports` leaves
                // `names` empty.
                if (!names.empty())
                    names += text(MessageId::ListSeparator, Language::Japanese);
                names += exportFormatOf(kind).name;
            }
            return text(MessageId::ExportButtonTip, Language::Japanese, {names});
        }
        case FileButton::Print:
            return text(MessageId::PrintButtonTip, Language::Japanese);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::array<ExportKind, kExportFormats.size()> allExportKinds()
{
    std::array<ExportKind, kExportFormats.size()> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        kinds[i] = kExportFormats[i].kind;
    return kinds;
}

}  // namespace onkai
