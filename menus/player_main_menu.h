#pragma once
// The main menu's demonstration plane: wears the selected skin and fires from seven muzzles.

#include "platform/component.h"
#include "platform/sequence.h"

namespace zv {

class SkinManager;

class PlayerMainMenu final : public ComponentOf<PlayerMainMenu> {
public:
    const SkinManager* skinManager = nullptr; ///< the plane-skin catalogue
    Ref<GameObject> fireBullets;              ///< cloned at every muzzle
    Ref<GameObject> attackPoint02, attackPoint03, attackPoint09, attackPoint10, attackPoint11, attackPoint12,
        attackPoint13; ///< the seven muzzles

    /// Fires a burst every 0.2 s from 0.2 s on.
    void start() override;
    /// Wears the selected skin (keeps its sprite when the selection lies outside the catalogue).
    void update() override;
    /// One burst of one shot at 100 shots a minute.
    void PlayerBurst();
    /// `burstSize` shots, each a bullet at every muzzle, 60 / `rateOfFire` seconds apart.
    Sequence FireBurstPlayerFire(int burstSize, float rateOfFire);
    Operations operations() const override;
    void fields(FieldVisitor& v) override;
};

} // namespace zv
