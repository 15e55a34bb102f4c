#pragma once
// A small level for enemy tests: the run state (player and game manager, kept on hidden objects so
// they never run and need no scene data of their own), the sounds they hold, and one template of
// each enemy kind with a full health slider (0 to 100), five muzzles, a "Blast" explosion, a
// "Coin" and a "Bullet" template.

#include "enemies/beginner_enemy_planes.h"
#include "enemies/c130_enemy.h"
#include "enemies/fighter_enemy.h"
#include "enemies/helicopter_enemy.h"
#include "level/game_manager.h"
#include "platform/audio.h"
#include "platform/physics2d.h"
#include "platform/widgets.h"
#include "player/player.h"
#include "spawning/spawn_manager.h"
#include "testing/harness.h"

#include <string>
#include <vector>

namespace zv::test {

enum class Kind { Beginner, Fighter, Helicopter, C130 };

inline const char* kindName(Kind k) {
    switch (k) {
    case Kind::Beginner:
        return "beginner";
    case Kind::Fighter:
        return "fighter";
    case Kind::Helicopter:
        return "helicopter";
    case Kind::C130:
        return "C-130";
    }
    return "?";
}

/// The run state enemies read, and what they play and score.
struct RunStub {
    Player* player = nullptr;
    GameManager* manager = nullptr;
    AudioSource* hitSound = nullptr;
    AudioSource* beginnerSound = nullptr;
    AudioSource* fighterSound = nullptr;
    AudioSource* helicopterSound = nullptr;
    AudioSource* c130Sound = nullptr;

    AudioSource* soundOf(Kind k) const {
        switch (k) {
        case Kind::Beginner:
            return beginnerSound;
        case Kind::Fighter:
            return fighterSound;
        case Kind::Helicopter:
            return helicopterSound;
        case Kind::C130:
            return c130Sound;
        }
        return nullptr;
    }
};

inline AudioSource* makeSound(World& w, const char* name) {
    auto& s = w.create(name).add<AudioSource>();
    s.clip = name;
    return &s;
}

inline RunStub makeRunStub(World& w) {
    RunStub run;
    GameObject& state = w.create("RunState");
    state.setActive(false); // the components only hold state here: they never run
    run.player = &state.add<Player>();
    run.manager = &state.add<GameManager>();
    Player::Instance.replace(*run.player);
    GameManager::Instance.replace(*run.manager);
    run.hitSound = makeSound(w, "HitSound");
    run.beginnerSound = makeSound(w, "BeginnerSound");
    run.fighterSound = makeSound(w, "FighterSound");
    run.helicopterSound = makeSound(w, "HelicopterSound");
    run.c130Sound = makeSound(w, "C130Sound");
    run.manager->hitOnEnemySound = run.hitSound;
    run.player->beginnerEnemySound = run.beginnerSound;
    run.player->fighterSound = run.fighterSound;
    run.player->helicopterSound = run.helicopterSound;
    run.player->c130Sound = run.c130Sound;
    return run;
}

inline GameObject& templChild(World& w, GameObject& parent, const char* name, Vec3 local) {
    GameObject& o = w.createTemplate(name, &parent);
    o.transform().setLocalPosition(local);
    return o;
}

/// Templates shared by the enemy templates.
struct Leftovers {
    GameObject* blast;
    GameObject* coin;
    GameObject* bullet;
};

inline Leftovers makeLeftovers(World& w) {
    return {&w.createTemplate("Blast"), &w.createTemplate("Coin"), &w.createTemplate("Bullet")};
}

/// One enemy template of `kind`, standing still (speed 0, or a route of one waypoint where it is
/// cloned: call `holdRouteAt` on the clone).
inline GameObject& makeEnemyTemplate(World& w, Kind kind, const Leftovers& left, int beginnerClass = 1) {
    GameObject& e = w.createTemplate(std::string("Enemy_") + kindName(kind));
    e.add<BoxCollider2D>().setSize({0.5f, 0.5f});
    GameObject& healthObject = templChild(w, e, "Health", {0, 0, 0});
    auto& slider = healthObject.add<Slider>();
    slider.minValue = 0;
    slider.maxValue = 100;
    slider.setValueWithoutNotify(100);
    Enemy* enemy = nullptr;
    switch (kind) {
    case Kind::Beginner: {
        e.setTag("BeginnerEnemyPlane");
        auto& p = *BeginnerEnemyPlane::addTo(e, beginnerClass);
        p.Speed = 0;
        p.beginnerEnemyPlaneBulletHealth = healthObject;
        p.beginnerCoinsTemplate = left.coin;
        p.blastTemplate = left.blast;
        enemy = &p;
        break;
    }
    case Kind::Fighter: {
        e.setTag("FighterEnemy");
        auto& f = e.add<FighterEnemy>();
        f.Speed = 0;
        f.fighterEnemyBulletHealth = healthObject;
        f.fighterCoinsTemplate = left.coin;
        f.blastTemplate = left.blast;
        enemy = &f;
        break;
    }
    case Kind::Helicopter: {
        e.setTag("HelicopterEnemy");
        auto& h = e.add<HelicopterEnemy>();
        h.helicopterEnemyBulletHealth = healthObject;
        h.heliCoinsTemplate = left.coin;
        h.blastTemplate = left.blast;
        h.burst = w.createTemplate("Burst");
        h.burstCenterPoint = templChild(w, e, "BurstCenter", {0, -0.2f, 0});
        enemy = &h;
        break;
    }
    case Kind::C130: {
        e.setTag("C130Enemy");
        auto& c = e.add<c130Enemy>();
        c.c130EnemyBulletHealth = healthObject;
        c.c130CoinsTemplate = left.coin;
        c.blastTemplate = left.blast;
        c.c130FrontBullet = w.createTemplate("FrontBullet");
        enemy = &c;
        break;
    }
    }
    enemy->enemyBullet = left.bullet;
    enemy->attackPointMid = templChild(w, e, "Mid", {0, -0.3f, 0});
    enemy->attackPoint01 = templChild(w, e, "AP01", {-0.2f, -0.2f, 0});
    enemy->attackPoint02 = templChild(w, e, "AP02", {0.2f, -0.2f, 0});
    enemy->attackPoint03 = templChild(w, e, "AP03", {-0.4f, -0.1f, 0});
    enemy->attackPoint04 = templChild(w, e, "AP04", {0.4f, -0.1f, 0});
    return e;
}

/// A waypoint object of the scene at `where`.
inline GameObject& waypoint(World& w, Vec3 where, const char* name = "Waypoint") {
    GameObject& o = w.create(name);
    o.transform().setPosition(where);
    return o;
}

/// Gives a freshly cloned route flier (helicopter or C-130) its route, before its first frame.
inline void setRoute(GameObject& enemy, std::vector<Ref<GameObject>> route) {
    if (auto* h = enemy.get<HelicopterEnemy>()) h->positions = std::move(route);
    if (auto* c = enemy.get<c130Enemy>()) c->positions = std::move(route);
}

/// Clones an enemy that stands still at `where` (route fliers get a one-waypoint route there).
inline GameObject& placeStill(World& w, const GameObject& templ, Vec3 where) {
    GameObject& e = w.clone(templ, where, identityRotation());
    if (e.get<HelicopterEnemy>() || e.get<c130Enemy>()) setRoute(e, {waypoint(w, where)});
    return e;
}

inline Slider& healthOf(const GameObject& enemy) {
    return *enemy.transform().findChild("Health")->get<Slider>();
}

/// A bullet of the player (just a tagged box) at `where`: it touches whatever is there next frame.
inline GameObject& playerBulletAt(World& w, Vec3 where) {
    GameObject& b = w.create("PlayerBullet");
    b.setTag("PlayerBullet");
    b.add<BoxCollider2D>().setSize({0.1f, 0.1f});
    b.transform().setPosition(where);
    return b;
}

/// Records clones and removals by name, in order.
struct EventLog final : WorldObserver {
    struct Event {
        std::string what; ///< "clone" or "destroy"
        std::string name;
        Vec3 position;
        Quat rotation;
        uint64_t frame;
        double time;
    };
    World* world = nullptr;
    std::vector<Event> events;
    /// Starts recording `w` (whose observer must be cleared again before the log goes).
    void watch(World& w) {
        world = &w;
        w.observer = this;
    }
    void cloned(const GameObject& templ, const GameObject& clone) override {
        events.push_back({"clone", templ.name(), clone.transform().position(), clone.transform().rotation(),
                          world->time().frameCount, world->time().time});
    }
    void destroyed(const GameObject& o) override {
        events.push_back({"destroy", o.name(), o.transform().position(), o.transform().rotation(),
                          world->time().frameCount, world->time().time});
    }
    int count(const std::string& what, const std::string& name) const {
        int n = 0;
        for (const Event& e : events) n += e.what == what && e.name == name;
        return n;
    }
    const Event* first(const std::string& what, const std::string& name) const {
        for (const Event& e : events)
            if (e.what == what && e.name == name) return &e;
        return nullptr;
    }
};

} // namespace zv::test
