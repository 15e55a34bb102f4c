/*
 * Reads JSON text into a `JsonValue` tree and writes objects back out as one line, by two separate
 * paths. For reading, `parseJson` runs nlohmann's event parser over the text, and the builder's
 * callbacks fill the tree in one pass; a callback that returns false ends the parse and leaves its
 * reason for `parseJson` to word. For writing, `JsonObject` collects members in an `ordered_json`,
 * and `text` walks that with a recursive writer of its own, through the same string and number
 * routines that callers can use directly.
 */
#include "app/headless/json.h"

#include "platform/compat.h"

#include <cmath>
#include <cstdio>

namespace zv::app {

using Json = nlohmann::ordered_json;

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

const JsonValue* JsonValue::find(std::string_view key) const {
    if (type != Type::Object) return nullptr;
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

std::string excerpt(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // `text[cut]` is the first byte left out. While it continues a UTF-8 character, the cut moves
    // back to that character's start: at limit 2, "aéb" (61 C3 A9 62) is cut at 1 and gives
    // "a...". The dots come on top of `limit`.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut; // whole characters
    return std::string(text.substr(0, cut)) + "...";
}

namespace {

/// Builds a `JsonValue` from the parser's events, refusing repeated member names.
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    TreeBuilder(std::string_view text, JsonValue& root) : text_(text), root_(root) {}

    // `place` returns a pointer that is never null, which converts to the true that lets the
    // parser go on.
    bool null() override { return place(JsonValue{}); }
    bool boolean(bool b) override {
        JsonValue v;
        v.type = JsonValue::Type::Bool;
        v.boolean = b;
        return place(std::move(v));
    }
    // Numbers are held as doubles, so whole numbers beyond 2^53 can be rounded: 9007199254740993
    // is read as 9007199254740992.
    bool number_integer(number_integer_t n) override { return number(double(n)); }
    bool number_unsigned(number_unsigned_t n) override { return number(double(n)); }
    bool number_float(number_float_t n, const string_t& literal) override {
        if (!std::isfinite(n)) {
            size_t at = text_.find(literal);
            return fail("number out of range", at == std::string_view::npos ? 0 : at + 1);
        }
        return number(n);
    }
    bool string(string_t& s) override {
        JsonValue v;
        v.type = JsonValue::Type::String;
        v.text = std::move(s);
        return place(std::move(v));
    }
    bool binary(binary_t&) override { return fail("binary data", 0); }
    bool start_object(std::size_t) override { return open(JsonValue::Type::Object); }
    // Adds the member with a null value, which `place` overwrites when the value's event follows.
    // Names are compared within this object only, so nested objects may reuse them.
    bool key(string_t& name) override {
        JsonValue& object = *open_.back();
        for (const auto& member : object.members)
            if (member.first == name) return fail("member \"" + excerpt(name) + "\" appears twice", 0);
        object.members.emplace_back(std::move(name), JsonValue{});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Type::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while
        // parsing value - invalid literal; last read: '...'": keep the why, not the text read.
        std::string why = e.what();
        if (size_t at = why.find(": "); at != std::string::npos) why = why.substr(at + 2);
        // The last-read part can quote a long piece of the input, past the limit that `excerpt`
        // sets.
        if (size_t at = why.find("; last read"); at != std::string::npos) why.erase(at);
        return fail(why, position == 0 ? 1 : position);
    }

    std::string why;
    size_t column = 0; ///< 1-based; 0 when the parser does not say

private:
    static constexpr size_t maxDepth = 64;

    // Returns false for the callback to pass on, which stops the parser at once, so the first
    // reason is the one kept.
    bool fail(std::string what, size_t at) {
        why = std::move(what);
        column = at;
        return false;
    }
    bool number(double n) {
        JsonValue v;
        v.type = JsonValue::Type::Number;
        v.number = n;
        return place(std::move(v));
    }
    /// Puts a finished value where it belongs: the root, the end of an array, or the last member.
    JsonValue* place(JsonValue v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        // In {"a":[1]}, `key` has already added "a", so the array replaces its null value; then 1
        // finds the array innermost and is appended to its `items`.
        JsonValue& parent = *open_.back();
        if (parent.type == JsonValue::Type::Array) {
            parent.items.push_back(std::move(v));
            return &parent.items.back();
        }
        parent.members.back().second = std::move(v);
        return &parent.members.back().second;
    }
    bool open(JsonValue::Type type) {
        // Tested before anything is placed: 64 containers may be open at once and the 65th is
        // refused, which also bounds the recursion in the tree's destructor.
        if (open_.size() >= maxDepth) return fail("nested too deeply", 0);
        JsonValue v;
        v.type = type;
        // The stack needs the address of the stored value, not of the local `v`. That address
        // leads into the parent's vector but stays valid, because the parent gets no new element
        // until this container is closed and popped.
        open_.push_back(place(std::move(v)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::string_view text_;
    JsonValue& root_;
    std::vector<JsonValue*> open_; ///< the objects and arrays being filled, innermost last
};

// Generic so that a float is formatted as a float: 0.1f gives 0.1, while the same value as a
// double would give 0.10000000149011612. JSON has no NaN or infinity, hence null.
template <class T> void appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[64];
    auto [end, ec] = toChars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    out.append(buf, end);
}

/// Writes `v` on one line; strings pass their bytes through and numbers are in shortest form
/// (the library's own output gives doubles seventeen digits).
void write(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, key);
            out += ':';
            write(out, member);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            write(out, v[i]);
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        appendJsonString(out, v.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<uint64_t>());
        return;
    case Json::value_t::number_float:
        appendShortest(out, v.get<double>());
        return;
    // Null itself ends up here, and so does the discarded value that `addRaw` stores for text that
    // does not parse.
    default:
        out += "null";
        return;
    }
}

} // namespace

bool parseJson(std::string_view text, JsonValue& out, std::string& error) {
    // After a failure `out` can hold the part of the tree built before the error, so its content
    // counts only when this returns true.
    out = JsonValue{};
    TreeBuilder builder(text, out);
    // The parser is strict by default: anything but white space after the first value is an error.
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return true;
    error = builder.why.empty() ? "malformed JSON" : builder.why;
    if (builder.column) error += " at column " + std::to_string(builder.column);
    return false;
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
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as
            // negative, pass the test and be escaped.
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

// As in the other overloads, adding a name again replaces its value and keeps its first place in
// the order.
JsonObject& JsonObject::add(std::string_view k, std::string_view value) {
    value_[std::string(k)] = std::string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, double value) {
    if (std::isfinite(value))
        value_[std::string(k)] = value;
    else
        value_[std::string(k)] = nullptr;
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, float value) {
    // Held as the double nearest the float's shortest digits, which writes back as those digits.
    std::string digits;
    appendShortest(digits, value);
    if (digits == "null") return addNull(k);
    double d = 0;
    fromChars(digits.data(), digits.data() + digits.size(), d);
    value_[std::string(k)] = d;
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, int64_t value) {
    value_[std::string(k)] = value;
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, uint64_t value) {
    value_[std::string(k)] = value;
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, bool value) {
    value_[std::string(k)] = value;
    return *this;
}

JsonObject& JsonObject::addNull(std::string_view k) {
    value_[std::string(k)] = nullptr;
    return *this;
}

// Stores a copy, so members added to `object` later do not show up here.
JsonObject& JsonObject::add(std::string_view k, const JsonObject& object) {
    value_[std::string(k)] = object.value_;
    return *this;
}

// The text is parsed, not pasted in, so spacing is dropped and numbers take this writer's form:
// 1.50 goes out as 1.5. The last two arguments mean no callback and no exceptions.
JsonObject& JsonObject::addRaw(std::string_view k, std::string_view json) {
    value_[std::string(k)] = Json::parse(json.begin(), json.end(), nullptr, false);
    return *this;
}

std::string JsonObject::text() const {
    std::string out;
    write(out, value_);
    return out;
}

} // namespace zv::app
