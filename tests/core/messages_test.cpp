// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The catalogue: every message in every language, and how its arguments go
// in.
#include "messages.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

using namespace onkai;

namespace {

// The N of every %N (N from 1 to 9) in `words`.
std::set<int> PlaceholdersOf(const std::string &words)
{
    std::set<int> found;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == '%' && words[i + 1] >= '1' && words[i + 1] <= '9')
            found.insert(words[i + 1] - '0');
    }
    return found;
}

}  // namespace

TEST_CASE("every message has words in Japanese and English, with the same placeholders")
{
    // The messages whose languages use different arguments on purpose: a
    // list written the way each language writes one, or a heading that one
    // language gives without the program's syntax.
    struct Differing {
        MessageId id;
        std::set<int> japanese;
        std::set<int> english;
    };
    const Differing differing[] = {
        {MessageId::HelpExport, {1}, {2}},  {MessageId::HelpFormat, {1}, {2}},
        {MessageId::HelpScale, {1}, {}},    {MessageId::HelpInstrument, {1}, {}},
        {MessageId::HeadingUsage, {}, {1}}, {MessageId::NameItForAForm, {1}, {2}},
    };
    std::set<std::string> names;
    for (int i = 0; i <= static_cast<int>(kLastMessageId); ++i) {
        const auto id = static_cast<MessageId>(i);
        const std::string name(messageName(id));
        CAPTURE(name);
        CHECK(!name.empty());
        CHECK_MESSAGE(names.insert(name).second, "named twice");
        // Without arguments, the words come as written, placeholders and all.
        const std::string japanese = text(id, Language::Japanese);
        const std::string english = text(id, Language::English);
        CHECK(!japanese.empty());
        CHECK(!english.empty());
        std::set<int> used = PlaceholdersOf(japanese);
        const auto exception = std::find_if(std::begin(differing), std::end(differing),
                                            [id](const Differing &row) { return row.id == id; });
        if (exception == std::end(differing)) {
            CHECK(PlaceholdersOf(english) == used);
        } else {
            CHECK(used == exception->japanese);
            CHECK(PlaceholdersOf(english) == exception->english);
            used.merge(PlaceholdersOf(english));
        }
        // %1 to %N with none left out, so that the Nth argument always has a place.
        const bool numberedFromOne =
            used.empty() || (*used.begin() == 1 && *used.rbegin() == int(used.size()));
        CHECK_MESSAGE(numberedFromOne, japanese);
    }
}

TEST_CASE("arguments go into their places in one pass")
{
    struct Row {
        const char *name;
        Message message;
        Language language;
        const char *says;
    };
    const Row rows[] = {
        {"in order",
         {MessageId::MelodyFileBadTempo, {"300", "800"}},
         Language::English,
         "the tempo has a bad value (300 to 800 ms)"},
        {"the same in Japanese",
         {MessageId::MelodyFileBadTempo, {"300", "800"}},
         Language::Japanese,
         "速さの値が正しくありません (300 から 800 ミリ秒まで)。"},
        {"an argument that looks like a placeholder stays as it is",
         {MessageId::MelodyFileBadNote, {"%2", "6"}},
         Language::English,
         "note %2 has a bad value (0 to 6)"},
        {"a placeholder without its argument stays as written",
         {MessageId::MelodyFileBadNote, {"3"}},
         Language::English,
         "note 3 has a bad value (0 to %2)"},
        {"more arguments than places: the rest are left out",
         {MessageId::MelodyFileNewerVersion, {"9", "x"}},
         Language::Japanese,
         "新しい版のプログラムで作られたファイルです (版 9)。このプログラムでは開けません。"},
        {"a message without arguments",
         {MessageId::LinkEmpty, {}},
         Language::Japanese,
         "リンクに旋律が入っていません。"},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        CHECK(text(row.message, row.language) == row.says);
    }
    CHECK(text(MessageId::MelodyFileBadNote, Language::English, {"%1", "6"}) ==
          "note %1 has a bad value (0 to 6)");
}
