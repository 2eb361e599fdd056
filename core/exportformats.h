// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "tableorder.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace onkai {

// The forms a melody is handed in as, named by the output file's extension.
enum class ExportKind { Midi, Wav, Png, Pdf, Flac, Opus, Mp3 };

// One export form: the export dialog's filters, its button's tooltip, the
// command line's help and messages, and the choice of form by a file's name
// are all made from this table. Adding a form is one row here and its writer.
struct ExportFormat {
    ExportKind kind;
    const char *suffix;       // the extension written, without the dot
    const char *otherSuffix;  // a second extension read as the same form, or null
    const char *name;         // the form's short name, as a list of forms shows it
    const char *filter;       // UTF-8, the dialog's filter text
    const char *mediaType;    // the file's media type, as a download is given it
};

inline constexpr std::array<ExportFormat, 7> kExportFormats = {{
    {ExportKind::Midi, "mid", "midi", "MIDI", "MIDI ファイル (*.mid)", "audio/midi"},
    {ExportKind::Wav, "wav", nullptr, "WAV", "WAV 音声 (*.wav)", "audio/wav"},
    {ExportKind::Png, "png", nullptr, "PNG", "PNG 画像 (*.png)", "image/png"},
    {ExportKind::Pdf, "pdf", nullptr, "PDF", "PDF 文書 (*.pdf)", "application/pdf"},
    {ExportKind::Flac, "flac", nullptr, "FLAC", "FLAC 音声 (*.flac)", "audio/flac"},
    {ExportKind::Opus, "opus", nullptr, "Opus", "Ogg Opus 音声 (*.opus)", "audio/ogg"},
    {ExportKind::Mp3, "mp3", nullptr, "MP3", "MP3 音声 (*.mp3)", "audio/mpeg"},
}};
static_assert(rowsInEnumOrder(kExportFormats, &ExportFormat::kind, ExportKind::Mp3),
              "kExportFormats lists every ExportKind in the enum's order");

// The table's row for `kind`.
constexpr const ExportFormat &exportFormatOf(ExportKind kind)
{
    for (const ExportFormat &format : kExportFormats) {
        if (format.kind == kind)
            return format;
    }
    return kExportFormats.front();
}

// Whether the form holds the phrase's sound (rendered by the synthesizer).
constexpr bool isSoundExport(ExportKind kind)
{
    return kind == ExportKind::Wav || kind == ExportKind::Flac || kind == ExportKind::Opus ||
           kind == ExportKind::Mp3;
}

// The form whose extension (without the dot, in any case of ASCII letters)
// this is; nothing for any other.
std::optional<ExportKind> exportKindOfSuffix(std::string_view suffix);

// The extensions of every form joined by `separator`, each with its dot
// (".mid, .wav, .png, .pdf" with ", "); with `last` between the final two
// when given (".mid, .wav, .png or .pdf").
std::string exportSuffixList(std::string_view separator, std::string_view last = {});

}  // namespace onkai
