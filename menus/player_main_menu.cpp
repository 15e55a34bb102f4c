/*
 * Dresses the menu's plane in the selected skin and keeps it firing. A repeating timer starts one
 * short burst sequence after another, while the per-frame update follows the skin selection in the
 * preferences. The skin catalogue must be set before the first update.
 */
#include "menus/player_main_menu.h"

#include "platform/object.h"
#include "platform/render.h"
#include "progress/catalogue.h"

#include <array>

namespace zv {

void PlayerMainMenu::start() { invokeRepeating("PlayerBurst", 0.2f, 0.2f); }

void PlayerMainMenu::update() {
    auto* rend = object().get<SpriteRenderer>();
    const Skin* skin = skinManager->GetSelectedSkin(prefs());
    // With no renderer or no matching skin the current sprite stays, and the sprite is assigned
    // only when it differs.
    if (rend && skin && rend->sprite != skin->sprite) rend->sprite = skin->sprite;
}

void PlayerMainMenu::PlayerBurst() { startSequence(FireBurstPlayerFire(1, 100)); }

Sequence PlayerMainMenu::FireBurstPlayerFire(int burstSize, float rateOfFire) {
    // At 100 shots a minute this is 0.6 seconds. With a burst of one, the wait follows the only
    // shot, so the 0.2 second timer sets the pace and several bursts are waiting at once.
    const float delay = 60 / rateOfFire;
    for (int shot = 0; shot < burstSize; ++shot) {
        const std::array muzzles{attackPoint02, attackPoint03, attackPoint11, attackPoint12,
                                 attackPoint13, attackPoint09, attackPoint10};
        for (const Ref<GameObject>& muzzle : muzzles)
            instantiate(*fireBullets, muzzle->transform().position(), identityRotation());
        co_await seconds(delay);
    }
}

Operations PlayerMainMenu::operations() const {
    static const Operation ops[] = {ZV_OP(PlayerMainMenu, PlayerBurst)};
    return ops;
}

void PlayerMainMenu::fields(FieldVisitor& v) {
    v("fireBullets", fireBullets)("attackPoint02", attackPoint02)("attackPoint03", attackPoint03);
    v("attackPoint09", attackPoint09)("attackPoint10", attackPoint10)("attackPoint11", attackPoint11);
    v("attackPoint12", attackPoint12)("attackPoint13", attackPoint13);
}

} // namespace zv
