#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv::server {

/// Database connections lent to one caller at a time. A caller takes a free connection, or waits
/// until another caller gives one back; the pool owns every connection it was given.
template <class Connection> class ConnectionPool {
public:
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

    /// Takes `connection` into the pool, free to lend; answers it.
    Connection& add(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        all_.push_back(std::move(connection));
        free_.push_back(all_.back().get());
        return *all_.back();
    }

    /// A free connection, waiting as long as it takes for one.
    Lease lend() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return !free_.empty(); });
        return Lease(*this, takeFree());
    }

    /// A free connection, waiting at most `wait` for one; nothing when none came free in time.
    template <class Rep, class Period> std::optional<Lease> lend(std::chrono::duration<Rep, Period> wait) {
        std::unique_lock lock(mutex_);
        if (!freed_.wait_for(lock, wait, [this] { return !free_.empty(); })) return std::nullopt;
        return std::optional<Lease>(std::in_place, *this, takeFree());
    }

private:
    Connection& takeFree() {
        Connection* connection = free_.back();
        free_.pop_back();
        return *connection;
    }
    void giveBack(Connection& connection) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(&connection);
        }
        freed_.notify_one();
    }

    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> free_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

} // namespace zv::server
