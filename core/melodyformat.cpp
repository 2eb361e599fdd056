// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyformat.h"

#include "json.h"

#include <array>
#include <cmath>

namespace onkai {

namespace {

// The keys of the file, as documented in the README.
constexpr char kFormatKey[] = "format";
constexpr char kVersionKey[] = "version";
constexpr char kLessonKey[] = "lesson";
constexpr char kSlotsKey[] = "slots";
constexpr char kScaleKey[] = "scale";
constexpr char kInstrumentKey[] = "instrument";
constexpr char kQuarterMsKey[] = "quarter_ms";

// Who made the melody: each optional, written only when not empty.
struct PupilKey {
    const char *key;
    std::string PupilName::*part;
    std::size_t maxBytes;
    const char *caption;  // as the sheet's writing line names it
    const char *inEnglish;
};
constexpr std::array<PupilKey, 4> kPupilKeys = {{
    {"grade", &PupilName::grade, kMaxPupilShortBytes, "年", "grade"},
    {"class", &PupilName::group, kMaxPupilShortBytes, "組", "class"},
    {"number", &PupilName::number, kMaxPupilShortBytes, "番", "number"},
    {"name", &PupilName::name, kMaxPupilNameBytes, "名前", "name"},
}};

constexpr int kMaxChoice = kRowCount;      // SlotChoice values run 0..6
constexpr int kDesignedLessonVersion = 1;  // the version without a "lesson" key
static_assert(kDesignedLesson.pupilSlots.size() == kSlotCount);
// The byte-order mark some editors write before UTF-8; a browser's reading
// of the file as text drops it, and so does this reader.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

MelodyParse refuse(std::string message, std::string inEnglish)
{
    return {std::nullopt, std::move(message), std::move(inEnglish)};
}

// A JSON number that is a whole number, as an int; otherwise nothing.
std::optional<int> wholeNumber(const json::Value *value)
{
    if (!value || !value->isNumber())
        return std::nullopt;
    const double number = value->number;
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return std::nullopt;
    return static_cast<int>(number);
}

std::string number(std::int64_t value)
{
    return std::to_string(value);
}

// `text` as a JSON string, quotes included. The text is valid UTF-8 without
// control characters (isPupilText), so only quotes and backslashes need
// escaping.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string melodyBytes(const MelodyFile &melody)
{
    // Written by hand, not from a JSON tree: a teacher reading the file sees
    // the keys in the documented order.
    const bool designed = melody.lesson == &kDesignedLesson;
    std::string out = "{\"format\": \"";
    out += kMelodyFormatName;
    out += "\", \"version\": ";
    out += number(designed ? kDesignedLessonVersion : kMelodyFormatVersion);
    if (!designed)
        out += ", \"lesson\": " + quoted(melody.lesson->name);
    out += ", \"slots\": [";
    const int slotCount = static_cast<int>(melody.lesson->pupilSlots.size());
    for (int slot = 0; slot < slotCount; ++slot) {
        if (slot > 0)
            out += ", ";
        out += number(melody.choices.at(static_cast<std::size_t>(slot)));
    }
    out += "], \"scale\": \"";
    out += scaleIdName(melody.options.scale);
    out += "\", \"instrument\": \"";
    out += instrumentIdName(melody.options.instrument);
    out += "\", \"quarter_ms\": " + number(melody.options.quarterMs);
    for (const PupilKey &key : kPupilKeys) {
        const std::string &part = melody.pupil.*key.part;
        if (!part.empty())
            out += ", \"" + std::string(key.key) + "\": " + quoted(part);
    }
    out += "}\n";
    return out;
}

MelodyParse parseMelodyBytes(std::string_view bytes, const LessonOptions &defaults,
                             std::span<const LessonPlan *const> lessons)
{
    if (static_cast<std::int64_t>(bytes.size()) > kMaxMelodyFileBytes)
        return refuse(
            "旋律のファイルとしては大きすぎます (" + number(kMaxMelodyFileBytes / 1024) +
                " KiB まで)。",
            "too large for a melody file (" + number(kMaxMelodyFileBytes / 1024) + " KiB at most)");
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    const std::optional<json::Value> document = json::parse(bytes);
    if (!document || !document->isObject())
        return refuse("旋律のファイルとして読めません (JSON の形式ではありません)。",
                      "not readable as a melody file (it is not JSON)");

    const json::Value *format = document->member(kFormatKey);
    if (!format || !format->isString() || format->string != kMelodyFormatName)
        return refuse("このプログラムの旋律のファイルではありません。",
                      "not a melody file of this program");
    const std::optional<int> version = wholeNumber(document->member(kVersionKey));
    if (!version || *version < 1)
        return refuse("旋律のファイルの版が読めません。",
                      "the melody file's version is unreadable");
    if (*version > kMelodyFormatVersion)
        return refuse("新しい版のプログラムで作られたファイルです (版 " + number(*version) +
                          ")。このプログラムでは開けません。",
                      "made by a newer version of the program (version " + number(*version) +
                          "); this one cannot open it");

    MelodyFile melody;
    melody.options = defaults;
    // Earlier programs wrote no lesson and ignored unknown keys: a version 1
    // file is the designed lesson's whatever it holds.
    const json::Value *lesson = *version >= 2 ? document->member(kLessonKey) : nullptr;
    if (lesson) {
        if (!lesson->isString())
            return refuse("課題の名前が正しくありません。", "the lesson's name is not text");
        melody.lesson = lessonNamed(lesson->string, lessons);
        if (!melody.lesson)
            return refuse(
                "このプログラムにない課題の旋律です (新しい版のプログラムで作られた"
                "ファイルかもしれません)。このプログラムでは開けません。",
                "made for a lesson this program does not have (perhaps by a newer "
                "version of the program); this one cannot open it");
    }

    const int slotCount = static_cast<int>(melody.lesson->pupilSlots.size());
    const json::Value *slots = document->member(kSlotsKey);
    if (!slots || !slots->isArray() || slots->array.size() != static_cast<std::size_t>(slotCount))
        return refuse("音の数が違います (" + number(slotCount) + " 個の音が必要です)。",
                      "the wrong number of notes (it needs " + number(slotCount) + ")");
    for (int slot = 0; slot < slotCount; ++slot) {
        const std::optional<int> choice =
            wholeNumber(&slots->array.at(static_cast<std::size_t>(slot)));
        if (!choice || *choice < 0 || *choice > kMaxChoice)
            return refuse(
                number(slot + 1) + "番目の音の値が正しくありません (0 から " + number(kMaxChoice) +
                    " まで)。",
                "note " + number(slot + 1) + " has a bad value (0 to " + number(kMaxChoice) + ")");
        melody.choices.at(static_cast<std::size_t>(slot)) = *choice;
    }

    if (const json::Value *scale = document->member(kScaleKey)) {
        const std::optional<ScaleId> id =
            scale->isString() ? scaleIdFromName(scale->string) : std::nullopt;
        if (!id)
            return refuse("音階の名前が正しくありません。", "the scale's name is not one it knows");
        melody.options.scale = *id;
    }
    if (const json::Value *instrument = document->member(kInstrumentKey)) {
        const std::optional<InstrumentId> id =
            instrument->isString() ? instrumentIdFromName(instrument->string) : std::nullopt;
        if (!id)
            return refuse("楽器の名前が正しくありません。",
                          "the instrument's name is not one it knows");
        melody.options.instrument = *id;
    }
    if (const json::Value *quarter = document->member(kQuarterMsKey)) {
        const std::optional<int> ms = wholeNumber(quarter);
        if (!ms || !isValidQuarterMs(*ms))
            return refuse("速さの値が正しくありません (" + number(kMinQuarterMs) + " から " +
                              number(kMaxQuarterMs) + " ミリ秒まで)。",
                          "the tempo has a bad value (" + number(kMinQuarterMs) + " to " +
                              number(kMaxQuarterMs) + " ms)");
        melody.options.quarterMs = *ms;
    }
    for (const PupilKey &key : kPupilKeys) {
        const json::Value *part = document->member(key.key);
        if (!part)
            continue;
        if (!part->isString() || !isPupilText(part->string, key.maxBytes))
            return refuse(
                std::string(key.caption) + "の値が正しくありません (" +
                    number(static_cast<std::int64_t>(key.maxBytes)) + " バイトまでの文字列)。",
                std::string("the ") + key.inEnglish + " has a bad value (text of at most " +
                    number(static_cast<std::int64_t>(key.maxBytes)) + " bytes)");
        melody.pupil.*key.part = part->string;
    }
    return {melody, {}, {}};
}

}  // namespace onkai
