// The splash scene, opened first: the title with a spinning box for 4.5 s, then the menu.
#include "menus/level_loader.h"
#include "menus/splash_box_rotate.h"
#include "menus/splash_scene.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/cam.h"
#include "scenes/game_settings.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"

namespace zv::scenes {

using namespace ui;

// Only builds objects and wires them together; the timed sequence itself is run by the SplashScene
// component, which works on the references set here.
void splash(World& world, const GameSettings& /*settings*/) {
    world.create("Main Camera").add<Cam>();
    // A textured mesh in the world, not a widget, so it stays in view when the canvas screens are
    // switched off.
    GameObject& backdrop = world.create("Backdrop");
    auto& sky = backdrop.add<MeshRenderer>();
    sky.size = {6, 10};
    sky.material.texture = "splash_backdrop";

    GameObject& root = canvas(world, "Splash");
    auto& splash = root.add<SplashScene>();
    auto& loader = root.add<LevelLoader>();

    // The panel has no backdrop of its own, so the box (a world sprite under it) shows.
    Panel& screen = panel(world, root, "SplashScreen", {{0.5f, 0.5f}, {0, 0}, {360, 640}}, {0, 0, 0, 0});
    // Hands over the object that is switched off below, so that the component can switch it on.
    splash.splashScreen = screen.object();
    // The box hangs under the screen's object instead of standing alone in the world, which ties
    // it to the screen it decorates.
    GameObject& box = world.create("SplashBox", &screen.object());
    box.transform().setPosition({0, 0.9f, 0});
    auto& boxSprite = box.add<SpriteRenderer>();
    boxSprite.sprite.name = "splash_box";
    boxSprite.size = {2.2f, 2.2f};
    box.add<SplashBoxRotate>();
    // label() has no parameter for bold, so it is set on the Text it returns.
    label(world, screen.object(), "Title", "ZELVORA", {{0.5f, 0.5f}, {0, -70}, {320, 60}}, 46, gold).bold =
        true;
    label(world, screen.object(), "Subtitle", "air combat", {{0.5f, 0.5f}, {0, -112}, {320, 30}}, 20);
    screen.object().setActive(false); // the splash sequence shows it

    // Goes under the same canvas root as the splash screen, not inside it, so hiding one does not
    // hide the other.
    addLoadingScreen(world, root, loader);
}

// Needs a loader that already exists: it fills in the loader's two references and adds no
// component to the parent itself.
void addLoadingScreen(World& world, GameObject& parent, LevelLoader& loader) {
    Panel& screen = panel(world, parent, "LoadingScreen", {{0.5f, 0.5f}, {0, 0}, {360, 640}},
                          {0.03f, 0.05f, 0.1f, 0.96f});
    screen.cornerRadius = 0;
    label(world, screen.object(), "Loading", "LOADING", {{0.5f, 0.5f}, {0, 30}, {300, 40}}, 28).bold = true;
    Slider& bar = widget<Slider>(world, screen.object(), "Progress", {{0.5f, 0.5f}, {0, -10}, {260, 14}});
    // Without a handle and closed to input, the slider serves purely as a progress display.
    bar.showHandle = false;
    bar.interactable = false;
    loader.loadingScreen = screen.object();
    loader.progressSlider = bar;
    // Built hidden; the loader holds the reference needed to show it.
    screen.object().setActive(false);
}

} // namespace zv::scenes
