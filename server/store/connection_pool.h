#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv::server {

/// How a pool of database connections is used, for the service's metrics.
struct PoolUse {
    int most = 0;                 ///< connections it may open
    int open = 0;                 ///< connections open now (or being opened)
    int lent = 0;                 ///< connections in use now
    std::uint64_t waits = 0;      ///< lends that found none free and none to open, and waited
    double waitSeconds = 0;       ///< the time those lends waited, in all
    std::uint64_t timeouts = 0;   ///< lends that gave up waiting
};

/// Database connections lent to one caller at a time, opened as they are first needed: a caller
/// takes a free connection, opens a new one while fewer than the most are open, or waits until
/// another caller gives one back. A process that serves little keeps few connections to its
/// database. The pool owns every connection it opened.
template <class Connection> class ConnectionPool {
    using Clock = std::chrono::steady_clock;

public:
    /// Opens one more connection; may throw (the caller of `lend` hears of it).
    using Opener = std::function<std::unique_ptr<Connection>()>;

    /// A lent connection; it goes back to the pool when the lease ends.
    class Lease {
    public:
        Lease(ConnectionPool& pool, Connection& connection) : pool_(pool), connection_(connection) {}
        ~Lease() { pool_.giveBack(connection_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Connection& operator*() const { return connection_; }
        Connection* operator->() const { return &connection_; }

    private:
        ConnectionPool& pool_;
        Connection& connection_;
    };

    /// A pool of at most `most` (at least one) connections, each made by `open` when needed.
    ConnectionPool(int most, Opener open) : most_(most < 1 ? 1 : most), open_(std::move(open)) {}

    /// A connection, waiting as long as it takes for one.
    Lease lend() { return Lease(*this, *take(std::nullopt)); }

    /// A connection, waiting at most `wait` for one to come free; nothing when none did.
    template <class Rep, class Period> std::optional<Lease> lend(std::chrono::duration<Rep, Period> wait) {
        Connection* connection = take(std::chrono::duration_cast<Clock::duration>(wait));
        if (!connection) return std::nullopt;
        return std::optional<Lease>(std::in_place, *this, *connection);
    }

    /// Opens connections until the most are open (for a store whose connections cost little,
    /// so that the first requests do not each wait for one to open).
    void fill() {
        std::vector<std::unique_ptr<Connection>> made;
        for (int i = use().open; i < most_; ++i) made.push_back(open_());
        std::lock_guard lock(mutex_);
        for (auto& connection : made) {
            if (opened_ >= most_) break;
            ++opened_;
            free_.push_back(connection.get());
            all_.push_back(std::move(connection));
        }
    }

    /// What the pool holds and lends now.
    PoolUse use() const {
        std::lock_guard lock(mutex_);
        PoolUse use = use_;
        use.most = most_;
        use.open = opened_;
        use.lent = opened_ - static_cast<int>(free_.size());
        return use;
    }

private:
    /// A connection taken from the free ones or opened; null when `wait` passed first.
    Connection* take(std::optional<Clock::duration> wait) {
        std::unique_lock lock(mutex_);
        const auto since = Clock::now();
        bool waited = false;
        auto waitedFor = [&] {
            if (waited) use_.waitSeconds += std::chrono::duration<double>(Clock::now() - since).count();
        };
        for (;;) {
            if (!free_.empty()) {
                waitedFor();
                Connection* connection = free_.back();
                free_.pop_back();
                return connection;
            }
            if (opened_ < most_) {
                waitedFor();
                ++opened_; // counted while it opens, so that no other caller opens past the most
                lock.unlock();
                std::unique_ptr<Connection> made;
                try {
                    made = open_();
                } catch (...) {
                    lock.lock();
                    --opened_;
                    lock.unlock();
                    freed_.notify_one(); // a waiting caller may open one instead
                    throw;
                }
                lock.lock();
                all_.push_back(std::move(made));
                return all_.back().get();
            }
            if (!waited) {
                waited = true;
                ++use_.waits;
            }
            if (!wait) {
                freed_.wait(lock);
            } else if (freed_.wait_until(lock, since + *wait) == std::cv_status::timeout &&
                       free_.empty() && opened_ >= most_) {
                waitedFor();
                ++use_.timeouts;
                return nullptr;
            }
        }
    }

    void giveBack(Connection& connection) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(&connection);
        }
        freed_.notify_one();
    }

    const int most_;
    Opener open_;
    int opened_ = 0;
    PoolUse use_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> free_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
};

} // namespace zv::server
