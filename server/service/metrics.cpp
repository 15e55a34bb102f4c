#include "server/service/metrics.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zv::server {
namespace {

/// A label value as the text format spells it: backslash, double quote and newline escaped.
std::string labelValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

/// A number as the text format takes it; integers without a fraction.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

/// Writes families: each metric's HELP and TYPE once, before its samples.
class Page {
public:
    void family(const char* name, const char* type, const char* help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
    }
    void sample(std::string_view name, std::string_view labels, const std::string& value) {
        out_ += name;
        if (!labels.empty()) {
            out_ += '{';
            out_ += labels;
            out_ += '}';
        }
        out_ += ' ';
        out_ += value;
        out_ += '\n';
    }
    void sample(std::string_view name, std::string_view labels, std::uint64_t value) {
        sample(name, labels, std::to_string(value));
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

constexpr const char* refusalNames[] = {"connections_in_all", "connections_per_address", "connections_while_crowded",
                                        "busy",               "body_too_large",          "head_too_large",
                                        "read_deadline",      "large_bodies"};
constexpr const char* causeNames[] = {"brake", "hashing_busy", "database_unavailable"};

} // namespace

Metrics::Metrics(const std::vector<std::string>& routes, std::string program, std::string version,
                 std::string commit, int schema) {
    static_assert(std::size(refusalNames) == refusalCount && std::size(causeNames) == causeCount,
                  "a name for each refusal");
    std::map<std::string, Route*> named;
    for (const std::string& name : routes) {
        Route*& route = named[name];
        if (!route) {
            routes_.push_back(std::make_unique<Route>());
            routes_.back()->name = name;
            route = routes_.back().get();
        }
        byIndex_.push_back(route);
    }
    routes_.push_back(std::make_unique<Route>());
    routes_.back()->name = "unmatched";
    buildInfo_ = "program=\"" + labelValue(program) + "\",version=\"" + labelValue(version) + "\",commit=\"" +
                 labelValue(commit) + "\",schema=\"" + std::to_string(schema) + "\"";
}

void Metrics::answered(int route, int status, std::chrono::steady_clock::duration took) {
    Route& counts = route >= 0 && route < static_cast<int>(byIndex_.size()) ? *byIndex_[route] : *routes_.back();
    int slot = std::clamp(status, lowestStatus, lowestStatus + statuses - 1) - lowestStatus;
    counts.byStatus[slot].fetch_add(1, std::memory_order_relaxed);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
    double seconds = static_cast<double>(nanoseconds) * 1e-9;
    size_t bucket = 0;
    while (bucket < buckets.size() && seconds > buckets[bucket]) ++bucket;
    counts.byBucket[bucket].fetch_add(1, std::memory_order_relaxed);
    counts.nanoseconds.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 0)),
                                 std::memory_order_relaxed);
}

void Metrics::refused(Refusal why) { refusals_[static_cast<size_t>(why)].fetch_add(1, std::memory_order_relaxed); }

void Metrics::refused(Cause why) { causes_[static_cast<size_t>(why)].fetch_add(1, std::memory_order_relaxed); }

void Metrics::verdict(const std::string& code) {
    std::lock_guard lock(verdictsMutex_);
    ++verdicts_[code];
}

std::string Metrics::page(const Now& now) const {
    Page page;
    page.family("zelvora_build_info", "gauge", "The program's version, build commit and schema version.");
    page.sample("zelvora_build_info", buildInfo_, 1);

    page.family("zelvora_http_requests_total", "counter", "Requests answered, by route and status.");
    for (const auto& route : routes_)
        for (int slot = 0; slot < statuses; ++slot)
            if (std::uint64_t count = route->byStatus[slot].load(std::memory_order_relaxed))
                page.sample("zelvora_http_requests_total",
                            "route=\"" + labelValue(route->name) + "\",status=\"" +
                                std::to_string(slot + lowestStatus) + "\"",
                            count);

    page.family("zelvora_http_request_duration_seconds", "histogram",
                "Time from a request's first byte to its answer, by route.");
    for (const auto& route : routes_) {
        std::uint64_t below = 0;
        std::array<std::uint64_t, buckets.size() + 1> counts{};
        for (size_t b = 0; b < counts.size(); ++b) counts[b] = route->byBucket[b].load(std::memory_order_relaxed);
        std::uint64_t total = 0;
        for (std::uint64_t c : counts) total += c;
        if (total == 0) continue;
        const std::string name = "route=\"" + labelValue(route->name) + "\"";
        for (size_t b = 0; b < buckets.size(); ++b) {
            below += counts[b];
            page.sample("zelvora_http_request_duration_seconds_bucket", name + ",le=\"" + number(buckets[b]) + "\"",
                        below);
        }
        page.sample("zelvora_http_request_duration_seconds_bucket", name + ",le=\"+Inf\"", total);
        page.sample("zelvora_http_request_duration_seconds_sum", name,
                    number(static_cast<double>(route->nanoseconds.load(std::memory_order_relaxed)) * 1e-9));
        page.sample("zelvora_http_request_duration_seconds_count", name, total);
    }

    if (now.openConnections) {
        page.family("zelvora_http_connections_open", "gauge", "Client connections open now.");
        page.sample("zelvora_http_connections_open", "", static_cast<std::uint64_t>(*now.openConnections));
    }

    page.family("zelvora_refusals_total", "counter",
                "Connections and requests refused, by cause: the connection caps, a full queue, the "
                "body and head limits, the read deadline, the brakes, busy hashing, the database away.");
    for (int r = 0; r < refusalCount; ++r)
        page.sample("zelvora_refusals_total", std::string("cause=\"") + refusalNames[r] + "\"",
                    refusals_[r].load(std::memory_order_relaxed));
    for (int c = 0; c < causeCount; ++c)
        page.sample("zelvora_refusals_total", std::string("cause=\"") + causeNames[c] + "\"",
                    causes_[c].load(std::memory_order_relaxed));

    page.family("zelvora_verdicts_total", "counter",
                "Runs this process re-played and settled, by verdict: Verified or the refusal's code.");
    {
        std::lock_guard lock(verdictsMutex_);
        for (const auto& [code, count] : verdicts_)
            page.sample("zelvora_verdicts_total", "code=\"" + labelValue(code) + "\"", count);
    }

    page.family("zelvora_database_up", "gauge", "Whether the database answered this scrape's reads.");
    page.sample("zelvora_database_up", "", now.queue ? 1 : 0);
    if (now.queue) {
        page.family("zelvora_run_queue_depth", "gauge", "Submitted runs waiting for their re-play.");
        page.sample("zelvora_run_queue_depth", "", static_cast<std::uint64_t>(now.queue->depth));
        page.family("zelvora_run_queue_oldest_age_seconds", "gauge",
                    "How long the oldest queued run has waited; 0 when none waits.");
        std::int64_t age = now.queue->oldestSubmittedAt ? now.unixSeconds - *now.queue->oldestSubmittedAt : 0;
        page.sample("zelvora_run_queue_oldest_age_seconds", "", static_cast<std::uint64_t>(std::max<std::int64_t>(age, 0)));
    }
    if (now.pool) {
        page.family("zelvora_db_pool_connections_max", "gauge", "Database connections this process may open.");
        page.sample("zelvora_db_pool_connections_max", "", static_cast<std::uint64_t>(now.pool->most));
        page.family("zelvora_db_pool_connections", "gauge",
                    "Database connections of this process, by state: open, and lent to a request now.");
        page.sample("zelvora_db_pool_connections", "state=\"open\"", static_cast<std::uint64_t>(now.pool->open));
        page.sample("zelvora_db_pool_connections", "state=\"lent\"", static_cast<std::uint64_t>(now.pool->lent));
        page.family("zelvora_db_pool_waits_total", "counter",
                    "Requests that found no database connection free and waited for one.");
        page.sample("zelvora_db_pool_waits_total", "", now.pool->waits);
        page.family("zelvora_db_pool_wait_seconds_total", "counter", "The time those requests waited, in all.");
        page.sample("zelvora_db_pool_wait_seconds_total", "", number(now.pool->waitSeconds));
        page.family("zelvora_db_pool_timeouts_total", "counter",
                    "Requests that waited in vain for a database connection (answered Unavailable).");
        page.sample("zelvora_db_pool_timeouts_total", "", now.pool->timeouts);
    }
    if (now.ready) {
        page.family("zelvora_ready", "gauge", "The readiness check's latest answer (/v1/ready): 1 ready, 0 not.");
        page.sample("zelvora_ready", "", *now.ready ? 1 : 0);
    }
    return page.take();
}

} // namespace zv::server
