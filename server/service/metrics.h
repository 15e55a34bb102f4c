#pragma once
// The service's metrics, written in the Prometheus text format (version 0.0.4) on a listener of
// their own (`--metrics-listen`): requests by route and status, their latency, open connections,
// refusals by cause, verdicts by code, and what a scrape reads then (the verifier queue, the
// database pool, readiness).

#include "server/http/http_observer.h"
#include "server/store/store.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zv::server {

class Metrics final : public HttpObserver {
public:
    /// Why the service refused a request, beyond the HTTP layer's refusals.
    enum class Cause {
        brake,               ///< 429: the password brake or a recovery limit held it
        hashingBusy,         ///< 503 Busy: password hashing saturated
        databaseUnavailable, ///< 503 Unavailable: the database could not be reached
    };

    /// What a scrape reads at its moment, beside the counters.
    struct Now {
        std::optional<int> openConnections;
        std::optional<PoolUse> pool;
        std::optional<RunQueueState> queue; ///< nothing when the database did not answer
        std::int64_t unixSeconds = 0;       ///< now, for the queue's age
        std::optional<bool> ready;          ///< the readiness check's latest answer
    };

    /// Counts requests of the routes named `routes` (by Router::Route::index; routes of one
    /// name share their counts); `program`, `version`, `commit` and `schema` go into
    /// zelvora_build_info.
    Metrics(const std::vector<std::string>& routes, std::string program, std::string version, std::string commit,
            int schema);

    void answered(int route, int status, std::chrono::steady_clock::duration took) override;
    void refused(Refusal why) override;
    /// A refusal of the service's own.
    void refused(Cause why);
    /// A verdict was kept: "Verified", or the refusal's code.
    void verdict(const std::string& code);

    /// The page: every counter, and `now`.
    std::string page(const Now& now) const;

    /// Latency buckets' upper bounds, in seconds.
    static constexpr std::array<double, 14> buckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,    0.25,  0.5,    1,     2.5,   5,    10};

private:
    static constexpr int lowestStatus = 100, statuses = 500; // 100 to 599
    struct Route {
        std::string name;
        std::array<std::atomic<std::uint64_t>, statuses> byStatus{};
        std::array<std::atomic<std::uint64_t>, buckets.size() + 1> byBucket{}; // the last: past every bound
        std::atomic<std::uint64_t> nanoseconds{0};
    };
    static constexpr int refusalCount = 8, causeCount = 3;

    std::vector<std::unique_ptr<Route>> routes_; // one per distinct name, then "unmatched"
    std::vector<Route*> byIndex_;                // a route's number to its counts
    std::array<std::atomic<std::uint64_t>, refusalCount> refusals_{};
    std::array<std::atomic<std::uint64_t>, causeCount> causes_{};
    mutable std::mutex verdictsMutex_;
    std::map<std::string, std::uint64_t> verdicts_;
    std::string buildInfo_;
};

} // namespace zv::server
