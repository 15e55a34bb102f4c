#include "app/headless/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zv::app {

const JsonValue* JsonValue::find(std::string_view key) const {
    if (type != Type::Object) return nullptr;
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

namespace {

/// Recursive descent over one text; `fail` records the first error and its column.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    bool parseDocument(JsonValue& out, std::string& error) {
        skipSpace();
        bool ok = value(out, 0);
        if (ok) {
            skipSpace();
            if (pos_ != s_.size()) ok = fail("unexpected text after the value");
        }
        if (!ok) error = why_ + " at column " + std::to_string(errorAt_ + 1);
        return ok;
    }

private:
    static constexpr int maxDepth = 64;

    bool fail(const std::string& why) {
        why_ = why;
        errorAt_ = pos_;
        return false;
    }
    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[pos_]; }
    void skipSpace() {
        while (!atEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return fail("unknown word");
        pos_ += word.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (depth > maxDepth) return fail("nested too deeply");
        switch (peek()) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.type = JsonValue::Type::String;
            return string(out.text);
        case 't':
            out.type = JsonValue::Type::Bool;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.type = JsonValue::Type::Bool;
            out.boolean = false;
            return literal("false");
        case 'n':
            out.type = JsonValue::Type::Null;
            return literal("null");
        case '\0':
            if (atEnd()) return fail("missing value");
            [[fallthrough]];
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(out);
            return fail(std::string("unexpected character '") + peek() + "'");
        }
    }

    /// The comma-separated items of an object or an array, from its opening bracket to `close`;
    /// `item` reads one (white space around it is skipped here).
    template <class ReadItem> bool list(char close, const char* expected, ReadItem item) {
        ++pos_;
        skipSpace();
        if (peek() == close) return ++pos_, true;
        for (;;) {
            skipSpace();
            if (!item()) return false;
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == close) return ++pos_, true;
            return fail(expected);
        }
    }

    bool object(JsonValue& out, int depth) {
        out.type = JsonValue::Type::Object;
        return list('}', "expected ',' or '}' in an object", [&] {
            if (peek() != '"') return fail("expected a member name in quotes");
            std::string name;
            if (!string(name)) return false;
            skipSpace();
            if (peek() != ':') return fail("expected ':' after a member name");
            ++pos_;
            skipSpace();
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            out.members.emplace_back(std::move(name), std::move(member));
            return true;
        });
    }

    bool array(JsonValue& out, int depth) {
        out.type = JsonValue::Type::Array;
        return list(']', "expected ',' or ']' in an array", [&] {
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
            return true;
        });
    }

    bool number(JsonValue& out) {
        size_t start = pos_;
        auto digits = [&] {
            size_t from = pos_;
            while (!atEnd() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (peek() == '-') ++pos_;
        if (peek() == '0')
            ++pos_;
        else if (!digits())
            return fail("malformed number");
        if (peek() == '.') {
            ++pos_;
            if (!digits()) return fail("malformed number");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) return fail("malformed number");
        }
        out.type = JsonValue::Type::Number;
        auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, out.number);
        if (ec != std::errc() || end != s_.data() + pos_) {
            pos_ = start;
            return fail("number out of range");
        }
        return true;
    }

    static void appendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool hex4(uint32_t& out) {
        if (pos_ + 4 > s_.size()) return fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= uint32_t(c - 'A' + 10);
            else
                return --pos_, fail("bad \\u escape");
        }
        return true;
    }

    bool string(std::string& out) {
        ++pos_; // opening quote
        for (;;) {
            if (atEnd()) return fail("unterminated string");
            char c = s_[pos_];
            if (c == '"') return ++pos_, true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            ++pos_;
            if (atEnd()) return fail("unterminated string");
            char e = s_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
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
                uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) { // a high surrogate needs its low half
                    uint32_t low = 0;
                    if (s_.substr(pos_, 2) != "\\u") return fail("lone surrogate in \\u escape");
                    pos_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return fail("lone surrogate in \\u escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("lone surrogate in \\u escape");
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                return --pos_, fail("unknown escape");
            }
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::string why_;
    size_t errorAt_ = 0;
};

template <class T> void appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    out.append(buf, end);
}

} // namespace

bool parseJson(std::string_view text, JsonValue& out, std::string& error) {
    out = JsonValue{};
    return Parser(text).parseDocument(out, error);
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendJsonNumber(std::string& out, double value) { appendShortest(out, value); }
void appendJsonNumber(std::string& out, float value) { appendShortest(out, value); }

void JsonObject::key(std::string_view key) {
    if (body_.size() > 1) body_ += ',';
    appendJsonString(body_, key);
    body_ += ':';
}

JsonObject& JsonObject::add(std::string_view k, std::string_view value) {
    key(k);
    appendJsonString(body_, value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, double value) {
    key(k);
    appendJsonNumber(body_, value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, float value) {
    key(k);
    appendJsonNumber(body_, value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, int64_t value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, uint64_t value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::addNull(std::string_view k) {
    key(k);
    body_ += "null";
    return *this;
}

JsonObject& JsonObject::addRaw(std::string_view k, std::string_view json) {
    key(k);
    body_ += json;
    return *this;
}

} // namespace zv::app
