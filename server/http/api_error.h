#pragma once

#include <stdexcept>
#include <string>

namespace zv::server {

/// A refused request: the HTTP status, the stable machine code and a readable message.
/// Thrown by request handling and turned into the error answer in one place.
struct ApiError : std::runtime_error {
    int status;         ///< HTTP status of the answer
    std::string code;   ///< machine code, e.g. "InvalidField"
    int retryAfter = 0; ///< seconds for a Retry-After header; 0 sends none

    /// A refusal with its status, code and message.
    ApiError(int status, std::string code, const std::string& message, int retryAfter = 0)
        : std::runtime_error(message), status(status), code(std::move(code)), retryAfter(retryAfter) {}
};

} // namespace zv::server
