// The main menu's online windows: the backend manager with its leaderboard, account and
// display-name windows, the menu's button that opens the leaderboard, the device login when
// the menu starts, and where the display-name window stands among the menu's pages.
#include "menus/main_menu_script.h"
#include "online/backend_manager.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/online_windows.h"

#include <cstdint>
#include <vector>

namespace zv::scenes {

using namespace ui;

namespace {
/// The menu's word that the service cannot be reached: shown while the backend manager's latest
/// request got no answer, so that an offline start is not a silent one, and while `shownWith`
/// (PLAY) is: not while a side panel takes the room around it.
class OfflineNotice final : public ComponentOf<OfflineNotice> {
public:
    Ref<GameObject> notice;
    Ref<GameObject> shownWith;

    void update() override {
        const BackendManager* manager = BackendManager::instance.get();
        const GameObject* with = shownWith.get();
        const bool show = manager && manager->serviceUnreachable() && (!with || with->activeSelf());
        if (notice->activeSelf() != show) notice->setActive(show);
    }
    void fields(FieldVisitor& v) override { v("notice", notice)("shownWith", shownWith); }
};

/// Stacks the name window with the menu's full-screen pages: a page that opens while the window is
/// up covers it (the picture, the pointer and the keys are the page's until it closes), and a name
/// asked for while a page is open (a device login from the account window) comes over the pages.
/// The window stays up under a page: LATER, OK and the board's back arrow close it as ever.
class NameWindowStacking final : public ComponentOf<NameWindowStacking> {
public:
    Ref<GameObject> nameWindow;
    Ref<BackendManager> manager;   ///< whose device logins ask for the name
    Ref<GameObject> underPages;    ///< an empty holder made before the pages: the window's rest
    Ref<GameObject> overPages;     ///< an empty holder made after them
    std::vector<Ref<GameObject>> pages;

    void update() override {
        uint32_t open = 0;
        for (size_t i = 0; i < pages.size(); ++i)
            if (const GameObject* page = pages[i].get(); page && page->activeSelf()) open |= 1u << i;
        const bool pageOpened = (open & ~openPages_) != 0;
        openPages_ = open;
        const int asked = manager->nameRequests();
        const bool nameAsked = asked != nameRequests_;
        nameRequests_ = asked;
        GameObject* holder = nullptr;
        if (pageOpened || open == 0)
            holder = underPages.get();
        else if (nameAsked)
            holder = overPages.get();
        Transform& at = nameWindow->transform();
        if (holder && at.parent() != holder) at.setParent(holder, false);
    }
    void fields(FieldVisitor& v) override {
        v("nameWindow", nameWindow)("manager", manager)("underPages", underPages)("overPages", overPages)(
            "pages", pages);
    }

private:
    uint32_t openPages_ = 0; ///< bit i: `pages[i]` was open in the last frame
    int nameRequests_ = 0;   ///< the manager's count of names asked for, as the last frame saw it
};
} // namespace

Button& addLeaderboardButton(World& world, GameObject& canvas) {
    // Between the demonstration plane at rest and PLAY, so that it covers neither.
    Button& open = widget<Button>(world, canvas, "LeaderboardButton", {{0.5f, 0}, {0, 250}, {160, 34}});
    open.color = buttonGrey;
    label(world, open.object(), "Caption", "LEADERBOARD", {{0.5f, 0.5f}, {0, 0}, open.size}, 18).bold = true;

    // The offline notice, between PLAY and the title (where the name window would be if the
    // service answered); made with the button, so that the menu's panels cover it too.
    Panel& offline = panel(world, canvas, "OfflineNotice", {{0.5f, 0.5f}, {0, 84}, {260, 28}},
                           {0.5f, 0.12f, 0.1f, 0.9f});
    offline.cornerRadius = 14;
    label(world, offline.object(), "Message", "OFFLINE: scores wait for the connection",
          {{0.5f, 0.5f}, {0, 0}, {250, 24}}, 13);
    offline.object().setActive(false);
    canvas.add<OfflineNotice>().notice = offline.object();
    return open;
}

void addMenuOnlineWindows(World& world, GameObject& canvas, MainMenuScript& menu, Button& open,
                          const GameSettings& settings, const MenuPages& pages) {
    OnlineWindows online = addOnlineWindows(world, canvas, settings);
    BackendManager& manager = *online.manager;
    manager.loginOnStart = true;
    open.bind(manager, "LeaderboardButton");
    menu.leaderboardPanel = *online.leaderboardWindow;
    // The menu has no HUD to keep in view: the window stands taller, over the title as well.
    Widget& window = *online.leaderboardWindow->get<Widget>();
    window.offset = {0, 16};
    window.size = {330, 552};
    menu.nameWindow = *online.nameWindow;
    auto& stacking = canvas.add<NameWindowStacking>();
    stacking.nameWindow = *online.nameWindow;
    stacking.manager = manager;
    stacking.underPages = pages.under;
    stacking.overPages = world.create("OverPages", &canvas);
    stacking.pages = {Ref<GameObject>(pages.shop), Ref<GameObject>(pages.settings), *online.leaderboardWindow};
    online.nameWindow->transform().setParent(&pages.under, false);
    if (OfflineNotice* offline = canvas.get<OfflineNotice>()) offline->shownWith = menu.playButton;

    iconButton(world, *online.leaderboardWindow, "LeaderboardBackArrowButton", menu,
               "LeaderboardBackArrowButton", "icon_back", {{0, 1}, {30, -30}, {36, 36}}, buttonGrey);
    GameObject& strip = *online.leaderboardButtons;
    Button& submit = button(world, strip, "UpdateScoreBackend", menu, "UpdateScoreBackend", "SUBMIT",
                            {{0, 0.5f}, {70, 0}, {110, 44}}, buttonGrey);
    manager.allTimeOnly = submit.object();
    // The day's board plays the day's run, where the stored score's SUBMIT is on the other board.
    Button& today = button(world, strip, "PlayToday", menu, "PlayToday", "PLAY TODAY", {{0, 0.5f}, {70, 0}, {110, 44}},
                           buttonGold, 14);
    today.object().setActive(false);
    manager.playTodayButton = today.object();
    button(world, strip, "GetLeaderboard", manager, "GetLeaderboard", "REFRESH",
           {{1, 0.5f}, {-70, 0}, {110, 44}});
}

} // namespace zv::scenes
