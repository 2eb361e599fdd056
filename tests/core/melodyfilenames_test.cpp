// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyfilenames.h"

#include <doctest/doctest.h>

#include <string>

using namespace onkai;

// The two functions answer separately. The base ends at the last dot, whatever follows it, so
// "a.onkaix" gives "a" though it is no melody name. The suffix matches in either letter case. A
// name that is nothing but ".onkai" has no suffix and stays whole.
TEST_CASE("a file name's base and its melody suffix")
{
    struct Row {
        std::string name;
        std::string base;
        bool melody;
    };
    const Row rows[] = {
        {"練習.onkai", "練習", true},
        {"a.ONKAI", "a", true},
        {"a.Onkai", "a", true},
        {"a.b.onkai", "a.b", true},
        {"a.onkai.txt", "a.onkai", false},
        {"a.onkaix", "a", false},
        {"a.", "a", false},
        {"noSuffix", "noSuffix", false},
        {".onkai", ".onkai", false},
        {"", "", false},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        CHECK(fileBaseOf(row.name) == row.base);
        CHECK(hasMelodySuffix(row.name) == row.melody);
    }
}

// A typed name that already has the melody suffix is kept, with its letter case; otherwise the
// suffix is added after whatever was typed, so "a.txt" keeps its ".txt".
TEST_CASE("a saved melody's file name")
{
    struct Row {
        std::string typed;
        std::string saved;
    };
    const Row rows[] = {
        {"a", "a.onkai"},         {"a.onkai", "a.onkai"},     {"a.ONKAI", "a.ONKAI"},
        {"a.txt", "a.txt.onkai"}, {".onkai", ".onkai.onkai"},
    };
    for (const Row &row : rows) {
        CAPTURE(row.typed);
        CHECK(typedMelodyFileName(row.typed) == row.saved);
    }
    // An offered base is never taken for a typed name: its suffix is added.
    CHECK(melodyFileName("a.onkai") == "a.onkai.onkai");
}

// A save offers the pupil's class and name, while an export goes by the kept file's name alone.
// The kept base joins the offer when the pupil's own name is empty: "5年2組03番_曲". The number is
// padded to two digits, and "?" becomes "_" in the offer but stays in the export name.
TEST_CASE("the names a save and an export offer")
{
    const PupilName pupil{"5", "2", "3", "やまだ"};
    const PupilName onlyClass{"5", "2", "3", ""};
    struct Row {
        PupilName pupil;
        std::string kept;
        std::string offered;
        std::string midi;
    };
    const Row rows[] = {
        {{}, "", "旋律", "旋律.mid"},
        {{}, "曲.onkai", "曲", "曲.mid"},
        {{}, "曲.ONKAI", "曲", "曲.mid"},
        {{}, "a.b.onkai", "a.b", "a.b.mid"},
        {pupil, "", "5年2組03番_やまだ", "旋律.mid"},
        {pupil, "曲.onkai", "5年2組03番_やまだ", "曲.mid"},
        {onlyClass, "曲.onkai", "5年2組03番_曲", "曲.mid"},
        {onlyClass, "", "5年2組03番", "旋律.mid"},
        {{}, "what?.onkai", "what_", "what?.mid"},
    };
    for (const Row &row : rows) {
        CAPTURE(row.kept);
        CAPTURE(row.offered);
        CHECK(offeredMelodyBase(row.pupil, row.kept) == row.offered);
        CHECK(exportFileName(row.kept, ExportKind::Midi) == row.midi);
    }
    CHECK(exportFileName("曲.onkai", ExportKind::Wav) == "曲.wav");
    // With no kept file the base falls back to 旋律, whatever the kind.
    CHECK(exportFileName("", ExportKind::Png) == "旋律.png");
    CHECK(exportFileBase("曲.onkai") == "曲");
}
