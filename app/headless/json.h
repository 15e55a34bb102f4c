#pragma once
// A small JSON reader and writer for the runner's files: script lines in, trace lines and the
// summary out. Enough JSON for one line of data each; no dependency beyond the standard library.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::app {

/// One parsed JSON value. Objects keep their members in the order they were written.
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                                       ///< the string of a String
    std::vector<JsonValue> items;                           ///< the elements of an Array
    std::vector<std::pair<std::string, JsonValue>> members; ///< the members of an Object

    bool isNull() const { return type == Type::Null; }
    bool isNumber() const { return type == Type::Number; }
    bool isString() const { return type == Type::String; }
    bool isObject() const { return type == Type::Object; }
    /// The member called `key` of an Object, or nullptr (also for other types).
    const JsonValue* find(std::string_view key) const;
};

/// Parses one JSON text (surrounding white space allowed). On failure returns false and sets
/// `error` to what went wrong and at which column (1-based).
bool parseJson(std::string_view text, JsonValue& out, std::string& error);

/// Appends `text` to `out` as a quoted JSON string, escaping quotes, backslashes and control
/// characters (other bytes pass through, so UTF-8 stays as it is).
void appendJsonString(std::string& out, std::string_view text);
/// Appends a number in its shortest form that reads back exactly; NaN and infinities become null.
void appendJsonNumber(std::string& out, double value);
/// Appends a float in the shortest form that reads back as the same float (0.1f gives 0.1).
void appendJsonNumber(std::string& out, float value);

/// Writes one JSON object member by member: `JsonObject o; o.add("ev", "scene"); o.text()`.
class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view value);
    JsonObject& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonObject& add(std::string_view key, double value);
    JsonObject& add(std::string_view key, float value);
    JsonObject& add(std::string_view key, int64_t value);
    JsonObject& add(std::string_view key, int value) { return add(key, int64_t(value)); }
    JsonObject& add(std::string_view key, uint64_t value);
    JsonObject& addNull(std::string_view key);
    /// Adds `json` as it is: it must already be valid JSON (a nested object, a number...).
    JsonObject& addRaw(std::string_view key, std::string_view json);
    /// The object written so far, closed.
    std::string text() const { return body_ + "}"; }

private:
    void key(std::string_view key);
    std::string body_ = "{";
};

} // namespace zv::app
