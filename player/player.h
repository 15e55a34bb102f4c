#pragma once
// The player's aircraft: drag steering inside a box, the seven weapon levels, damage, lives, the
// blink after a lost life, and every pickup the aircraft collects.
//
// The weapon level lives only in which named timers run: level N fires while "PlayerBurst0N" runs
// and drops its upgrade pickup while "InstantiateFire0N" runs. Switching levels cancels timers by
// name and starts the next ones; the seven levels are rows of one table (player_weapons.cpp).

#include "platform/component.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/render.h"
#include "platform/sequence.h"

#include <array>
#include <string_view>
#include <vector>

namespace zv {

class AudioSource;
class ParticleSystem;
class Rigidbody2D;
class Slider;
class SpriteRenderer;
class SkinManager;

/// The aircraft of the "Level" scene; its object is named and tagged "Player".
/// Every reference is set by the scene data; `GameManager::player` must be this object.
class Player final : public ComponentOf<Player> {
public:
    /// The level's aircraft: the first live one wins.
    static inline ClassInstance<Player> Instance;
    /// Whether the level's run has ended (false while there is no aircraft); whatever stands still
    /// at game over asks this.
    static bool runIsOver();

    // --- steering (player.cpp) ---
    Ref<Rigidbody2D> rb;        ///< read by no operation
    float xRange = 2;           ///< half width of the steering box
    float upperYRange = 3.5f;   ///< top of the steering box
    float lowerYRange = 3.5f;   ///< the box's bottom lies at -lowerYRange
    float zRange = 0;           ///< depth limit; 0 holds the aircraft at depth 0
    Touch touch;                ///< copy of the last first-finger touch read
    float sensitivity = 0.005f; ///< world units per screen pixel of finger movement
    /// The player's settings as the run found them (start() reads the store): the drag factor
    /// (1: one to one), flying toward the finger instead of with it, and the gentle blink.
    float dragFactor = 1;
    bool steerTowardFinger = false;
    bool reducedFlashing = false;
    bool vibrateOnLostLife = false; ///< from the settings, where the device can vibrate
    /// World units per second the aircraft flies toward the finger (times `dragFactor`).
    float towardSpeed = 9;
    /// Where the aircraft heads above the finger, in world units, so the finger does not hide it.
    float towardLead = 0.8f;

    // --- weapons (player_weapons.cpp) ---
    Ref<GameObject> fireBullets; ///< the player bullet template; its sprite is the bullet look
    /// Muzzle points on the aircraft, where bullets appear. 04, 05 and 08 belong to no pattern.
    Ref<GameObject> attackPoint01, attackPoint02, attackPoint03, attackPoint04, attackPoint05, attackPoint06,
        attackPoint07, attackPoint08, attackPoint09, attackPoint10, attackPoint11, attackPoint12,
        attackPoint13;
    /// Upgrade pickup templates: element N (1..6) is dropped at level N and raises it to N + 1.
    /// Must hold at least seven elements; element 0 is not used.
    std::vector<Ref<GameObject>> fireTemplates;
    /// The upgrade pickup last dropped by each pickup timer (earlier ones stay in the scene).
    Ref<GameObject> GO1, GO2, GO3, GO4, GO5, GO6;

    // --- damage and lives (player_damage.cpp) ---
    bool gameOver = false;                 ///< the run has ended; set by the lives check, cleared by continue
    bool isRespawning = false;             ///< the blink runs: no bullet or body damage
    bool isShielded = false;               ///< a continue's shield: nothing hurts, not even a C-130
    Ref<GameObject> playerHealth;          ///< object with the health Slider, 0..100
    Ref<GameObject> player;                ///< read by no operation
    Ref<GameObject> liveScore;             ///< object with the lives Text label
    int liveScoreValue = 0;                ///< lives left; at most 3 after each frame's check
    Ref<GameObject> heart, heart1, heart2; ///< the three heart icons
    Ref<AudioSource> coinCollectSound;     ///< played on each coin
    /// Explosion sounds the enemies play from here when they are destroyed.
    Ref<AudioSource> beginnerEnemySound, helicopterSound, fighterSound, c130Sound;
    Ref<AudioSource> playerFiringSound;  ///< read by no operation
    Ref<ParticleSystem> playerParticles; ///< read by no operation
    Sprite fire, arrow, diamond;         ///< the three bullet looks
    Ref<SpriteRenderer> rend;            ///< the aircraft's own renderer, taken before the first frame
    /// The plane-skin catalogue: the aircraft wears the selected skin for the whole run (none keeps
    /// the scene's sprite).
    const SkinManager* skinManager = nullptr;
    Color color; ///< its colour taken then; the blink changes the alpha

    void awake() override;
    void start() override;
    /// TouchInput, XAxisRange, YAxisRange, ZAxisRange, then Lives and Heart.
    void update() override;
    void onTriggerEnter2D(Collider2D& other) override;
    void fields(FieldVisitor& v) override;
    Operations operations() const override;

    /// Fire operations of levels 1..7, called by the repeating timers of the same names.
    void PlayerBurst01() { playerBurst(1); }
    void PlayerBurst02() { playerBurst(2); }
    void PlayerBurst03() { playerBurst(3); }
    void PlayerBurst04() { playerBurst(4); }
    void PlayerBurst05() { playerBurst(5); }
    void PlayerBurst06() { playerBurst(6); }
    void PlayerBurst07() { playerBurst(7); }
    /// The volley sequences of levels 1..7; the caller starts them. `bulletTemplate` is not read:
    /// every pattern clones `fireBullets`. `rateOfFire` is volleys per minute.
    Sequence FireBurstPlayerFire01(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(1, t, burstSize, rate);
    }
    Sequence FireBurstPlayerFire02(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(2, t, burstSize, rate);
    }
    Sequence FireBurstPlayerFire03(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(3, t, burstSize, rate);
    }
    Sequence FireBurstPlayerFire04(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(4, t, burstSize, rate);
    }
    Sequence FireBurstPlayerFire05(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(5, t, burstSize, rate);
    }
    Sequence FireBurstPlayerFire06(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(6, t, burstSize, rate);
    }
    Sequence FireBurstPlayerFire07(Ref<GameObject> t, int burstSize, float rate) {
        return fireBurst(7, t, burstSize, rate);
    }
    /// Puts the weapon back to level 1 (first volley 0.2 s later).
    void CancelInvokes();
    /// The running weapon level: the highest N whose "PlayerBurst0N" timer runs, 0 when none does.
    int weaponLevel() const;

    /// Lowers the health slider by `damage`; the first argument is not used.
    void AttackOnPlayer(GameObject* player, float damage);
    /// Fixed hits for scene bindings: 2, 20, 20 and 10. No code calls them.
    void EnemyAttackByBeginnerEnemyPlane();
    void EnemyAttackByHelicopterEnemy();
    void EnemyAttackByFighterEnemy();
    void EnemyAttackByc130Enemy();
    /// Lives label and cap, and the end of the run when none is left; run each frame.
    void Lives();
    /// Shows as many hearts as lives (up to three) and marks an empty health bar; run each frame
    /// after `Lives`.
    void Heart();
    /// A continue's two seconds in which nothing can hit the aircraft, shown by the blink.
    void ShieldAfterContinue();
    /// Shown beside the health bar while it stands at 0: the next hit costs a life.
    Ref<GameObject> healthEmptyMark;
    /// Muzzle point `number` (1..13), that is the field attackPoint01..attackPoint13.
    Ref<GameObject>& muzzle(int number);

private:
    void TouchInput();
    void XAxisRange();
    void YAxisRange();
    void ZAxisRange();

    /// Pickup drops of levels 1..6, called by the repeating timers of the same names.
    void InstantiateFire01() { instantiateFire(1); }
    void InstantiateFire02() { instantiateFire(2); }
    void InstantiateFire03() { instantiateFire(3); }
    void InstantiateFire04() { instantiateFire(4); }
    void InstantiateFire05() { instantiateFire(5); }
    void InstantiateFire06() { instantiateFire(6); }

    void playerBurst(int level);
    Sequence fireBurst(int level, Ref<GameObject> bulletTemplate, int burstSize, float rateOfFire);
    void instantiateFire(int level);
    /// Starts level N's timers: fire after `firstShot`, then every 0.2 s; the pickup drop
    /// (levels 1..6) after and every 15..19 whole seconds.
    void startLevel(int level, float firstShot);
    /// The upgrade switch for a "Fire02".."Fire07" pickup: true when `tag` was one of them.
    bool upgrade(GameObject& pickup);
    /// The steps of a lost life.
    void loseLife();
    void setAlpha(float alpha);
    Sequence RespawnOnSingleLive();
    /// Raises `flag` and blinks for `waits` waits of 0.25 s, then lowers it.
    Sequence blink(int waits, bool Player::*flag);
    Slider* healthSlider() const;

    Ref<GameObject>& remembered(int level);
};

} // namespace zv
