// The aircraft's lifecycle and its drag steering inside the box.
#include "player/player.h"

#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/render.h"
#include "platform/world.h"
#include "player/run_host.h"
#include "progress/catalogue.h"
#include "progress/player_settings.h"

#include <cmath>
#include <string>

namespace zv {

bool Player::runIsOver() { return Instance && Instance->gameOver; }

void Player::awake() { Instance.claim(*this); }

void Player::start() {
    std::string problems;
    const PlayerSettings settings = PlayerSettings::load(prefs(), problems);
    if (!problems.empty()) log().error("Settings: " + problems);
    dragFactor = settings.dragSensitivity;
    steerTowardFinger = settings.steerTowardFinger;
    reducedFlashing = settings.reducedFlashing;
    vibrateOnLostLife = settings.vibration && device().canVibrate();
    applySoundSettings(world(), settings);
    rend = object().get<SpriteRenderer>();
    if (rend) {
        color = rend->color;
        // The selected skin takes the scene sprite's place; the blink works on it all the same.
        if (skinManager)
            if (const Skin* skin = skinManager->GetSelectedSkin(prefs())) rend->sprite = skin->sprite;
    }
    startLevel(1, 1.0f); // the first volley of a run comes after 1 s, later levels after 0.2 s
}

// Steering comes before the three clamps, so a move past the box is pulled back within the same
// frame. Lives runs before Heart because the hearts are drawn from the count that Lives has just
// capped.
void Player::update() {
    TouchInput();
    XAxisRange();
    YAxisRange();
    ZAxisRange();
    Lives();
    Heart();
}

// Two ways to steer by the first finger: toward mode flies at a limited speed even while the
// finger rests, drag mode copies the finger's own movement. With no touch or a paused run, the
// aircraft and the stored touch stay as they were.
void Player::TouchInput() {
    if ((RunHost::current && RunHost::current->runPaused()) || input().touchCount() == 0) return;
    touch = input().touch(0);
    Vec3 p = transform().position();
    if (steerTowardFinger) {
        // The finger's point in the world, the camera's view filling the screen's height.
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) return;
        const Vec2 screen = device().screenSize();
        // The height is the divisor just below, so a screen without one moves nothing.
        if (screen.y <= 0) return;
        const Camera& view = world().camera();
        // Half the view's height is doubled to span the screen: with halfHeight 5 and 1000 pixels,
        // one pixel is 0.01 units, and a finger 200 pixels right of the middle aims 2 units right
        // of the view's centre. The same scale serves x.
        const float unitsPerPixel = 2 * view.halfHeight / screen.y;
        const Vec2 target{view.center.x + (touch.position.x - screen.x / 2) * unitsPerPixel,
                          view.center.y + (touch.position.y - screen.y / 2) * unitsPerPixel + towardLead};
        const Vec2 to{target.x - p.x, target.y - p.y};
        const float distance = std::sqrt(to.x * to.x + to.y * to.y);
        // Scaled by the frame time so the speed does not depend on the frame rate: 9 units per
        // second at factor 1 gives 0.15 in a frame of 1/60 s.
        const float step = towardSpeed * dragFactor * time().deltaTime;
        // Within one step the aircraft lands exactly on the target instead of overshooting and
        // trembling around it. The second test keeps a zero distance out of the division below,
        // whatever the sign of the step.
        if (distance <= step || distance <= 0)
            transform().setPosition({target.x, target.y, p.z});
        else
            transform().setPosition({p.x + to.x / distance * step, p.y + to.y / distance * step, p.z});
        return;
    }
    if (touch.phase != TouchPhase::Moved) return;
    // No frame time here, since the finger's delta is already the movement to copy: at 0.005 and
    // factor 1, 100 pixels move the aircraft 0.5 units.
    const float k = sensitivity * dragFactor;
    transform().setPosition({p.x + touch.deltaPosition.x * k, p.y + touch.deltaPosition.y * k, p.z});
}

namespace {
/// Clamps one coordinate into [low, high], testing the low bound first.
void clampAxis(Transform& t, int axis, float low, float high) {
    Vec3 p = t.position();
    // Both bounds are allowed values, and a coordinate inside them returns without writing the
    // transform. With bounds -2 and 2, 2.3 becomes 2.
    if (p[axis] < low)
        p[axis] = low;
    else if (p[axis] > high)
        p[axis] = high;
    else
        return;
    t.setPosition(p);
}
} // namespace

void Player::XAxisRange() { clampAxis(transform(), 0, -xRange, xRange); }
void Player::YAxisRange() { clampAxis(transform(), 1, -lowerYRange, upperYRange); }
void Player::ZAxisRange() { clampAxis(transform(), 2, -zRange, zRange); }

void Player::fields(FieldVisitor& v) {
    v("rb", rb)("xRange", xRange)("upperYRange", upperYRange)("lowerYRange", lowerYRange)("zRange", zRange);
    v("sensitivity", sensitivity)("dragFactor", dragFactor)("steerTowardFinger", steerTowardFinger);
    v("reducedFlashing", reducedFlashing)("towardSpeed", towardSpeed)("towardLead", towardLead);
    v("fireBullets", fireBullets);
    v("attackPoint01", attackPoint01)("attackPoint02", attackPoint02)("attackPoint03", attackPoint03);
    v("attackPoint04", attackPoint04)("attackPoint05", attackPoint05)("attackPoint06", attackPoint06);
    v("attackPoint07", attackPoint07)("attackPoint08", attackPoint08)("attackPoint09", attackPoint09);
    v("attackPoint10", attackPoint10)("attackPoint11", attackPoint11)("attackPoint12", attackPoint12);
    v("attackPoint13", attackPoint13)("fireTemplates", fireTemplates);
    v("GO1", GO1)("GO2", GO2)("GO3", GO3)("GO4", GO4)("GO5", GO5)("GO6", GO6);
    v("gameOver", gameOver)("isRespawning", isRespawning)("playerHealth", playerHealth)("player", player);
    v("isShielded", isShielded)("healthEmptyMark", healthEmptyMark);
    v("liveScore", liveScore)("liveScoreValue", liveScoreValue)("heart", heart)("heart1", heart1)("heart2",
                                                                                                  heart2);
    v("coinCollectSound", coinCollectSound)("beginnerEnemySound", beginnerEnemySound);
    v("helicopterSound", helicopterSound)("fighterSound", fighterSound)("c130Sound", c130Sound);
    v("playerFiringSound", playerFiringSound)("playerParticles", playerParticles);
    v("fire", fire)("arrow", arrow)("diamond", diamond)("rend", rend)("color", color);
}

// The table is static, so it is built once and outlives the call. The burst and pickup entries
// carry the names their repeating timers use, so a renamed method needs its timer name changed
// too.
Operations Player::operations() const {
    static const Operation ops[] = {
        ZV_OP(Player, PlayerBurst01),
        ZV_OP(Player, PlayerBurst02),
        ZV_OP(Player, PlayerBurst03),
        ZV_OP(Player, PlayerBurst04),
        ZV_OP(Player, PlayerBurst05),
        ZV_OP(Player, PlayerBurst06),
        ZV_OP(Player, PlayerBurst07),
        ZV_OP(Player, InstantiateFire01),
        ZV_OP(Player, InstantiateFire02),
        ZV_OP(Player, InstantiateFire03),
        ZV_OP(Player, InstantiateFire04),
        ZV_OP(Player, InstantiateFire05),
        ZV_OP(Player, InstantiateFire06),
        ZV_OP(Player, CancelInvokes),
        ZV_OP(Player, EnemyAttackByBeginnerEnemyPlane),
        ZV_OP(Player, EnemyAttackByHelicopterEnemy),
        ZV_OP(Player, EnemyAttackByFighterEnemy),
        ZV_OP(Player, EnemyAttackByc130Enemy),
        ZV_OP(Player, Lives),
        ZV_OP(Player, Heart),
    };
    return ops;
}

} // namespace zv
