#include "app/replay/state_sample.h"

#include "level/game_manager.h"
#include "platform/world.h"
#include "player/player.h"

namespace zv::replay {

namespace {
// The class-wide instances may belong to another world (tests run several in one process).
const GameManager* levelOf(World& world) {
    const GameManager* m = GameManager::Instance.get();
    return m && &m->world() == &world ? m : nullptr;
}
} // namespace

int32_t levelScore(World& world) {
    const GameManager* m = levelOf(world);
    return m ? m->score : -1;
}

StateSample takeSample(World& world, int64_t frame) {
    StateSample s;
    s.frame = frame;
    Random copy = world.random(); // a copy: sampling must not move the run's own generator
    s.random = copy.next();
    if (const GameManager* m = levelOf(world)) {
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
        s.objectNames += fnv1a64(o->name());
    }
    return s;
}

} // namespace zv::replay
