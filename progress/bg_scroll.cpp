/*
 * Scrolls a background by advancing its material's vertical texture offset, scaled by frame time,
 * and stops once the player's run is over.
 */
#include "progress/bg_scroll.h"

#include "platform/object.h"
#include "platform/time.h"
#include "player/player.h"

namespace zv {

void BGScroll::start() {
    if (!mr) mr = object().get<MeshRenderer>();
}

void BGScroll::update() {
    if (Player::runIsOver()) return;
    Scroll();
}

void BGScroll::Scroll() {
    Vec2& offset = mr->material.mainTextureOffset;
    offset = Vec2{offset.x, offset.y + scrollSpeed * time().deltaTime};
}

} // namespace zv
