/*
 * Boils a running world down to a few numbers, so that a replay can be checked against its
 * recording. takeSample() fills them, hash() folds them into one value, and differences() puts
 * into words which of them disagree. A new field that is to be checked has to go into all three,
 * or a change in it passes unnoticed.
 */
#include "app/replay/state_sample.h"

#include "level/game_manager.h"
#include "platform/compat.h"
#include "platform/world.h"
#include "player/player.h"

#include <cstdio>

namespace zv::replay {

namespace {

/// FNV-1a, 64 bits.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
    // Hashes the value's own bytes, so its type counts: the same number as int32_t and as int64_t
    // hashes differently.
    template <class T> Fnv& add(T v) {
        bytes(&v, sizeof v);
        return *this;
    }
};

uint64_t nameHash(const std::string& name) {
    Fnv f;
    f.bytes(name.data(), name.size());
    return f.h;
}

} // namespace

StateSample takeSample(World& world, int64_t frame) {
    StateSample s;
    s.frame = frame;
    Random copy = world.random(); // a copy: sampling must not move the run's own generator
    s.random = copy.next();
    // The class-wide instances may belong to another world (tests run several in one process).
    if (const GameManager* m = GameManager::Instance.get(); m && &m->world() == &world) {
        s.score = m->score;
        s.coins = m->coins;
    }
    if (const Player* p = Player::Instance.get(); p && &p->world() == &world) {
        s.lives = p->liveScoreValue;
        s.weaponLevel = p->weaponLevel();
        Vec3 at = p->transform().position();
        s.x = at.x;
        s.y = at.y;
    }
    // A sum of name hashes does not depend on the order objects were made in, only on how many
    // of each name live.
    for (const GameObject* o : world.objects()) {
        if (o->isTemplate() || o->isBeingDestroyed()) continue;
        ++s.objects;
        // Unsigned addition wraps and stays independent of order; with XOR, two objects of one
        // name would cancel out.
        s.objectNames += nameHash(o->name());
    }
    return s;
}

uint64_t StateSample::hash() const {
    Fnv f;
    f.add(random).add(score).add(coins).add(lives).add(weaponLevel);
    f.add(bitCast<uint32_t>(x)).add(bitCast<uint32_t>(y)).add(objects).add(objectNames);
    return f.h;
}

// Called on the recorded sample, with the replay's as `now`. Empty when no compared field differs;
// `frame` is not compared, nor is it hashed.
std::string StateSample::differences(const StateSample& now) const {
    std::string out;
    auto note = [&](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    auto part = [&](const char* name, const std::string& nowText, const std::string& thenText) {
        if (nowText != thenText) note(std::string(name) + " " + nowText + " (recorded " + thenText + ")");
    };
    auto num = [](auto v) { return std::to_string(v); };
    auto pos = [](float x, float y) {
        char b[64];
        // Nine significant digits tell any two different floats apart, so comparing the texts
        // misses no drift.
        std::snprintf(b, sizeof b, "%.9g,%.9g", double(x), double(y));
        return std::string(b);
    };
    part("random generator", num(now.random), num(random));
    part("score", num(now.score), num(score));
    part("coins", num(now.coins), num(coins));
    part("lives", num(now.lives), num(lives));
    part("weapon level", num(now.weaponLevel), num(weaponLevel));
    part("aircraft position", pos(now.x, now.y), pos(x, y));
    part("live objects", num(now.objects), num(objects));
    // Only the sum of hashes is known, not the names. One object swapped for another kind leaves
    // the count equal and shows up only here.
    if (objectNames != now.objectNames) note("live objects by template");
    return out;
}

} // namespace zv::replay
