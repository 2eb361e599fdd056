// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace onkai::json {

// A parsed JSON value (RFC 8259). Numbers are kept as doubles, strings as
// UTF-8; an object keeps one member per key, the last one the text gave.
struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::vector<Member> object;  // in the text's order

    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
    // The member named `key` of an object, or null when there is none (or
    // this is no object).
    const Value *member(std::string_view key) const;
};

// One member of an object: its key and its value. (A std::pair here would
// need Value complete where it is still being declared, which clang refuses.)
struct Member {
    std::string key;
    Value value;
};

constexpr int kMaxDepth = 256;  // arrays and objects nested deeper are refused

// Parses the whole of `text` as one JSON value, with optional white space
// around it. Nothing on any error: malformed text, invalid UTF-8 or escapes,
// a number that does not fit a double, nesting deeper than kMaxDepth, or
// anything after the value.
std::optional<Value> parse(std::string_view text);

}  // namespace onkai::json
