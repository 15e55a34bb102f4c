// The menu background and the two small decorations.
#include "platform/object.h"
#include "platform/render.h"
#include "progress/bg_main_menu.h"
#include "progress/cam.h"
#include "progress/catalogue.h"
#include "progress/circle_rotation.h"

namespace zv {

void BGMainMenu::update() {
    auto* mesh = object().get<MeshRenderer>();
    const MapsSkin* map = mapsSkinManager->GetSelectedSkin(prefs());
    // Comparing first keeps the frame free of string copies while nothing changes.
    if (mesh && map && mesh->material.texture != map->material.texture) mesh->material = map->material;
}

void CircleRotation::update() { transform().rotate({0, 0, -speed}, Space::Self); }

void Cam::update() { transform().setPosition(transform().position()); }

} // namespace zv
