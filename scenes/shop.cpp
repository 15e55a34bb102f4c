// The "Shop" scene: every plane skin and map with its price and state, the balance and previews,
// back to the menu, play, and the gems button.
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/bg_main_menu.h"
#include "progress/cam.h"
#include "progress/catalogues.h"
#include "progress/shop_scene.h"
#include "scenes/game_settings.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"

namespace zv::scenes {

using namespace ui;

void shop(World& world, const GameSettings& /*settings*/) {
    world.create("Main Camera").add<Cam>();
    GameObject& background = world.create("Background");
    auto& mesh = background.add<MeshRenderer>();
    mesh.size = {6, 10};
    mesh.material.texture = "map_0";
    mesh.material.color = {0.55f, 0.55f, 0.6f, 1};
    background.add<BGMainMenu>().mapsSkinManager = &catalogues::maps();

    GameObject& root = canvas(world, "Shop");
    auto& scene = root.add<ShopScene>();
    scene.clickSound = sound(world, root, "click");

    Panel& bar = panel(world, root, "TopBar", {{0.5f, 1}, {0, -35}, {360, 70}}, {0, 0, 0, 0.45f});
    bar.cornerRadius = 0;
    // Light enough that the focus is not held inside it: back and gems stay reachable by keys.
    Panel& content =
        panel(world, root, "Content", {{0.5f, 0.5f}, {0, 0}, {360, 640}}, {0.02f, 0.04f, 0.1f, 0.28f});
    addShopContent(world, content.object());
    iconButton(world, root, "MainMenuButton", scene, "MainMenuButton", "icon_back",
               {{0, 1}, {32, -35}, {46, 46}}, buttonGrey);
    label(world, root, "Title", "SHOP", {{0.5f, 1}, {-20, -35}, {120, 40}}, 30).bold = true;
    Button& gems = iconButton(world, root, "RewardedAd", scene, "RewardedAd", "icon_gem",
                              {{0, 0}, {50, 100}, {52, 52}}, {0.45f, 0.2f, 0.7f, 1});
    label(world, gems.object(), "Caption", "GEMS", {{0.5f, 0}, {0, -10}, {70, 16}}, 11);
}

} // namespace zv::scenes
