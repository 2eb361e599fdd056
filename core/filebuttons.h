// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "exportformats.h"

#include <array>
#include <span>
#include <string>

namespace onkai {

// The melody file's buttons, in the order of layout::kFileButtons, with their
// object names (by which tests and assistive tools find them) and their
// tooltips. Their captions are layout::kFileButtonCaptions.
enum class FileButton { Open, Save, Export, Print };
inline constexpr std::array<const char *, 4> kFileButtonNames = {"OpenButton", "SaveButton",
                                                                 "ExportButton", "PrintButton"};

// The button's tooltip (UTF-8), with its shortcut. The export button's names
// `exports`, the forms the edition writes, in the order given.
std::string fileButtonTip(FileButton button, std::span<const ExportKind> exports);

// Every form of kExportFormats, in its order: what the desktop writes.
std::array<ExportKind, kExportFormats.size()> allExportKinds();

}  // namespace onkai
