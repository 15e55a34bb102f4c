/*
 * Dresses the level background in the selected map's material, then raises its texture offset each
 * frame until the run is over.
 */
#include "level/bg_scroll.h"

#include "platform/object.h"
#include "platform/time.h"
#include "player/player.h"
#include "progress/catalogue.h"

namespace zv {

void BGScroll::start() {
    if (!mr) mr = object().get<MeshRenderer>();
    if (!mapsSkinManager) return;
    // Dresses this object's own renderer, even when mr names another.
    if (auto* own = object().get<MeshRenderer>())
        if (const MapsSkin* map = mapsSkinManager->GetSelectedSkin(prefs())) own->material = map->material;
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
