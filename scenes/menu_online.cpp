// The main menu's online windows: the leaderboard panel and the display-name window. Until the
// backend side fills them they are plain windows with a title and the back arrow; this file is
// the one place that builds them.
#include "menus/main_menu_script.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"

namespace zv::scenes {

using namespace ui;

namespace {
GameObject& window(World& world, GameObject& canvas, MainMenuScript& menu, const char* name,
                   const char* title) {
    Panel& p = panel(world, canvas, name, {{0.5f, 0.5f}, {0, 20}, {330, 460}}, {0.04f, 0.07f, 0.14f, 0.97f});
    label(world, p.object(), "Title", title, {{0.5f, 1}, {0, -32}, {260, 34}}, 24, gold).bold = true;
    iconButton(world, p.object(), "LeaderboardBackArrowButton", menu, "LeaderboardBackArrowButton",
               "icon_back", {{0, 1}, {30, -32}, {40, 40}}, buttonGrey);
    p.object().setActive(false);
    return p.object();
}
} // namespace

void addOnlineWindows(World& world, GameObject& canvas, MainMenuScript& menu) {
    menu.leaderboardPanel = window(world, canvas, menu, "LeaderboardPanel", "LEADERBOARD");
    menu.nameWindow = window(world, canvas, menu, "NameWindow", "YOUR NAME");
}

} // namespace zv::scenes
