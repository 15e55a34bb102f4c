#pragma once
// The beginner planes: small enemies that come down the screen in formations. Ten classes,
// `BeginnerEnemyPlanes1` ... `BeginnerEnemyPlanes10`, identical but for the delay before their one
// shot, so a formation mixing classes fires as a ripple:
//
//   class   1    2    3    4    5    6    7    8    9    10
//   delay  2.0  2.4  2.8  3.2  3.6  4.0  4.4  4.8  5.2  5.6   seconds after the plane appears

#include "enemies/enemy.h"

namespace zv {

/// What the ten classes share; each class adds only its shot delay.
class BeginnerEnemyPlane : public Enemy {
public:
    Ref<GameObject> beginnerEnemyPlaneBulletHealth; ///< the health slider's object
    Ref<GameObject> beginnerEnemyPlaneBullet;       ///< read by no operation
    Ref<GameObject> player;                         ///< "Player", looked up before the first frame
    int Speed = 1;                                  ///< world units per second; doubles on each step
    Ref<GameObject> beginnerCoinsTemplate;          ///< coin pickup left where the plane goes
    Ref<GameObject> blastTemplate;                  ///< explosion cloned where the plane goes

    /// Which of the ten classes this is (1..10).
    virtual int classNumber() const = 0;
    /// Seconds from the plane's first frame to its one shot.
    float shotDelay() const;
    /// Adds a plane of class `classNumber` (1..10) to `object`. Any other number adds nothing,
    /// writes one error line naming the object and answers nullptr.
    static BeginnerEnemyPlane* addTo(GameObject& object, int classNumber);

    /// Finds the player, starts the one shot and the speed doubling.
    void start() override;
    /// Along the plane's own up axis at `Speed`.
    void Move() override;
    /// Doubles `Speed` and returns it; called by the "IncreaseSpeed" timer.
    int IncreaseSpeed();
    /// Subtracts `damage` from the plane's own health slider; the object is not consulted.
    void AttackOnBeginnerEnemyPlanes(GameObject* beginnerEnemyPlane, float damage);
    /// One player bullet's damage (10) without any other effect. Nothing calls it.
    void PlayerAttackOnBeginnerEnemyPlanes();
    /// The single shot: waits the class's delay, then clones `enemyBullet` at `attackPointMid`.
    /// It does not test game over.
    Sequence BeginnerEnemyAttackOnceOnly();

    /// Points its references at the clone's own children and templates.
    void fields(FieldVisitor& v) override;
    /// The timer operations, by name.
    Operations operations() const override;

protected:
    Conduct conduct() const override { return {10, 10, EnemySound::Beginner}; }
    const Ref<GameObject>& healthObject() const override { return beginnerEnemyPlaneBulletHealth; }
    const Ref<GameObject>& coinsTemplate() const override { return beginnerCoinsTemplate; }
    const Ref<GameObject>& explosionTemplate() const override { return blastTemplate; }
};

/// Beginner plane class `N`.
template <int N>
class BeginnerEnemyPlanes final : public ComponentOf<BeginnerEnemyPlanes<N>, BeginnerEnemyPlane> {
    static_assert(1 <= N && N <= 10, "there are ten beginner plane classes");

public:
    /// `N`.
    int classNumber() const override { return N; }
};

using BeginnerEnemyPlanes1 = BeginnerEnemyPlanes<1>;
using BeginnerEnemyPlanes2 = BeginnerEnemyPlanes<2>;
using BeginnerEnemyPlanes3 = BeginnerEnemyPlanes<3>;
using BeginnerEnemyPlanes4 = BeginnerEnemyPlanes<4>;
using BeginnerEnemyPlanes5 = BeginnerEnemyPlanes<5>;
using BeginnerEnemyPlanes6 = BeginnerEnemyPlanes<6>;
using BeginnerEnemyPlanes7 = BeginnerEnemyPlanes<7>;
using BeginnerEnemyPlanes8 = BeginnerEnemyPlanes<8>;
using BeginnerEnemyPlanes9 = BeginnerEnemyPlanes<9>;
using BeginnerEnemyPlanes10 = BeginnerEnemyPlanes<10>;

} // namespace zv
