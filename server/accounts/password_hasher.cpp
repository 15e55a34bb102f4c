#include "server/accounts/password_hasher.h"

#include "server/http/api_error.h"

#include <sodium.h>

namespace zv::server {

/// Holds one of the hasher's workers for its lifetime.
class PasswordHasher::Slot {
public:
    explicit Slot(PasswordHasher& hasher) : hasher_(hasher) {
        std::unique_lock lock(hasher_.mutex_);
        if (hasher_.busy_ >= hasher_.workers_) {
            if (hasher_.waiting_ >= hasher_.queue_)
                throw ApiError(503, "Busy", "password hashing is saturated, try again later", 1);
            ++hasher_.waiting_;
            hasher_.freed_.wait(lock, [this] { return hasher_.busy_ < hasher_.workers_; });
            --hasher_.waiting_;
        }
        ++hasher_.busy_;
    }
    ~Slot() {
        {
            std::lock_guard lock(hasher_.mutex_);
            --hasher_.busy_;
        }
        hasher_.freed_.notify_one();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    PasswordHasher& hasher_;
};

PasswordHasher::PasswordHasher(int workers, int queue, bool fast)
    : workers_(workers < 1 ? 1 : workers), queue_(queue < 0 ? 0 : queue),
      opsLimit_(fast ? crypto_pwhash_argon2id_OPSLIMIT_MIN : crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE),
      memLimit_(fast ? crypto_pwhash_argon2id_MEMLIMIT_MIN : crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string PasswordHasher::hash(std::string_view password) {
    Slot slot(*this);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit_, memLimit_,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::verify(const std::string& encoded, std::string_view password) {
    Slot slot(*this);
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) {
    std::call_once(dummyMade_, [this] { dummy_ = hash("not a password of anyone"); });
    (void)verify(dummy_, password);
}

} // namespace zv::server
