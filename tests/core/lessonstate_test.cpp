// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// What both editions show of the lesson's state: whether the melody has
// unsaved changes, the window's title, the printed sheet's lesson line and
// the file buttons' tooltips.
#include "filebuttons.h"
#include "lessonsheet.h"
#include "unsavedstate.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>

using namespace onkai;

namespace {

// The title with no file name and no unsaved changes. The gap before "by" is a full-width space
// (U+3000), so retyping it as an ASCII space would fail the comparisons below.
constexpr char kTitle[] = "日本の音楽　by Veltan";

// Slots not listed in `choices` are zero, so MelodyOf({0, 0, 3}) sets the third slot to 3 and
// leaves the others unchosen. The lesson is not given here and keeps its default.
MelodyFile MelodyOf(std::array<int, kSlotCount> choices, LessonOptions options = {},
                    PupilName pupil = {})
{
    return {choices, options, std::move(pupil)};
}

const MelodyFile kEmpty = MelodyOf({});
const MelodyFile kOneNote = MelodyOf({0, 0, 3});
const MelodyFile kTune = MelodyOf({1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0});

}  // namespace

// The rows fix two rules. With a kept melody, the slots, options and pupil's name are all
// compared, so a tempo of 401 against 400 counts as a change. With none, or an unreadable one, it
// is the chosen slots that count: one note makes the lesson modified, while changed options alone
// do not in a fresh lesson.
TEST_CASE("unsaved changes: against the melody kept, or with none any chosen slot")
{
    // What was last kept (none: never opened or saved; unknown: the file the
    // melody belongs to could not be read), and the melody on screen now.
    enum class Kept { None, Unknown, Melody };
    const struct {
        const char *name;
        Kept kind;
        // Read for Kept::Melody rows alone; the others leave it {}.
        MelodyFile kept;
        MelodyFile now;
        bool modified;
    } rows[] = {
        {"a fresh lesson", Kept::None, {}, kEmpty, false},
        {"a fresh lesson with one note picked", Kept::None, {}, kOneNote, true},
        {"a fresh lesson with only its options changed",
         Kept::None,
         {},
         MelodyOf({}, {ScaleId::Ritsu, InstrumentId::Koto, 600}),
         false},
        {"as opened", Kept::Melody, kTune, kTune, false},
        {"one slot changed since", Kept::Melody, kTune,
         MelodyOf({1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 1}), true},
        {"cleared since: an empty melody differs from the file's", Kept::Melody, kTune, kEmpty,
         true},
        {"an empty melody saved, and still empty", Kept::Melody, kEmpty, kEmpty, false},
        {"the tempo changed since", Kept::Melody, kTune,
         MelodyOf(kTune.choices, {ScaleId::Minyo, InstrumentId::Piano, 401}), true},
        {"another instrument since", Kept::Melody, kTune,
         MelodyOf(kTune.choices, {ScaleId::Minyo, InstrumentId::Shakuhachi, 400}), true},
        {"another pupil's name since", Kept::Melody, kTune,
         MelodyOf(kTune.choices, {}, {"5", "2", "3", "山田"}), true},
        {"its file unreadable, no note", Kept::Unknown, {}, kEmpty, false},
        {"its file unreadable, with notes", Kept::Unknown, {}, kTune, true},
    };
    for (const auto &row : rows) {
        CAPTURE(row.name);
        // A new state for each row, so that nothing kept by an earlier row can decide a later one.
        UnsavedState state;
        // Kept::None takes neither branch: it tests a state on which nothing has been called yet.
        if (row.kind == Kept::Melody)
            state.keep(row.kept, "曲.onkai");
        else if (row.kind == Kept::Unknown)
            state.keepUnknown("曲.onkai");
        CHECK(state.isModified(row.now) == row.modified);
    }
}

// One state goes through all the steps, so their order matters: each check relies on the last keep
// or keepUnknown before it.
TEST_CASE("a later keep replaces the earlier one, name and melody")
{
    UnsavedState state;
    state.keep(kTune, "a.onkai");
    state.keep(kOneNote, "b.onkai");
    CHECK(state.fileName() == "b.onkai");
    CHECK(!state.isModified(kOneNote));
    // kTune was kept first. If the second keep had changed just the name, this melody would still
    // count as unmodified.
    CHECK(state.isModified(kTune));
    // A link's melody: kept, from no file.
    state.keep(kTune, "");
    // An empty file name drops the " - " separator as well, not just the name.
    CHECK(state.title(kTune) == kTitle);
    CHECK(state.title(kEmpty) == std::string("*") + kTitle);
    // Then a file that can no longer be read: its name stays in the title.
    state.keepUnknown("c.onkai");
    // kTune was the last melody kept, and kEmpty differs from it. The missing "*" shows that
    // keepUnknown drops the kept melody and falls back to asking whether any slot is chosen.
    CHECK(state.title(kEmpty) == std::string("c.onkai - ") + kTitle);
    CHECK(state.title(kOneNote) == std::string("*c.onkai - ") + kTitle);
}

// windowTitle gets the modified flag from its caller, so these rows test the text alone, without
// an UnsavedState. The "*" for unsaved changes goes before the file name, or before the plain
// title when there is no name.
TEST_CASE("the window's title names the file and marks unsaved changes")
{
    const struct {
        const char *fileName;
        bool modified;
        const char *title;
    } rows[] = {
        {"", false, "日本の音楽　by Veltan"},
        {"", true, "*日本の音楽　by Veltan"},
        {"曲.onkai", false, "曲.onkai - 日本の音楽　by Veltan"},
        {"曲.onkai", true, "*曲.onkai - 日本の音楽　by Veltan"},
        // A name is shown as given, spaces, dashes and a leading "*" too.
        {"*a - b.onkai", false, "*a - b.onkai - 日本の音楽　by Veltan"},
    };
    for (const auto &row : rows) {
        CAPTURE(row.fileName);
        CAPTURE(row.modified);
        CHECK(windowTitle(row.fileName, row.modified) == row.title);
    }
}

// The options are written in the order scale, instrument, tempo. Tempos of 300, 400 and 600 ms
// have names, with the number in brackets; others show the number alone, as 351 ms does: 60000 /
// 351 = 170.9, shown as 171.
TEST_CASE("the lesson line names each option after its caption, a preset tempo by its name")
{
    // The first row's {} stands for the default options, which must read as minyo, piano and 400
    // ms.
    const struct {
        LessonOptions options;
        const char *line;
    } rows[] = {
        {{}, "音階　民謡音階　　音色　ピアノ　　速さ　ふつう（♩＝150）"},
        {{ScaleId::Ryukyu, InstrumentId::Shamisen, 600},
         "音階　沖縄音階　　音色　三味線　　速さ　ゆっくり（♩＝100）"},
        {{ScaleId::Miyakobushi, InstrumentId::Koto, 351},
         "音階　都節音階　　音色　箏　　速さ　♩＝171"},
        {{ScaleId::Ritsu, InstrumentId::Shakuhachi, 800},
         "音階　律音階　　音色　尺八　　速さ　♩＝75"},
        {{ScaleId::Minyo, InstrumentId::Koto, 300},
         "音階　民謡音階　　音色　箏　　速さ　はやい（♩＝200）"},
    };
    for (const auto &row : rows) {
        CAPTURE(row.line);
        CHECK(sheet::lessonLine(row.options) == row.line);
    }
}

// The number is 60000 / quarterMs. A preset is known by its exact milliseconds, not by the rounded
// number: 400 and 401 both give 150, but 400 alone gets the name.
TEST_CASE("the tempo's quarter notes a minute are rounded to the nearest, a half upward")
{
    const struct {
        int quarterMs;
        const char *text;
    } rows[] = {
        {400, "ふつう（♩＝150）"},
        {401, "♩＝150"},  // 149.6
        {450, "♩＝133"},  // 133.3
        {320, "♩＝188"},  // 187.5
        {799, "♩＝75"},   // 75.09
    };
    for (const auto &row : rows) {
        CAPTURE(row.quarterMs);
        CHECK(sheet::tempoText(row.quarterMs) == row.text);
    }
}

// The forms are listed in the order of the span given. The open, save and print tips name no
// export forms, whatever span is passed.
TEST_CASE("the file buttons' tips, the export button's naming the forms the edition writes")
{
    const auto desktop = allExportKinds();
    // The rows hold spans, which do not own their elements, so these arrays must be named locals
    // that outlive the loop.
    const std::array page = {ExportKind::Midi, ExportKind::Wav, ExportKind::Png, ExportKind::Pdf};
    const std::array one = {ExportKind::Png};
    const struct {
        FileButton button;
        // Changes the tip for FileButton::Export; the rows for the other buttons pass a list too,
        // but expect none of it in the text.
        std::span<const ExportKind> exports;
        const char *tip;
    } rows[] = {
        {FileButton::Open, desktop, "旋律のファイルを開く (Ctrl+O)"},
        {FileButton::Save, desktop, "旋律をファイルに保存する (Ctrl+S、別名で保存は Ctrl+Shift+S)"},
        {FileButton::Export, desktop, "MIDI、WAV、PNG、PDF、FLAC、Opus、MP3 に書き出す (Ctrl+E)"},
        {FileButton::Export, page, "MIDI、WAV、PNG、PDF に書き出す (Ctrl+E)"},
        {FileButton::Export, one, "PNG に書き出す (Ctrl+E)"},
        {FileButton::Print, page, "楽譜を印刷する (Ctrl+P)"},
    };
    for (const auto &row : rows) {
        CAPTURE(row.tip);
        CHECK(fileButtonTip(row.button, row.exports) == row.tip);
    }
}
