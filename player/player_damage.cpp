// The player's side of every contact: damage, lost lives, the blink, the lives and hearts, pickups.
#include "player/player.h"

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/run_host.h"
#include "progress/tags.h"

#include <array>

namespace zv {

namespace {
/// One row of the damage table.
struct Hit {
    std::string_view tag;
    float damage;
    bool isBullet; ///< bullets cost a life once health is used up; aircraft never do
};

const std::array<Hit, 7> hits{{
    {tags::BeginnerEnemyBullet, 2, true},
    {tags::HelicopterEnemyBullet, 20, true},
    {tags::FighterEnemyBullet, 20, true},
    {tags::C130EnemyBullet, 10, true},
    {tags::BeginnerEnemyPlane, 2, false},
    {tags::HelicopterEnemy, 20, false},
    {tags::FighterEnemy, 20, false},
}};

/// Ramming a C-130 costs a life whatever the health and the blink.
constexpr std::string_view c130Tag = tags::C130Enemy;

/// A bullet-look pickup: the sprite the player bullet template gets and the hit sound it selects.
struct Look {
    std::string_view tag;
    Sprite Player::*sprite;
    void (RunHost::*sound)();
};

const std::array<Look, 3> looks{{
    {tags::FireBullets, &Player::fire, &RunHost::FireSound},
    {tags::ArrowBullets, &Player::arrow, &RunHost::ArrowSound},
    {tags::DiamondBullets, &Player::diamond, &RunHost::DiamondSound},
}};

constexpr float fullHealth = 100;
constexpr int maxLives = 3;
constexpr float blinkStep = 0.25f; ///< seconds per phase of the blink
constexpr int respawnWaits = 11;   ///< a lost life's blink: 2.75 s
constexpr int lostLifeBuzzMs = 120; ///< the vibration when a life is lost
constexpr int shieldWaits = 8;     ///< a continue's shield: 2 s
constexpr float dimAlpha = 0.2f;
constexpr float steadyAlpha = 0.55f; ///< the whole blink's alpha with reduced flashing
} // namespace

Slider* Player::healthSlider() const { return playerHealth->get<Slider>(); }

void Player::onTriggerEnter2D(Collider2D& other) {
    GameObject& o = other.object();
    const std::string& tag = o.tag();
    if (tag == tags::Coin) {
        destroy(o);
        RunHost::current->collectCoin();
        coinCollectSound->play();
        return;
    }
    for (const Hit& h : hits) {
        if (tag != h.tag) continue;
        if (isShielded) return; // the shot flies on, the aircraft is untouched
        if (!h.isBullet) {
            if (!isRespawning) AttackOnPlayer(&object(), h.damage);
        } else if (healthSlider()->value() > 0) {
            if (!isRespawning) {
                AttackOnPlayer(&object(), h.damage);
                destroy(o);
            }
        } else {
            loseLife(); // at zero health a bullet costs a life even during the blink
        }
        return;
    }
    if (tag == c130Tag) {
        if (!isShielded) loseLife();
        return;
    }
    if (upgrade(o)) return;
    if (tag == tags::Live) {
        liveScoreValue += 1;
        destroy(o);
        return;
    }
    for (const Look& l : looks) {
        if (tag != l.tag) continue;
        destroy(o);
        // The template itself changes: bullets in flight keep their look, later ones get the new one.
        fireBullets->get<SpriteRenderer>()->sprite = this->*l.sprite;
        (RunHost::current.get()->*l.sound)();
        return;
    }
}

void Player::AttackOnPlayer(GameObject* /*player*/, float damage) {
    Slider* s = healthSlider();
    s->setValue(s->value() - damage);
}

void Player::EnemyAttackByBeginnerEnemyPlane() { AttackOnPlayer(&object(), 2); }
void Player::EnemyAttackByHelicopterEnemy() { AttackOnPlayer(&object(), 20); }
void Player::EnemyAttackByFighterEnemy() { AttackOnPlayer(&object(), 20); }
void Player::EnemyAttackByc130Enemy() { AttackOnPlayer(&object(), 10); }

void Player::loseLife() {
    liveScoreValue -= 1;
    if (vibrateOnLostLife) device().vibrate(lostLifeBuzzMs);
    healthSlider()->setValue(fullHealth);
    for (int n = 1; n <= 6; ++n)
        if (GameObject* drop = remembered(n).get()) destroy(*drop);
    startSequence(RespawnOnSingleLive());
    CancelInvokes();
}

void Player::Lives() {
    static constexpr const char* shown[maxLives + 1] = {"00", "01", "02", "03"};
    Text* label = liveScore->get<Text>();
    if (liveScoreValue >= 1 && liveScoreValue <= maxLives) {
        label->text = shown[liveScoreValue];
    } else if (liveScoreValue > maxLives) {
        liveScoreValue = maxLives;
        label->text = shown[maxLives];
    } else {
        label->text = shown[0];
        gameOver = true;
        RunHost::current->PlayerDestroyedandGameOver(); // hides this object: no second check
        healthSlider()->setValue(0);
        CancelInvokes();
    }
}

void Player::Heart() {
    heart->setActive(liveScoreValue >= 1);
    heart1->setActive(liveScoreValue >= 2);
    heart2->setActive(liveScoreValue >= 3);
    if (GameObject* mark = healthEmptyMark.get()) {
        // With no life left there is no next hit to warn of: the run is over.
        const bool empty = healthSlider()->value() <= 0 && liveScoreValue > 0;
        if (mark->activeSelf() != empty) mark->setActive(empty);
    }
}

void Player::ShieldAfterContinue() { startSequence(blink(shieldWaits, &Player::isShielded)); }

void Player::setAlpha(float alpha) {
    color.a = alpha;
    rend->color = color;
}

Sequence Player::RespawnOnSingleLive() { return blink(respawnWaits, &Player::isRespawning); }

Sequence Player::blink(int waits, bool Player::*flag) {
    this->*flag = true;
    // A continue's shield owns the look while it lasts: the blink of the life lost before the
    // run ended may still be running, and must not show the plane solid inside the shield.
    const bool shield = flag == &Player::isShielded;
    auto show = [this, shield](float alpha) {
        if (shield || !isShielded) setAlpha(alpha);
    };
    // Reduced flashing holds one soft dim for the whole blink instead of flickering.
    show(reducedFlashing ? steadyAlpha : dimAlpha);
    for (int phase = 0; phase < waits - 1; ++phase) {
        co_await seconds(blinkStep);
        if (!reducedFlashing) show(phase % 2 == 0 ? 1.0f : dimAlpha);
    }
    co_await seconds(blinkStep);
    this->*flag = false;
    show(1);
}

} // namespace zv
