#pragma once
// The enemy base: what every enemy aircraft of the level shares.
//
// Each kind (the ten beginner planes, the fighter, the helicopter, the C-130) derives from `Enemy`
// and tells it, through a few hooks, the handful of values in which it differs: its health slider,
// damage per hit, score, explosion sound, coin and explosion templates and the spawn flags it
// raises. The shared conduct runs here once:
//   - per frame: nothing while the run is over; otherwise `Move`, then the out-of-area removal;
//   - the "IncreaseSpeed" timer, started by each kind before its first frame;
//   - a "PlayerBullet" contact costs health while there is some, and the next one destroys;
//     a "Player" contact destroys at once;
//   - destruction: explosion, spawn flags, destroy, coin, sound, score, in that order.

#include "platform/component.h"
#include "platform/object.h"
#include "platform/sequence.h"

#include <vector>

namespace zv {

class Slider;
class SpawnManager;

/// Which of the explosion sounds held by the player an enemy plays when it is destroyed.
enum class EnemySound { Beginner, Fighter, Helicopter, C130 };

/// Base of every enemy aircraft (see the top of this file).
class Enemy : public Component {
public:
    Ref<GameObject> enemyBullet;      ///< cloned by the beginner shot and the fighter volley
    Ref<GameObject> attackPointMid;   ///< centre muzzle: first of the volley, the beginner shot
    Ref<GameObject> attackPointRight; ///< read by no operation
    Ref<GameObject> attackPointLeft;  ///< read by no operation
    Ref<GameObject> attackPoint01;    ///< volley muzzle two
    Ref<GameObject> attackPoint02;    ///< volley muzzle three
    Ref<GameObject> attackPoint03;    ///< volley muzzle four
    Ref<GameObject> attackPoint04;    ///< volley muzzle five
    Ref<GameObject> attackPoint05;    ///< read by no operation
    Ref<GameObject> attackPoint06;    ///< read by no operation
    Ref<GameObject> attackPoint07;    ///< read by no operation
    Ref<GameObject> attackPoint08;    ///< read by no operation
    Ref<GameObject> lookAtAP01;       ///< read by no operation
    float attackTimer = 0.35f;        ///< read by no operation
    float currentAttackTimer = 0;     ///< read by no operation
    bool canAttack = false;           ///< read by no operation
    float speed = 1;                  ///< speed of the base `Move`; every kind moves at its own `Speed`
    float yRange = 5;                 ///< removed once y < -yRange
    float xRange = 3;                 ///< removed once x < -xRange or x > xRange
    Ref<GameObject> c130FrontBullet;  ///< cloned by the C-130's front volley
    Ref<GameObject> c130RightBullet;  ///< read by no operation
    Ref<GameObject> c130LeftBullet;   ///< read by no operation

    /// One movement step; the base flies along the object's own up axis at `speed`.
    virtual void Move();
    /// Destroys the enemy, without any reward, once it is strictly outside the play area.
    void EnemyDestroyOutOfBounds();
    /// Both radial rings of the level's `FireBullets1` emitter: `Fire`, then `Fire02`.
    void Fire();
    /// The five-gun volley cloning `enemyBullet` (`bulletTemplate` is not used). Tests game over
    /// once, at its start: a volley under way runs to its end.
    Sequence FireBurstFighterEnemy(Ref<GameObject> bulletTemplate, int burstSize, float rateOfFire);
    /// The same volley, cloning `c130FrontBullet`.
    Sequence FireBurstC130EnemyFrontBullets(Ref<GameObject> bulletTemplate, int burstSize, float rateOfFire);

    /// The shared per-frame step: nothing while the run is over or the enemy is idle, else `Move`
    /// and the area test.
    void update() override;
    /// Player bullets and the player's aircraft; kinds with more contacts extend it.
    void onTriggerEnter2D(Collider2D& other) override;
    /// Points its references at the clone's own children and templates.
    void fields(FieldVisitor& v) override;

protected:
    /// The values in which the kinds' shared conduct differs.
    struct Conduct {
        float damagePerHit;
        int score;
        EnemySound sound;
    };
    virtual Conduct conduct() const = 0;
    /// The scene object carrying the kind's health slider.
    virtual const Ref<GameObject>& healthObject() const = 0;
    virtual const Ref<GameObject>& coinsTemplate() const = 0;
    virtual const Ref<GameObject>& explosionTemplate() const = 0;
    /// Sets or clears the kind's flags on the spawn manager as it is destroyed.
    virtual void raiseSpawnFlags(SpawnManager& /*spawner*/) {}

    /// Starts the repeating "IncreaseSpeed" timer: first delay and period two independent random
    /// whole seconds in [180, 300).
    void startSpeedDoubling();
    /// Subtracts `damage` from the health slider (the widget keeps it inside its range).
    void takeDamage(float damage);
    /// Destruction with the full reward: explosion, flags, destroy, coin, sound, score.
    void destroyWithReward();
    /// Destruction without sound or score (the fighter at a sensor): explosion, flags, destroy, coin.
    void destroyWithoutReward();
    /// One step along the object's own up axis at `straightSpeed` world units per second.
    void flyStraight(float straightSpeed);
    /// One step along a closed route of waypoints: on the waypoint (within 0.00001) it selects the
    /// next one and stays put this frame; otherwise it flies straight at it by `routeSpeed` x frame
    /// time, landing exactly on it when that close. A waypoint that has gone makes it idle.
    void flyRoute(const std::vector<Ref<GameObject>>& positions, Ref<GameObject>& nextPos, int& nextPosIndex,
                  float routeSpeed);
    /// Whether `positions` can be flown (at least one waypoint, none gone). If not, writes one
    /// error line naming the aircraft and makes it idle: it stays where it is and fires nothing.
    bool routeIsFlyable(const std::vector<Ref<GameObject>>& positions);

    /// Set when the scene data leaves the enemy nothing sensible to do: it stands where it was
    /// placed, moves and fires nothing, and can still be shot down or rammed.
    bool idle_ = false;

private:
    Sequence fiveGunVolley(Ref<GameObject> bullet, int burstSize, float rateOfFire);
    void leaveWreck();
};

} // namespace zv
