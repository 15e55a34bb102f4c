#include "server/accounts/device_tokens.h"

#include "server/accounts/secrets.h"

#include <sodium.h>

#include <stdexcept>

namespace zv::server {
namespace {

constexpr size_t nonceDigits = 32;

std::string macOf(const std::string& address, std::string_view nonce, const std::string& passwordHash) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    const std::string message = "zelvora device login\n" + address + "\n" + std::string(nonce);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(passwordHash.data()),
                                passwordHash.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, mac);
    char hex[2 * sizeof mac + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return std::string(hex, 2 * sizeof mac);
}

} // namespace

std::string DeviceTokens::issue(const std::string& address, const std::string& passwordHash) {
    std::string nonce = Secrets::randomHex(nonceDigits / 2);
    return nonce + macOf(address, nonce, passwordHash);
}

std::optional<std::string> DeviceTokens::device(std::string_view token, const std::string& address,
                                                const std::string& passwordHash) {
    if (token.size() != length) return std::nullopt;
    const std::string_view nonce = token.substr(0, nonceDigits), mac = token.substr(nonceDigits);
    const std::string expected = macOf(address, nonce, passwordHash);
    if (sodium_memcmp(expected.data(), mac.data(), expected.size()) != 0) return std::nullopt;
    return std::string(nonce);
}

} // namespace zv::server
