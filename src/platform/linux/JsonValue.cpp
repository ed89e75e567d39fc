/*
 * Parses JSON text by recursive descent into a JsonValue tree. parseJson runs a Reader whose value
 * method looks at the next character and hands off to object, array, string, number or a literal
 * word, each filling one JsonValue in place. All of the Reader's methods share one position into
 * the text. Any failure returns false up the whole chain, and parseJson then drops the partly
 * built tree. Depth is passed down with every nested value so that too deep a text is refused. The
 * lookups find, text and isTrue then read an object's members by key.
 */
#include "platform/linux/JsonValue.h"

#include <cstdint>
#include <cstdlib>

namespace keylume::platform {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Succeeds only when one value is read and nothing but whitespace follows it, so "1 2" fails
    // at the second number.
    bool document(JsonValue& out) {
        if (!value(out, 0))
            return false;
        skipSpace();
        return pos_ == text_.size();
    }

private:
    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Compares without skipping whitespace, because callers call it while already standing on the
    // literal's first letter.
    bool word(std::string_view w) {
        if (text_.substr(pos_, w.size()) != w)
            return false;
        pos_ += w.size();
        return true;
    }

    // depth counts the enclosing arrays and objects, with the top value at 0. A value inside 257
    // levels therefore has depth 257 and is refused.
    bool value(JsonValue& out, std::size_t depth) {
        if (depth > kJsonMaxDepth)
            return false;
        skipSpace();
        if (pos_ >= text_.size())
            return false;
        switch (text_[pos_]) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.type = JsonValue::Type::String;
            return string(out.string);
        case 't':
            out.type = JsonValue::Type::Bool;
            out.boolean = true;
            return word("true");
        case 'f':
            out.type = JsonValue::Type::Bool;
            // boolean keeps the false it was built with, and "null" below leaves the type at Null,
            // because out is always a freshly made value.
            return word("false");
        case 'n':
            return word("null");
        default:
            return number(out);
        }
    }

    // Entered on the '{'. Keys must be strings, so a trailing comma fails when string() meets the
    // '}'. Repeated keys are all kept, in order.
    bool object(JsonValue& out, std::size_t depth) {
        out.type = JsonValue::Type::Object;
        ++pos_;
        if (take('}'))
            return true;
        do {
            skipSpace();
            std::string key;
            if (!string(key) || !take(':'))
                return false;
            JsonValue member;
            if (!value(member, depth + 1))
                return false;
            out.members.emplace_back(std::move(key), std::move(member));
        } while (take(','));
        return take('}');
    }

    bool array(JsonValue& out, std::size_t depth) {
        out.type = JsonValue::Type::Array;
        ++pos_;
        if (take(']'))
            return true;
        do {
            JsonValue item;
            if (!value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }

    // Takes the longest run of number characters and requires strtod to consume all of it. For
    // example "1.2.3" or "1-2" is refused rather than read in part.
    bool number(JsonValue& out) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
        if (pos_ == start)
            return false;
        const std::string digits(text_.substr(start, pos_ - start));
        char* end = nullptr;
        out.type = JsonValue::Type::Number;
        out.number = std::strtod(digits.c_str(), &end);
        return end == digits.c_str() + digits.size();
    }

    // pos_ never passes the text's size, so the subtraction counts the characters left. For
    // example "00e9" gives 0xE9.
    bool hex4(uint32_t& code) {
        if (text_.size() - pos_ < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // For example 0xE9 becomes the bytes 0xC3 0xA9. The largest code reaching here, from a
    // surrogate pair, is 0x10FFFF, so four bytes always suffice.
    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    bool escape(std::string& out) {
        if (pos_ >= text_.size())
            return false;
        const char c = text_[pos_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        uint32_t code;
        if (!hex4(code))
            return false;
        if (code >= 0xD800 && code < 0xDC00) { // a high surrogate needs its low half
            uint32_t low;
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code < 0xE000) {
            return false;
        }
        appendUtf8(out, code);
        return true;
    }

    // Raw control characters below 0x20 must arrive escaped. Bytes from 0x80 up are copied
    // unchanged. Reaching the end of the text before the closing quote fails.
    bool string(std::string& out) {
        if (pos_ >= text_.size() || text_[pos_] != '"')
            return false;
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            } else {
                out += c;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

// A linear scan returning the first match. Non-objects have no members and so give null.
const JsonValue* JsonValue::find(std::string_view key) const {
    for (const auto& [name, value] : members)
        if (name == key)
            return &value;
    return nullptr;
}

std::string JsonValue::text(std::string_view key) const {
    const JsonValue* member = find(key);
    return member && member->type == Type::String ? member->string : std::string();
}

bool JsonValue::isTrue(std::string_view key) const {
    const JsonValue* member = find(key);
    return member && member->type == Type::Bool && member->boolean;
}

std::optional<JsonValue> parseJson(std::string_view text) {
    JsonValue value;
    if (!Reader(text).document(value))
        return std::nullopt;
    return value;
}

} // namespace keylume::platform
