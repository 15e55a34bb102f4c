// The autoplay bot. It sees the level as the previous frame left it and answers with one finger:
// a drag from where the aircraft is to where it should be, moved at most as fast as a quick
// thumb. Where it should be is the cheapest of a ring of nearby points, priced by
//   - enemy bullets that will pass close within the next half second (predicted along their
//     own flight), and enemy bodies (a C-130 costs a life: kept well clear);
//   - the distance to the nearest coin or pickup, and to a spot under the enemy it hunts;
//   - fighters take a hundred hits, so while health is high the bot rams them instead.
// At the end of a run it answers the rating prompt with "Later", continues while the game
// manager has gems left and restarts the level otherwise.

#include "app/headless/autoplay.h"

#include "level/game_manager.h"
#include "platform/input.h"
#include "platform/physics2d.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/player.h"
#include "progress/tags.h"
#include "projectiles/bullet.h"
#include "projectiles/bullets1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace zv::app {

namespace {

constexpr float sensitivity = 0.005f; ///< world units per pixel of finger movement
constexpr float thumbSpeed = 7.5f;    ///< world units per second the finger may move the aircraft
constexpr float lookAhead = 0.5f;     ///< seconds of bullet flight the bot foresees
constexpr float bulletClearance = 0.55f;
constexpr int panelDelayFrames = 30; ///< a human glance before pressing a panel button
constexpr int pressCooldownFrames = 90;

const Vec2 boxMin{-2, -3.5f}, boxMax{2, 3.5f};

/// How many steps of 0.1 s fit in the look-ahead.
constexpr int lookSteps = [] {
    int n = 0;
    for (float dt = 0; dt <= lookAhead; dt += 0.1f) ++n;
    return n;
}();

/// The look-ahead's step times, summed the way the pricing has always stepped them.
constexpr std::array<float, lookSteps> lookTimes = [] {
    std::array<float, lookSteps> times{};
    int i = 0;
    for (float dt = 0; dt <= lookAhead; dt += 0.1f) times[size_t(i++)] = dt;
    return times;
}();

struct Threat {
    Vec2 position;
    Vec2 velocity;
};

enum class BodyKind { Beginner, Fighter, Helicopter, C130 };
struct Body {
    Vec2 position;
    BodyKind kind;
};

bool isEnemyBulletTag(std::string_view tag) {
    return tag == tags::BeginnerEnemyBullet || tag == tags::HelicopterEnemyBullet ||
           tag == tags::FighterEnemyBullet || tag == tags::C130EnemyBullet;
}

bool isPickupTag(std::string_view tag) {
    return tag == tags::Coin || tag == tags::Live || tag == tags::FireBullets || tag == tags::ArrowBullets ||
           tag == tags::DiamondBullets || (tag.size() == 6 && tag.substr(0, 5) == tags::WeaponUpgradePrefix);
}

Vec2 flat(Vec3 v) { return {v.x, v.y}; }

/// How a bullet will move, from the component that flies it.
Vec2 velocityOf(const GameObject& o) {
    if (auto* body = o.get<Rigidbody2D>()) return body->velocity;
    const Quat r = o.transform().rotation();
    if (auto* ring = o.get<Bullets1>()) return flat(r * Vec3{ring->moveDirection * ring->moveSpeed, 0});
    if (auto* heli = o.get<HelicopterEnemyBullet>()) return flat(r * (heli->startRotation * heli->Speed));
    if (auto* left = o.get<c130LeftBullet>()) return {-left->speed, -left->speed};
    if (auto* right = o.get<c130RightBullet>()) return {right->speed, -right->speed};
    if (auto* straight = o.get<Bullet>()) return {0, -straight->speed};
    return {0, 0};
}

/// The end-of-run panel buttons the bot presses, as the last look found them (nullptr: not up).
struct PanelButtons {
    Button* later = nullptr;
    Button* carryOn = nullptr;
    Button* restart = nullptr;
};

/// Keeps the first button called `name` that `o` (active, not going) carries.
void notePanelButton(GameObject& o, std::string_view name, Button*& slot) {
    if (!slot && o.name() == name) slot = o.get<Button>();
}

/// Notes `o` if it is one of the panel buttons; most objects are told apart by the name's length.
void notePanelButtons(GameObject& o, PanelButtons& panel) {
    switch (o.name().size()) {
    case std::string_view{"Later"}.size():
        return notePanelButton(o, "Later", panel.later);
    case std::string_view{"Continue01GemButton"}.size():
        return notePanelButton(o, "Continue01GemButton", panel.carryOn);
    case std::string_view{"Restart"}.size():
        return notePanelButton(o, "Restart", panel.restart);
    default:
        return;
    }
}

} // namespace

/// Where a bullet will be at each step of the look-ahead, as `price` works it out.
struct Flight {
    std::array<Vec2, lookSteps> at;
    Vec2 min, max; ///< the box around the flight, grown by the clearance and a rounding margin
};

/// Grows a flight's box by: past it, every step is farther than the clearance (the margin covers
/// the rounding of `length`).
constexpr float flightReach = bulletClearance + 1e-3f;

/// The points `choose` weighs: where the aircraft is, then rings of points within a thumb's reach.
struct Candidates {
    std::array<Vec2, 1 + 3 * 16> points;
    Vec2 min, max; ///< the box around them all
};

struct Autoplay::State {
    std::vector<Threat> threats;
    std::vector<Flight> nearFlights; ///< this frame's threats that can come close to a candidate
    std::vector<Body> bodies;
    std::vector<Vec2> pickups;
    PanelButtons panel;
    int panelFrames = 0;                 ///< frames a panel has been up
    int cooldown = 0;                    ///< frames before another press
    int scenesLoaded = -1;               ///< to notice a fresh level
    std::array<Vec2, 16> ringDirections; ///< the sixteen directions of a ring of candidates

    State() {
        for (size_t i = 0; i < ringDirections.size(); ++i) {
            const float a = 6.2831853f * float(i) / 16;
            ringDirections[i] = {zv::cos(a), zv::sin(a)};
        }
    }

    void look(World& world, const GameObject* aircraft);
    Vec2 choose(Vec2 at, float health, bool blinking);
    float price(Vec2 c, Vec2 huntSpot, bool hunting, bool ram, const Vec2* pickup) const;
    /// Keeps in `nearFlights` the threats whose flight passes within reach of any candidate;
    /// the others cannot add to any price this frame.
    void cullThreats(const Candidates& candidates);
    bool answerPanels();
};

/// One pass over the scene per frame: the panel buttons, and what the aircraft must dodge or seek.
void Autoplay::State::look(World& world, const GameObject* aircraft) {
    threats.clear();
    bodies.clear();
    pickups.clear();
    panel = {};
    for (GameObject* o : world.objects()) {
        if (!o->activeInHierarchy() || o->isBeingDestroyed()) continue;
        notePanelButtons(*o, panel);
        if (o == aircraft) continue;
        const std::string_view tag = o->tag(); // compared size first
        if (tag == tags::Untagged || tag == tags::PlayerBullet) continue;
        const Vec2 p = flat(o->transform().position());
        if (isEnemyBulletTag(tag))
            threats.push_back({p, velocityOf(*o)});
        else if (tag == tags::BeginnerEnemyPlane)
            bodies.push_back({p, BodyKind::Beginner});
        else if (tag == tags::FighterEnemy)
            bodies.push_back({p, BodyKind::Fighter});
        else if (tag == tags::HelicopterEnemy)
            bodies.push_back({p, BodyKind::Helicopter});
        else if (tag == tags::C130Enemy)
            bodies.push_back({p, BodyKind::C130});
        else if (isPickupTag(tag) && p.y > boxMin.y - 0.3f)
            pickups.push_back(p);
    }
}

float Autoplay::State::price(Vec2 c, Vec2 huntSpot, bool hunting, bool ram, const Vec2* pickup) const {
    float cost = 0;
    for (const Flight& f : nearFlights) {
        if (c.x < f.min.x || c.x > f.max.x || c.y < f.min.y || c.y > f.max.y) continue;
        for (size_t step = 0; step < f.at.size(); ++step) {
            const float d = glm::length(f.at[step] - c);
            if (d < bulletClearance) {
                const float k = 1 - d / bulletClearance;
                cost += 60 * k * k * (1.5f - lookTimes[step]);
            }
        }
    }
    for (const Body& b : bodies) {
        const float d = glm::length(b.position - c);
        float radius = 0.75f, weight = 40;
        switch (b.kind) {
        case BodyKind::Beginner:
            radius = 0.6f, weight = ram ? 0 : 6;
            break;
        case BodyKind::Fighter:
            radius = 0.9f, weight = ram ? 0 : 40;
            break;
        case BodyKind::Helicopter:
            radius = 1.0f, weight = 40;
            break;
        case BodyKind::C130:
            radius = 1.7f, weight = 400;
            break;
        }
        if (d < radius) cost += weight * (1 - d / radius);
    }
    if (pickup) cost += 2.5f * glm::length(*pickup - c);
    if (hunting) cost += (ram ? 3.0f : 1.6f) * glm::length(huntSpot - c);
    // Edges leave no room to dodge.
    cost += 0.3f * (std::max(0.0f, std::abs(c.x) - 1.6f) + std::max(0.0f, std::abs(c.y) - 3.0f));
    return cost;
}

void Autoplay::State::cullThreats(const Candidates& candidates) {
    nearFlights.clear();
    for (const Threat& t : threats) {
        Flight f;
        f.min = f.max = t.position;
        for (size_t step = 0; step < f.at.size(); ++step) {
            f.at[step] = t.position + t.velocity * lookTimes[step];
            f.min = glm::min(f.min, f.at[step]);
            f.max = glm::max(f.max, f.at[step]);
        }
        f.min -= flightReach;
        f.max += flightReach;
        if (f.max.x < candidates.min.x || f.min.x > candidates.max.x || f.max.y < candidates.min.y ||
            f.min.y > candidates.max.y)
            continue;
        nearFlights.push_back(f);
    }
}

Vec2 Autoplay::State::choose(Vec2 at, float health, bool blinking) {
    // The enemy to hunt: a fighter to ram while health allows, else the lowest enemy, from below.
    bool hunting = false, ram = false;
    Vec2 spot{0, -2.5f};
    const Body* prey = nullptr;
    for (const Body& b : bodies)
        if (b.kind == BodyKind::Fighter && (health > 45 || blinking) && b.position.y > boxMin.y) {
            prey = &b;
            ram = true;
        }
    if (!prey)
        for (const Body& b : bodies)
            if (b.position.y > -2 && (!prey || b.position.y < prey->position.y)) prey = &b;
    if (prey) {
        hunting = true;
        spot = ram ? prey->position : Vec2{prey->position.x, std::min(prey->position.y - 2.5f, -1.5f)};
    }
    const Vec2* pickup = nullptr;
    float nearest = 3.5f;
    for (const Vec2& p : pickups)
        if (float d = glm::length(p - at); d < nearest) nearest = d, pickup = &p;

    const float reach = thumbSpeed / 60;
    Candidates candidates;
    candidates.points[0] = candidates.min = candidates.max = at;
    size_t n = 1;
    for (int ring = 1; ring <= 3; ++ring)
        for (int i = 0; i < 16; ++i) {
            const Vec2 c = at + ringDirections[size_t(i)] * (reach * float(ring) / 3);
            candidates.points[n] = glm::clamp(c, boxMin, boxMax);
            candidates.min = glm::min(candidates.min, candidates.points[n]);
            candidates.max = glm::max(candidates.max, candidates.points[n]);
            ++n;
        }
    cullThreats(candidates);

    Vec2 best = at;
    float bestCost = price(at, spot, hunting, ram, pickup);
    for (size_t i = 1; i < candidates.points.size(); ++i) {
        const Vec2 c = candidates.points[i];
        const float cost = price(c, spot, hunting, ram, pickup);
        if (cost < bestCost - 1e-4f) bestCost = cost, best = c;
    }
    return best;
}

bool Autoplay::State::answerPanels() {
    if (!panel.later && !panel.carryOn) {
        panelFrames = 0;
        return false;
    }
    if (++panelFrames < panelDelayFrames || cooldown > 0) return true;
    GameManager* manager = GameManager::Instance.get();
    if (panel.later)
        panel.later->press();
    else if (manager && manager->gemScore > 0)
        panel.carryOn->press();
    else if (panel.restart)
        panel.restart->press();
    cooldown = pressCooldownFrames;
    panelFrames = 0;
    return true;
}

Autoplay::Autoplay() : state_(std::make_unique<State>()) {}
Autoplay::~Autoplay() = default;

void Autoplay::beforeFrame(World& world) {
    State& s = *state_;
    world.input().clear();
    if (s.cooldown > 0) --s.cooldown;
    if (world.scenesLoaded() != s.scenesLoaded) {
        s.scenesLoaded = world.scenesLoaded();
        s.panelFrames = 0;
    }
    if (world.sceneName() != "Level") return;
    Player* player = Player::Instance.get();
    s.look(world, player ? &player->object() : nullptr);
    if (s.answerPanels()) return;
    if (!player || player->gameOver || !player->object().activeInHierarchy()) return;
    if (GameManager* manager = GameManager::Instance.get(); manager && manager->isPaused) return;

    const GameObject& aircraft = player->object();
    const Vec2 at = flat(aircraft.transform().position());
    float health = 100;
    if (GameObject* h = player->playerHealth.get())
        if (auto* slider = h->get<Slider>()) health = slider->value();
    const Vec2 to = s.choose(at, health, player->isRespawning);

    Touch finger;
    finger.fingerId = 0;
    finger.position = Vec2{180, 200};
    finger.deltaPosition = (to - at) / sensitivity;
    finger.phase = to == at ? TouchPhase::Stationary : TouchPhase::Moved;
    world.input().setTouch(finger);
}

} // namespace zv::app
