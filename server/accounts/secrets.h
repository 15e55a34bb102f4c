#pragma once

#include <string>
#include <string_view>

namespace zv::server {

/// Random identifiers and the one-way hashes under which credentials are stored.
class Secrets {
public:
    /// Lower-case hex of `bytes` random bytes (tickets and reset tokens: 32 bytes).
    static std::string randomHex(int bytes);
    /// A new player identifier: 16 upper-case hex digits.
    static std::string newPlayerId();
    /// SHA-256 of `text` in lower-case hex: the stored form of tickets, tokens and device ids.
    static std::string digest(std::string_view text);
};

} // namespace zv::server
