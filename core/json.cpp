// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace onkai::json {

namespace {

// A recursive descent parser over one view of the text: each parse method reads from pos_, moves
// it past what it took and returns false at the first error, which ends the whole parse.
// document() drives it, parseValue() picks the method by the next character, and objects and
// arrays come back to parseValue() for what they hold. The methods for objects, arrays and strings
// skip their opening character unchecked, so the caller must have seen it. The text is not copied
// and has to outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Value> document()
    {
        skipSpace();
        Value value;
        if (!parseValue(value, 0))
            return std::nullopt;
        skipSpace();
        if (pos_ != text_.size())
            return std::nullopt;
        return value;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // The end reads as a NUL, which matches none of the characters the callers look for, so they
    // need no bounds check of their own. A real NUL byte between tokens fails in the same way.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
    }

    // Moves pos_ only on a match. Text that ends early gives a shorter substr, which cannot equal
    // the word.
    bool literal(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    // Expects a freshly made `value`: `null` relies on its default kind and `false` on its default
    // flag. After a failure it may be half filled, and the callers drop it.
    bool parseValue(Value &value, int depth)
    {
        switch (peek()) {
            case '{':
                return parseObject(value, depth + 1);
            case '[':
                return parseArray(value, depth + 1);
            case '"':
                value.kind = Value::Kind::String;
                return parseString(value.string);
            case 't':
                value.kind = Value::Kind::Bool;
                value.boolean = true;
                return literal("true");
            case 'f':
                value.kind = Value::Kind::Bool;
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return parseNumber(value);
        }
    }

    bool parseObject(Value &value, int depth)
    {
        // Bounds the recursion and with it the stack. document() starts at 0 and the outermost
        // bracket counts as 1, so with kMaxDepth at 256 the 257th one open at once is refused.
        if (depth > kMaxDepth)
            return false;
        value.kind = Value::Kind::Object;
        ++pos_;
        skipSpace();
        // The empty object is taken before the loop, because the loop demands a key each time
        // round; that is also why a comma just before the closing brace fails.
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            if (peek() != '"' || !parseString(key))
                return false;
            skipSpace();
            if (peek() != ':')
                return false;
            ++pos_;
            skipSpace();
            Value member;
            if (!parseValue(member, depth))
                return false;
            bool replaced = false;
            // A repeated key overwrites the earlier value but keeps its place: {"a":1,"b":2,"a":3}
            // gives a = 3, then b = 2. The search is linear, so an object with very many keys gets
            // slow to build.
            for (auto &[name, earlier] : value.object) {
                if (name == key) {
                    earlier = std::move(member);
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                value.object.push_back({std::move(key), std::move(member)});
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != '}')
                return false;
            ++pos_;
            return true;
        }
    }

    bool parseArray(Value &value, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        value.kind = Value::Kind::Array;
        ++pos_;
        skipSpace();
        // As with objects, only the empty array may close here; in `[1,]` parseValue meets the
        // bracket where an element must stand and fails.
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            Value element;
            if (!parseValue(element, depth))
                return false;
            value.array.push_back(std::move(element));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != ']')
                return false;
            ++pos_;
            return true;
        }
    }

    // Expects a code point up to 0x10FFFF that is no surrogate, which parseString makes sure of.
    // The lead byte's top bits tell the length and each later byte carries six bits: U+3042
    // becomes E3 81 82.
    static void putUtf8(std::string &out, char32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Reads exactly four hex digits of either case as one UTF-16 unit. On a bad digit pos_ stays
    // part way, which does not matter since the parse then ends.
    bool hex4(char32_t &unit)
    {
        if (pos_ + 4 > text_.size())
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<char32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // One UTF-8 sequence, well formed (no overlong forms, no surrogates).
    bool copyUtf8(std::string &out)
    {
        const auto lead = static_cast<unsigned char>(text_[pos_]);
        int length = 0;
        char32_t c = 0;
        // C0 and C1 could begin only overlong forms, and bytes above F4 only code points past
        // 0x10FFFF, so the lead alone rules these out, along with a stray continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (pos_ + static_cast<size_t>(length) > text_.size())
            return false;
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[pos_ + static_cast<size_t>(i)]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The lead does not rule out everything: E0 80 80 decodes to 0, below the 0x800 that three
        // bytes must reach, and ED A0 80 to the surrogate 0xD800.
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.append(text_.substr(pos_, static_cast<size_t>(length)));
        pos_ += static_cast<size_t>(length);
        return true;
    }

    bool parseString(std::string &out)
    {
        ++pos_;  // the opening quote
        for (;;) {
            if (atEnd())
                return false;
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and
            // fall under the control character test.
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20)
                return false;
            // Handled before pos_ moves on, as copyUtf8 starts from the lead byte at pos_ and
            // steps over the whole sequence itself.
            if (c >= 0x80) {
                if (!copyUtf8(out))
                    return false;
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (atEnd())
                return false;
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out += escape;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t unit = 0;
                    if (!hex4(unit))
                        return false;
                    // A high surrogate needs an escaped low one right after it, and the two make
                    // one code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        char32_t low = 0;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        return false;
                    }
                    putUtf8(out, unit);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // Needs at least one digit, which is what refuses `-`, `1.` and `1e`.
    bool digits()
    {
        const size_t start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++pos_;
        return pos_ > start;
    }

    // The value of text already known to be one JSON number. Worked out here
    // rather than by strtod, which follows the locale's decimal point. Exact
    // for every whole number up to 2^53 and correctly rounded for short
    // decimals; past 19 significant digits the rest only scale the value.
    static double numberValue(std::string_view number)
    {
        size_t i = 0;
        const bool negative = number[i] == '-';
        if (negative)
            ++i;
        std::uint64_t significand = 0;
        int digits = 0;
        long exponent = 0;
        // Gathers up to 19 significant digits, which always fit in 64 bits; leading zeros do not
        // count towards them. A fraction digit taken lowers the exponent, so 1.25 becomes 125 with
        // exponent -2. Past the limit a whole digit raises the exponent instead, and a fraction
        // digit is dropped.
        const auto take = [&](char c, bool fraction) {
            if (digits < 19) {
                if (significand != 0 || c != '0')
                    ++digits;
                significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
                if (fraction)
                    --exponent;
            } else if (!fraction) {
                ++exponent;
            }
        };
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
            take(number[i], false);
        if (i < number.size() && number[i] == '.') {
            for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
                take(number[i], true);
        }
        if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
            ++i;
            // Indexing without a bounds check holds because parseNumber has already found a digit
            // after the e and its sign.
            const bool down = number[i] == '-';
            if (number[i] == '+' || number[i] == '-')
                ++i;
            long written = 0;
            // The cap keeps a long run of exponent digits from overflowing: from 100000 the next
            // step reaches at most 1000009 before it is cut back.
            for (; i < number.size(); ++i)
                written = std::min(written * 10 + (number[i] - '0'), 100000L);
            exponent += down ? -written : written;
        }
        double value = static_cast<double>(significand);
        // Zero is not scaled: for 0e999 the power is infinite, and zero times infinity would be a
        // NaN, which parseNumber refuses.
        if (significand != 0) {
            constexpr long kExactPowers =
                22;  // 10^22 is the largest power of ten a double holds exactly
            // Dividing by a power that a double holds exactly rounds once, while 10^-2 is itself
            // rounded and multiplying by it would round again. So 1.25 is 125 / 100.
            if (exponent < 0 && -exponent <= kExactPowers)
                value /= std::pow(10.0, static_cast<double>(-exponent));
            else if (exponent != 0)
                value *= std::pow(10.0, static_cast<double>(exponent));
        }
        return negative ? -value : value;
    }

    bool parseNumber(Value &value)
    {
        const size_t start = pos_;
        if (peek() == '-')
            ++pos_;
        // A leading zero stands alone: in `012` the number ends after the 0, and the caller fails
        // on the 1 left over.
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++pos_;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            if (!digits())
                return false;
        }
        const double parsed = numberValue(text_.substr(start, pos_ - start));
        // 1e999 comes out infinite and is refused, while 1e-999 shrinks to 0 and is accepted.
        if (!std::isfinite(parsed))
            return false;
        value.kind = Value::Kind::Number;
        value.number = parsed;
        return true;
    }

    std::string_view text_;
    // Never passes text_.size(), without which substr would throw.
    size_t pos_ = 0;
};

}  // namespace

// The pointer leads into this Value's own `object`, so it is good only while that vector stays
// unchanged. In a parsed object the first match is the only one.
const Value *Value::member(std::string_view key) const
{
    for (const auto &[name, value] : object) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

// The result owns its strings, so `text` need not outlive the call.
std::optional<Value> parse(std::string_view text)
{
    return Parser(text).document();
}

}  // namespace onkai::json
