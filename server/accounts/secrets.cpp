#include "server/accounts/secrets.h"

#include <sodium.h>

#include <cctype>
#include <stdexcept>
#include <vector>

namespace zv::server {
namespace {

void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string hex(const unsigned char* data, size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

} // namespace

std::string Secrets::randomHex(int bytes) {
    ensureSodium();
    std::vector<unsigned char> buffer(static_cast<size_t>(bytes));
    randombytes_buf(buffer.data(), buffer.size());
    return hex(buffer.data(), buffer.size());
}

std::string Secrets::newPlayerId() {
    std::string id = randomHex(8);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::string Secrets::digest(std::string_view text) {
    ensureSodium();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex(out, sizeof out);
}

} // namespace zv::server
