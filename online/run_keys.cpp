#include "online/run_keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace zv {

namespace {

bool hexDigits(const std::string& text, size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool dayText(const std::string& text) {
    // YYYY-MM-DD
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

constexpr const char* stateWords[] = {"good", "taken", "sent"};

} // namespace

RunKeyStock RunKeyStock::parse(const std::string& text, int& dropped) {
    RunKeyStock stock;
    dropped = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        // KEY SEED EXPIRES STATE DAY RANKED, the day "-" for none
        std::istringstream fields(line);
        std::string key, seed, expires, state, day, ranked, more;
        fields >> key >> seed >> expires >> state >> day >> ranked;
        Entry e;
        bool ok = bool(fields) && !(fields >> more) && hexDigits(key, 32) && hexDigits(seed, 16) &&
                  (day == "-" || dayText(day)) && (ranked == "0" || ranked == "1");
        if (ok) {
            e.key.key = key;
            e.key.seed = std::stoull(seed, nullptr, 16);
            auto [end, bad] = std::from_chars(expires.data(), expires.data() + expires.size(), e.key.expiresAt);
            ok = bad == std::errc() && end == expires.data() + expires.size();
            e.key.day = day == "-" ? "" : day;
            e.key.ranked = ranked == "1";
            auto word = std::find(std::begin(stateWords), std::end(stateWords), state);
            ok = ok && word != std::end(stateWords);
            if (ok) e.state = State(word - std::begin(stateWords));
        }
        if (!ok || stock.entries_.size() >= kMostLines) {
            ++dropped;
            continue;
        }
        stock.entries_.push_back(std::move(e));
    }
    return stock;
}

std::string RunKeyStock::text() const {
    std::string out;
    for (const Entry& e : entries_) {
        char seed[17];
        std::snprintf(seed, sizeof seed, "%016llx", static_cast<unsigned long long>(e.key.seed));
        out += e.key.key + ' ' + seed + ' ' + std::to_string(e.key.expiresAt) + ' ' +
               stateWords[int(e.state)] + ' ' + (e.key.day.empty() ? "-" : e.key.day) + ' ' +
               (e.key.ranked ? "1" : "0") + '\n';
    }
    return out;
}

RunKeyStock::Entry* RunKeyStock::find(const std::string& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key.key == key; });
    return it == entries_.end() ? nullptr : &*it;
}

std::optional<RunKey> RunKeyStock::take(int64_t now) {
    for (Entry& e : entries_)
        if (e.state == State::good && e.key.expiresAt > now && e.key.day.empty()) {
            e.state = State::taken;
            return e.key;
        }
    return std::nullopt;
}

void RunKeyStock::add(const std::vector<RunKey>& keys) {
    for (const RunKey& key : keys) {
        if (find(key.key)) continue;
        Entry e;
        e.key = key;
        // A day's key is given by the one who asked for it: it is kept only as taken.
        e.state = key.day.empty() ? State::good : State::taken;
        entries_.push_back(std::move(e));
    }
    if (entries_.size() > kMostLines) entries_.erase(entries_.begin(), entries_.end() - long(kMostLines));
}

int RunKeyStock::good(int64_t now) const {
    return int(std::count_if(entries_.begin(), entries_.end(), [now](const Entry& e) {
        return e.state == State::good && e.key.expiresAt > now && e.key.day.empty();
    }));
}

bool RunKeyStock::unsent(const std::string& key, int64_t now) const {
    for (const Entry& e : entries_)
        if (e.key.key == key) return e.state == State::taken && e.key.expiresAt > now;
    return false;
}

void RunKeyStock::sent(const std::string& key) {
    if (Entry* e = find(key)) e->state = State::sent;
}

void RunKeyStock::prune(int64_t now) {
    std::erase_if(entries_, [now](const Entry& e) { return e.key.expiresAt <= now; });
}

} // namespace zv
