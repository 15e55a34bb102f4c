#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zv::server {

/// Typed access to the fields of a request body. A missing required field or a field of the
/// wrong type is refused with InvalidField, naming the field.
class RequestFields {
public:
    /// Parses `body`; anything but a JSON object is refused with BadRequest.
    explicit RequestFields(const std::string& body);

    /// A required string field.
    std::string text(const char* name) const;
    /// A string field that may be left out.
    std::optional<std::string> optionalText(const char* name) const;
    /// A boolean field; `fallback` when absent.
    bool flag(const char* name, bool fallback) const;
    /// An integer field within [min, max]; `fallback` when absent.
    std::int64_t integer(const char* name, std::int64_t fallback, std::int64_t min, std::int64_t max) const;
    /// A required integer field within [min, max].
    std::int64_t integer(const char* name, std::int64_t min, std::int64_t max) const;
    /// An optional object field; null when absent.
    const nlohmann::json* object(const char* name) const;
    /// A required array field of `min` to `max` elements.
    const nlohmann::json& array(const char* name, size_t min, size_t max) const;

    /// A required string field of an element of an array or object field.
    static std::string text(const nlohmann::json& object, const std::string& where, const char* name);
    /// A boolean field of an element of an array or object field; `fallback` when absent.
    static bool flag(const nlohmann::json& object, const std::string& where, const char* name, bool fallback);
    /// A required integer field within [min, max] of an element of an array or object field.
    static std::int64_t integer(const nlohmann::json& object, const std::string& where, const char* name,
                                std::int64_t min, std::int64_t max);

    /// Refuses the request with InvalidField about `field`.
    [[noreturn]] static void invalid(const std::string& field, const std::string& problem);

private:
    nlohmann::json body_;
};

} // namespace zv::server
