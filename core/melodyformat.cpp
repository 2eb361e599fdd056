// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyformat.h"

#include "json.h"

#include <cmath>

namespace onkai {

namespace {

// The keys of the file, as documented in the README.
constexpr char kFormatKey[] = "format";
constexpr char kVersionKey[] = "version";
constexpr char kSlotsKey[] = "slots";
constexpr char kScaleKey[] = "scale";
constexpr char kInstrumentKey[] = "instrument";
constexpr char kQuarterMsKey[] = "quarter_ms";

constexpr int kMaxChoice = kRowCount;  // SlotChoice values run 0..6

MelodyParse Refuse(std::string message)
{
    return {std::nullopt, std::move(message)};
}

// A JSON number that is a whole number, as an int; otherwise nothing.
std::optional<int> WholeNumber(const json::Value *value)
{
    if (!value || !value->isNumber())
        return std::nullopt;
    const double number = value->number;
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return std::nullopt;
    return static_cast<int>(number);
}

std::string Number(std::int64_t value)
{
    return std::to_string(value);
}

}  // namespace

std::string MelodyBytes(const MelodyFile &melody)
{
    // Written by hand, not from a JSON tree: a teacher reading the file sees
    // the keys in the documented order.
    std::string out = "{\"format\": \"";
    out += kMelodyFormatName;
    out += "\", \"version\": " + Number(kMelodyFormatVersion) + ", \"slots\": [";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slot > 0)
            out += ", ";
        out += Number(melody.choices.at(static_cast<std::size_t>(slot)));
    }
    out += "], \"scale\": \"";
    out += ScaleIdName(melody.options.scale);
    out += "\", \"instrument\": \"";
    out += InstrumentIdName(melody.options.instrument);
    out += "\", \"quarter_ms\": " + Number(melody.options.quarterMs) + "}\n";
    return out;
}

MelodyParse ParseMelodyBytes(std::string_view bytes)
{
    if (static_cast<std::int64_t>(bytes.size()) > kMaxMelodyFileBytes)
        return Refuse("旋律のファイルとしては大きすぎます (" + Number(kMaxMelodyFileBytes / 1024) +
                      " KiB まで)。");
    const std::optional<json::Value> document = json::Parse(bytes);
    if (!document || !document->isObject())
        return Refuse("旋律のファイルとして読めません (JSON の形式ではありません)。");

    const json::Value *format = document->member(kFormatKey);
    if (!format || !format->isString() || format->string != kMelodyFormatName)
        return Refuse("このプログラムの旋律のファイルではありません。");
    const std::optional<int> version = WholeNumber(document->member(kVersionKey));
    if (!version || *version < 1)
        return Refuse("旋律のファイルの版が読めません。");
    if (*version > kMelodyFormatVersion)
        return Refuse("新しい版のプログラムで作られたファイルです (版 " + Number(*version) +
                      ")。このプログラムでは開けません。");

    const json::Value *slots = document->member(kSlotsKey);
    if (!slots || !slots->isArray() || slots->array.size() != kSlotCount)
        return Refuse("音の数が違います (" + Number(kSlotCount) + " 個の音が必要です)。");
    MelodyFile melody;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::optional<int> choice = WholeNumber(&slots->array.at(static_cast<std::size_t>(slot)));
        if (!choice || *choice < 0 || *choice > kMaxChoice)
            return Refuse(Number(slot + 1) + "番目の音の値が正しくありません (0 から " +
                          Number(kMaxChoice) + " まで)。");
        melody.choices.at(static_cast<std::size_t>(slot)) = *choice;
    }

    if (const json::Value *scale = document->member(kScaleKey)) {
        const std::optional<ScaleId> id =
            scale->isString() ? ScaleIdFromName(scale->string) : std::nullopt;
        if (!id)
            return Refuse("音階の名前が正しくありません。");
        melody.options.scale = *id;
    }
    if (const json::Value *instrument = document->member(kInstrumentKey)) {
        const std::optional<InstrumentId> id =
            instrument->isString() ? InstrumentIdFromName(instrument->string) : std::nullopt;
        if (!id)
            return Refuse("楽器の名前が正しくありません。");
        melody.options.instrument = *id;
    }
    if (const json::Value *quarter = document->member(kQuarterMsKey)) {
        const std::optional<int> ms = WholeNumber(quarter);
        if (!ms || !IsValidQuarterMs(*ms))
            return Refuse("速さの値が正しくありません (" + Number(kMinQuarterMs) + " から " +
                          Number(kMaxQuarterMs) + " ミリ秒まで)。");
        melody.options.quarterMs = *ms;
    }
    return {melody, {}};
}

}  // namespace onkai
