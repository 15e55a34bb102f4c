#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::server {

/// Argon2id password hashing, at most `workers` at once and at most `queue` callers waiting;
/// a caller beyond that is refused with Busy, so hashing never ties up every request thread.
class PasswordHasher {
public:
    /// `fast` lowers the cost to Argon2id's minimum (tests); otherwise the interactive limits.
    PasswordHasher(int workers, int queue, bool fast);

    /// The encoded hash (algorithm, cost and salt included) of `password`.
    std::string hash(std::string_view password);
    /// True when `password` matches `encoded`.
    bool verify(const std::string& encoded, std::string_view password);
    /// Spends the time of a verification without a stored hash (unknown addresses).
    void verifyNothing(std::string_view password);

private:
    class Slot;
    int workers_;
    int queue_;
    unsigned long long opsLimit_;
    size_t memLimit_;
    std::string dummy_; // made at the first unknown address, so starting stays quick
    std::once_flag dummyMade_;
    int busy_ = 0;
    int waiting_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
};

} // namespace zv::server
