/*
 * Turns a picture name into an entry of the combined art table and runs its painter, either into a
 * kept picture or straight onto a caller's canvas. Both routes pick entry, variant and frame
 * through `painterFor`, so they agree on the fallback to the generic shape and to frame 0.
 */
#include "app/window/art_bank.h"

#include "app/window/art_canvas.h"

#include <charconv>
#include <map>
#include <mutex>

namespace zv::app {
namespace {

// `entry` points into `table()` and is null when no name matched.
struct Lookup {
    const ArtEntry* entry = nullptr;
    int variant = 0;
};

const std::vector<ArtEntry>& table() {
    static const std::vector<ArtEntry> all = [] {
        std::vector<ArtEntry> t;
        for (auto* family : {&aircraftArt, &itemArt, &mapArt, &menuArt})
            for (const ArtEntry& e : family()) t.push_back(e);
        return t;
    }();
    return all;
}

// Exact names first; then numbered prefixes ("player_skin_" + digits).
Lookup lookup(std::string_view name) {
    for (const ArtEntry& e : table())
        if (!e.numbered && name == e.name) return {&e, 0};
    for (const ArtEntry& e : table()) {
        std::string_view prefix = e.name;
        if (!e.numbered || name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        std::string_view digits = name.substr(prefix.size());
        int v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // The whole rest must be a number that fits an int: "explosion_3" gives variant 3,
        // "explosion_3b" does not match.
        if (ec == std::errc{} && end == digits.data() + digits.size()) return {&e, v};
    }
    return {};
}

const ArtEntry& generic() {
    static const ArtEntry* g = lookup("generic").entry;
    // Dereferenced unchecked, so the table must hold an entry named "generic".
    return *g;
}

// The entry that paints `name`, its variant, and `frame` brought into the entry's frames.
Lookup painterFor(std::string_view name, int& frame) {
    Lookup l = lookup(name);
    if (!l.entry) l = {&generic(), 0};
    if (frame < 0 || frame >= l.entry->frames) frame = 0;
    return l;
}

} // namespace

const ArtImage& artImage(std::string_view name, int frame) {
    static std::mutex mutex;
    static std::map<std::string, ArtImage, std::less<>> painted;
    Lookup l = painterFor(name, frame);
    const ArtEntry& e = *l.entry;
    std::string key = std::string(name) + '#' + std::to_string(frame);
    // Held while painting too, so a painter must not call `artImage`: the mutex is not recursive.
    std::lock_guard lock(mutex);
    auto it = painted.find(key);
    if (it != painted.end()) return it->second;
    ArtCanvas canvas(e.width, e.height);
    e.paint(canvas, l.variant, frame);
    // Map nodes never move and nothing is erased, so the returned reference stays valid.
    return painted.emplace(key, ArtImage{e.width, e.height, canvas.rgba8()}).first->second;
}

void paintArt(std::string_view name, ArtCanvas& canvas, int frame) {
    Lookup l = painterFor(name, frame);
    l.entry->paint(canvas, l.variant, frame);
}

int artFrames(std::string_view name) {
    Lookup l = lookup(name);
    return l.entry ? l.entry->frames : 1;
}

bool artKnows(std::string_view name) { return lookup(name).entry != nullptr; }

} // namespace zv::app
