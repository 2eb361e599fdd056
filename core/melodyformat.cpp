// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyformat.h"

#include "json.h"

#include <array>
#include <cmath>
#include <vector>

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
    MessageId refusal;  // why a value that is not such text is refused
};
constexpr std::array<PupilKey, 4> kPupilKeys = {{
    {"grade", &PupilName::grade, kMaxPupilShortBytes, MessageId::MelodyFileBadGrade},
    {"class", &PupilName::group, kMaxPupilShortBytes, MessageId::MelodyFileBadClass},
    {"number", &PupilName::number, kMaxPupilShortBytes, MessageId::MelodyFileBadNumber},
    {"name", &PupilName::name, kMaxPupilNameBytes, MessageId::MelodyFileBadName},
}};

constexpr int kMaxChoice = kRowCount;      // SlotChoice values run 0..6
constexpr int kDesignedLessonVersion = 1;  // the version without a "lesson" key
static_assert(kDesignedLesson.pupilSlots.size() == kSlotCount);
// The byte-order mark some editors write before UTF-8; a browser's reading
// of the file as text drops it, and so does this reader.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

MelodyParse refuse(Message why)
{
    return {std::nullopt, std::move(why)};
}

MelodyParse refuse(MessageId id, std::vector<std::string> arguments = {})
{
    return refuse(Message{id, std::move(arguments)});
}

// A JSON number that is a whole number, as an int; otherwise nothing.
std::optional<int> wholeNumber(const json::Value *value)
{
    // A key absent from the object arrives here as null, so callers can pass a lookup's result
    // straight in.
    if (!value || !value->isNumber())
        return std::nullopt;
    const double number = value->number;
    // The bound has to hold before the cast, since converting a double outside int's range is
    // undefined; 1e9 fits a 32-bit int. So 400.0 gives 400, while 400.5 and 1e10 give nothing.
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
        return refuse(melodyFileTooLarge());
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    const std::optional<json::Value> document = json::parse(bytes);
    if (!document || !document->isObject())
        return refuse(MessageId::MelodyFileNotJson);

    const json::Value *format = document->member(kFormatKey);
    if (!format || !format->isString() || format->string != kMelodyFormatName)
        return refuse(MessageId::MelodyFileOtherFormat);
    const std::optional<int> version = wholeNumber(document->member(kVersionKey));
    if (!version || *version < 1)
        return refuse(MessageId::MelodyFileVersionUnreadable);
    if (*version > kMelodyFormatVersion)
        return refuse(MessageId::MelodyFileNewerVersion, {number(*version)});

    MelodyFile melody;
    melody.options = defaults;
    // Earlier programs wrote no lesson and ignored unknown keys: a version 1
    // file is the designed lesson's whatever it holds.
    const json::Value *lesson = *version >= 2 ? document->member(kLessonKey) : nullptr;
    if (lesson) {
        if (!lesson->isString())
            return refuse(MessageId::MelodyFileLessonNotText);
        melody.lesson = lessonNamed(lesson->string, lessons);
        if (!melody.lesson)
            return refuse(MessageId::MelodyFileUnknownLesson);
    }

    const int slotCount = static_cast<int>(melody.lesson->pupilSlots.size());
    const json::Value *slots = document->member(kSlotsKey);
    if (!slots || !slots->isArray() || slots->array.size() != static_cast<std::size_t>(slotCount))
        return refuse(MessageId::MelodyFileNoteCount, {number(slotCount)});
    for (int slot = 0; slot < slotCount; ++slot) {
        const std::optional<int> choice =
            wholeNumber(&slots->array.at(static_cast<std::size_t>(slot)));
        if (!choice || *choice < 0 || *choice > kMaxChoice)
            return refuse(MessageId::MelodyFileBadNote, {number(slot + 1), number(kMaxChoice)});
        melody.choices.at(static_cast<std::size_t>(slot)) = *choice;
    }

    if (const json::Value *scale = document->member(kScaleKey)) {
        const std::optional<ScaleId> id =
            scale->isString() ? scaleIdFromName(scale->string) : std::nullopt;
        if (!id)
            return refuse(MessageId::MelodyFileBadScale);
        melody.options.scale = *id;
    }
    if (const json::Value *instrument = document->member(kInstrumentKey)) {
        const std::optional<InstrumentId> id =
            instrument->isString() ? instrumentIdFromName(instrument->string) : std::nullopt;
        if (!id)
            return refuse(MessageId::MelodyFileBadInstrument);
        melody.options.instrument = *id;
    }
    if (const json::Value *quarter = document->member(kQuarterMsKey)) {
        const std::optional<int> ms = wholeNumber(quarter);
        if (!ms || !isValidQuarterMs(*ms))
            return refuse(MessageId::MelodyFileBadTempo,
                          {number(kMinQuarterMs), number(kMaxQuarterMs)});
        melody.options.quarterMs = *ms;
    }
    for (const PupilKey &key : kPupilKeys) {
        const json::Value *part = document->member(key.key);
        if (!part)
            continue;
        if (!part->isString() || !isPupilText(part->string, key.maxBytes))
            return refuse(key.refusal, {number(static_cast<std::int64_t>(key.maxBytes))});
        melody.pupil.*key.part = part->string;
    }
    return {melody, std::nullopt};
}

}  // namespace onkai
