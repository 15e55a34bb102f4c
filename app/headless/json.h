#pragma once
// The runner's JSON: script lines in, trace lines and the summary out, read and built with
// nlohmann-json. Objects keep their members in the order they were written, and numbers go out in
// their shortest form that reads back exactly (a float as the float: 0.1f gives 0.1).

#include <nlohmann/json.hpp>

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

    // Made in json.cpp, where a member (a pair holding a JsonValue) is a complete type: a
    // compiler may otherwise look at it while JsonValue is still being declared.
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    /// Whether this is null.
    bool isNull() const { return type == Type::Null; }
    /// Whether this is a number.
    bool isNumber() const { return type == Type::Number; }
    /// Whether this is a string.
    bool isString() const { return type == Type::String; }
    /// Whether this is an object.
    bool isObject() const { return type == Type::Object; }
    /// The member called `key` of an Object, or nullptr (also for other types).
    const JsonValue* find(std::string_view key) const;
};

/// Parses one JSON text (surrounding white space allowed). An object naming a member twice is
/// refused. On failure returns false and sets `error` to what went wrong and, where known, at
/// which column (1-based); it quotes no more of the text than `excerpt` does.
bool parseJson(std::string_view text, JsonValue& out, std::string& error);

/// `text` as it goes into an error line: at most `limit` bytes, then "...".
std::string excerpt(std::string_view text, size_t limit = 40);

/// Appends `text` to `out` as a quoted JSON string, escaping quotes, backslashes and control
/// characters (other bytes pass through, so UTF-8 stays as it is).
void appendJsonString(std::string& out, std::string_view text);
/// Appends a number in its shortest form that reads back exactly; NaN and infinities become null.
void appendJsonNumber(std::string& out, double value);
/// Appends a float in the shortest form that reads back as the same float (0.1f gives 0.1).
void appendJsonNumber(std::string& out, float value);

/// Builds one JSON object member by member: `JsonObject o; o.add("ev", "scene"); o.text()`.
class JsonObject {
public:
    /// Adds a string member.
    JsonObject& add(std::string_view key, std::string_view value);
    /// Adds a string member.
    JsonObject& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    /// Adds a number member (NaN and infinities become null).
    JsonObject& add(std::string_view key, double value);
    /// Adds a float member, written as the float's shortest form.
    JsonObject& add(std::string_view key, float value);
    /// Adds an integer member.
    JsonObject& add(std::string_view key, int64_t value);
    /// Adds an integer member.
    JsonObject& add(std::string_view key, int value) { return add(key, int64_t(value)); }
    /// Adds an unsigned integer member.
    JsonObject& add(std::string_view key, uint64_t value);
    /// Adds a boolean member.
    JsonObject& add(std::string_view key, bool value);
    /// Adds a null member.
    JsonObject& addNull(std::string_view key);
    /// Adds a nested object.
    JsonObject& add(std::string_view key, const JsonObject& object);
    /// Adds `json` as it is: it must be valid JSON (a nested object, a number...).
    JsonObject& addRaw(std::string_view key, std::string_view json);
    /// The object written so far, as one line.
    std::string text() const;

private:
    nlohmann::ordered_json value_ = nlohmann::ordered_json::object();
};

} // namespace zv::app
