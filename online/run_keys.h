#pragma once
// The keys a device keeps for runs to come, in the order the service issued them. A key is given
// to one run: it is then remembered as taken (and, once its run went to the service, as sent)
// until it expires, so that a key the service names again is not given twice. The text form, one
// key a line, is what the front end keeps in the data folder.

#include "online/front_end_runs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class RunKeyStock {
public:
    /// Keys a device keeps ready: the service is asked for the rest.
    static constexpr int kWanted = 5;
    /// Lines the text form holds at most (good, taken and sent keys); older ones go first.
    static constexpr size_t kMostLines = 64;

    /// Reads the text form; `dropped` counts the lines that do not read (they are left out).
    static RunKeyStock parse(const std::string& text, int& dropped);
    std::string text() const;

    /// The oldest good key not expired at `now` (Unix seconds), marked taken; none without.
    std::optional<RunKey> take(int64_t now);
    /// Adds keys the service issued, but for keys it already has.
    void add(const std::vector<RunKey>& keys);
    /// Good keys not expired at `now`.
    int good(int64_t now) const;
    /// Whether `key` was taken for a run that was not sent yet (and has not expired at `now`).
    bool unsent(const std::string& key, int64_t now) const;
    /// The run of `key` was sent.
    void sent(const std::string& key);
    /// Drops keys expired at `now`.
    void prune(int64_t now);

private:
    enum class State { good, taken, sent };
    struct Entry {
        RunKey key;
        State state = State::good;
    };
    Entry* find(const std::string& key);
    std::vector<Entry> entries_;
};

} // namespace zv
