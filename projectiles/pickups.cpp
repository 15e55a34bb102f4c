// Falling pickups.
#include "projectiles/pickups.h"

#include "platform/object.h"
#include "platform/time.h"
#include "player/player.h"

namespace zv {

void Pickup::Move() { transform().translate({0, -speed * time().deltaTime, 0}, Space::Self); }

// Tests world y, although Move falls along the pickup's own down axis, so a rotated pickup is
// still judged by its height.
void Pickup::removeBelowPlayArea() {
    if (transform().position().y < -yRange) destroy(object());
}

void Pickup::update() {
    if (Player::runIsOver()) return;
    Move();
    removeBelowPlayArea();
}

} // namespace zv
