#include "server/http/request_fields.h"

#include "server/http/api_error.h"

namespace zv::server {
namespace {

/// Refuses the request when the element `where` names ("Statistics[0].") is not an object.
void mustBeObject(const nlohmann::json& object, const std::string& where) {
    if (!object.is_object())
        RequestFields::invalid(where.empty() ? "body" : where.substr(0, where.size() - 1),
                               "must be an object");
}

} // namespace

void RequestFields::invalid(const std::string& field, const std::string& problem) {
    throw ApiError(400, "InvalidField", field + ": " + problem);
}

RequestFields::RequestFields(const std::string& body) {
    // The JSON reader takes a NUL for the end of its input and would ignore whatever follows it;
    // JSON text never holds a raw NUL, so a body with one is refused whole.
    if (body.find('\0') != std::string::npos) throw ApiError(400, "BadRequest", "the body is not valid JSON");
    body_ = nlohmann::json::parse(body, nullptr, false);
    if (body_.is_discarded()) throw ApiError(400, "BadRequest", "the body is not valid JSON");
    if (!body_.is_object()) throw ApiError(400, "BadRequest", "the body must be a JSON object");
}

std::string RequestFields::text(const char* name) const { return text(body_, "", name); }

std::optional<std::string> RequestFields::optionalText(const char* name) const {
    if (!body_.contains(name)) return std::nullopt;
    return text(body_, "", name);
}

bool RequestFields::flag(const char* name, bool fallback) const { return flag(body_, "", name, fallback); }

std::int64_t RequestFields::integer(const char* name, std::int64_t fallback, std::int64_t min,
                                    std::int64_t max) const {
    if (!body_.contains(name)) return fallback;
    return integer(body_, "", name, min, max);
}

std::int64_t RequestFields::integer(const char* name, std::int64_t min, std::int64_t max) const {
    return integer(body_, "", name, min, max);
}

const nlohmann::json* RequestFields::object(const char* name) const {
    auto it = body_.find(name);
    if (it == body_.end()) return nullptr;
    if (!it->is_object()) invalid(name, "must be an object");
    return &*it;
}

const nlohmann::json& RequestFields::array(const char* name, size_t min, size_t max) const {
    auto it = body_.find(name);
    if (it == body_.end()) invalid(name, "is required");
    if (!it->is_array()) invalid(name, "must be an array");
    if (it->size() < min || it->size() > max)
        invalid(name, "must hold " + std::to_string(min) + " to " + std::to_string(max) + " elements");
    return *it;
}

std::string RequestFields::text(const nlohmann::json& object, const std::string& where, const char* name) {
    std::string field = where + name;
    mustBeObject(object, where);
    auto it = object.find(name);
    if (it == object.end()) invalid(field, "is required");
    if (!it->is_string()) invalid(field, "must be a string");
    return it->get<std::string>();
}

bool RequestFields::flag(const nlohmann::json& object, const std::string& where, const char* name,
                         bool fallback) {
    mustBeObject(object, where);
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) invalid(where + name, "must be true or false");
    return it->get<bool>();
}

std::int64_t RequestFields::integer(const nlohmann::json& object, const std::string& where, const char* name,
                                    std::int64_t min, std::int64_t max) {
    std::string field = where + name;
    mustBeObject(object, where);
    auto it = object.find(name);
    if (it == object.end()) invalid(field, "is required");
    // The refusal's text is built only when it is sent.
    auto outOfRange = [&] {
        invalid(field, "must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
    };
    if (!it->is_number_integer()) outOfRange();
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(max)) outOfRange();
    std::int64_t value = it->get<std::int64_t>();
    if (value < min || value > max) outOfRange();
    return value;
}

} // namespace zv::server
