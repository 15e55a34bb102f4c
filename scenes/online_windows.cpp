#include "scenes/online_windows.h"

#include "scenes/game_settings.h"
#include "scenes/menu_widgets.h"

#include "online/backend_manager.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"

#include <array>
#include <string>

namespace zv::scenes {

namespace {
using namespace ui;

// The online windows are a touch less see-through than the menus' panels.
constexpr Color windowBlue{0.05f, 0.08f, 0.15f, 1};

/// A window's backdrop: a panel called `name` under `parent`.
GameObject& window(World& world, GameObject& parent, const std::string& name, Place at) {
    return panel(world, parent, name, at, windowBlue).object();
}

/// A button named after `operation`, bound to it on `target`, with a caption.
Button& button(World& world, GameObject& parent, Component& target, const std::string& operation,
               const std::string& caption, Place at, Color color = buttonBlue) {
    // `operation` is passed twice, as the object's name and as the bound operation, so within
    // these windows a button's name tells what it calls.
    return ui::button(world, parent, operation, target, operation, caption, at, color);
}

/// The account window's open button (on the leaderboard window) and its close button.
class AccountWindowSwitch final : public ComponentOf<AccountWindowSwitch> {
public:
    // Must be set before either button is pressed, since both operations dereference it;
    // `addOnlineWindows` sets it right after adding the component.
    Ref<GameObject> accountWindow;

    void AccountButton() { accountWindow->setActive(true); }
    void AccountCrossButton() { accountWindow->setActive(false); }
    void fields(FieldVisitor& v) override { v("accountWindow", accountWindow); }
    Operations operations() const override {
        // Static, so the table is built once and still exists after the call returns. The entries
        // are the names that the two buttons are bound to.
        static const Operation ops[] = {ZV_OP(AccountWindowSwitch, AccountButton),
                                        ZV_OP(AccountWindowSwitch, AccountCrossButton)};
        return ops;
    }
};

/// The name window's LATER: it goes for this visit, and the next device login asks again.
class NameWindowSwitch final : public ComponentOf<NameWindowSwitch> {
public:
    Ref<GameObject> nameWindow;

    void NameLaterButton() { nameWindow->setActive(false); }
    void fields(FieldVisitor& v) override { v("nameWindow", nameWindow); }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(NameWindowSwitch, NameLaterButton)};
        return ops;
    }
};

/// What differs between the ten rank rows: their place in the list and the colour of the rank.
struct RankRowLook {
    const char* name;
    Color rankColor;
};
constexpr Color silver{0.8f, 0.82f, 0.86f, 1};
constexpr Color bronze{0.85f, 0.55f, 0.3f, 1};
constexpr std::array<RankRowLook, 10> rankRows{{
    {"RankRow01", gold},
    {"RankRow02", silver},
    {"RankRow03", bronze},
    {"RankRow04", white},
    {"RankRow05", white},
    {"RankRow06", white},
    {"RankRow07", white},
    {"RankRow08", white},
    {"RankRow09", white},
    {"RankRow10", white},
}};
constexpr float rowHeight = 31;

/// A template row: a strip with the rank, the name and the score, in that hierarchy order, and a
/// WATCH button that plays the row's verified run.
GameObject& rankRowTemplate(World& world, int index) {
    const RankRowLook& look = rankRows[size_t(index)];
    GameObject& row = world.createTemplate(look.name);
    RowWatch& watch = row.add<RowWatch>();
    Panel& strip = row.add<Panel>();
    strip.anchor = {0.5f, 1};
    strip.offset = {0, -rowHeight * (float(index) + 0.5f)};
    strip.size = {292, rowHeight - 4};
    strip.color = {1, 1, 1, index % 2 == 0 ? 0.08f : 0.03f};
    strip.cornerRadius = 6;
    auto cell = [&](const char* name, float x, float width, TextAlign align, Color color) {
        Text& t = world.createTemplate(name, &row).add<Text>();
        t.anchor = {0, 0.5f};
        t.pivot = {0, 0.5f};
        t.offset = {x, 0};
        t.size = {width, rowHeight - 8};
        t.fontSize = 18;
        t.align = align;
        t.color = color;
        return &t;
    };
    cell("Rank", 6, 30, TextAlign::Center, look.rankColor)->bold = true;
    cell("Name", 40, 124, TextAlign::Left, white);
    cell("Score", 166, 62, TextAlign::Right, gold);
    // WATCH: an icon, not a label, so that the row's labels stay its rank, name and score.
    Button& press = world.createTemplate("WatchButton", &row).add<Button>();
    press.anchor = {0, 0.5f};
    press.pivot = {0, 0.5f};
    press.offset = {238, 0};
    press.size = {48, rowHeight - 8};
    press.color = buttonGrey;
    press.icon.name = "icon_play";
    press.bind(watch, "Watch");
    return row;
}
} // namespace

GameObject& addNameWindow(World& world, GameObject& parent, BackendManager& manager) {
    // Above PLAY and below the corner's controls, so that the menu stays at hand while it is up
    // (and a phone's keyboard, rising from below, leaves it in view).
    GameObject& w = window(world, parent, "NameWindow", {{0.5f, 0.5f}, {0, 128}, {300, 192}});
    label(world, w, "Title", "CHOOSE A NAME", {{0.5f, 1}, {0, -26}, {260, 28}}, 22, gold);
    label(world, w, "Hint", "It is shown on the leaderboard", {{0.5f, 1}, {0, -50}, {260, 18}}, 14);
    InputField& name = inputField(world, w, "NameInput", "Display name", {{0.5f, 1}, {0, -92}, {250, 44}});
    name.content = TextContent::Name;
    name.characterLimit = longestDisplayName;
    manager.nameInput = name;
    manager.nameMessage = label(world, w, "NameMessage", "", {{0.5f, 1}, {0, -128}, {280, 18}}, 14, gold);
    name.enterPresses =
        button(world, w, manager, "SubmitNameButton", "OK", {{0.5f, 0}, {70, 30}, {124, 44}}, buttonGreen);
    auto& later = w.add<NameWindowSwitch>();
    later.nameWindow = w;
    button(world, w, later, "NameLaterButton", "LATER", {{0.5f, 0}, {-70, 30}, {124, 44}}, buttonGrey);
    manager.nameWindow = w;
    w.setActive(false);
    return w;
}

GameObject& addAccountWindow(World& world, GameObject& parent, BackendManager& manager) {
    // Where the top ten is: in the level it leaves the HUD's lines in view.
    GameObject& w = window(world, parent, "AccountWindow", {{0.5f, 0.5f}, {0, -44}, {320, 440}});
    label(world, w, "Title", "ACCOUNT", {{0.5f, 1}, {0, -34}, {260, 34}}, 28, gold);
    InputField& email = inputField(world, w, "EmailInput", "E-mail", {{0.5f, 1}, {0, -84}, {260, 44}});
    email.content = TextContent::Email;
    manager.emailInput = email;
    InputField& password =
        inputField(world, w, "PasswordInput", "Password", {{0.5f, 1}, {0, -134}, {260, 44}});
    password.password = true;
    password.content = TextContent::Password;
    manager.passwordInput = password;
    manager.messageText = label(world, w, "MessageText", "", {{0.5f, 1}, {0, -172}, {280, 22}}, 15);
    button(world, w, manager, "RegisterButton", "REGISTER", {{0.5f, 1}, {-68, -214}, {124, 42}}, buttonGreen);
    Button& login = button(world, w, manager, "LoginButton", "LOG IN", {{0.5f, 1}, {68, -214}, {124, 42}});
    // Enter in either field logs in.
    manager.emailInput->enterPresses = login;
    password.enterPresses = login;
    button(world, w, manager, "ResetPasswordButton", "RESET PASSWORD", {{0.5f, 1}, {0, -266}, {260, 42}},
           buttonGrey);
    button(world, w, manager, "Login", "PLAY AS THIS DEVICE", {{0.5f, 1}, {0, -318}, {260, 42}}, buttonGrey);
    w.setActive(false);
    return w;
}

GameObject& addLeaderboardWindow(World& world, GameObject& parent, BackendManager& manager) {
    // Opaque and a little larger than the game-over panel: in the level it opens over that panel,
    // which must not show through or stand out at its edges. Like the panel it leaves the level's
    // score bar, lives and health in view.
    GameObject& w = panel(world, parent, "LeaderboardWindow", {{0.5f, 0.5f}, {0, -44}, {330, 484}},
                          {windowBlue.r, windowBlue.g, windowBlue.b, 1})
                        .object();
    // Between the menu's back arrow and ACCOUNT, with room on both sides.
    manager.boardTitle = label(world, w, "Title", "TOP TEN", {{0.5f, 1}, {0, -30}, {130, 34}}, 24, gold);
    Panel& rows = widget<Panel>(world, w, "TopPosParent",
                                {{0.5f, 1}, {0, -52 - (rowHeight * 10 + 4) / 2}, {300, rowHeight * 10 + 4}});
    rows.color = {0, 0, 0, 0.25f};
    // Under the rows: the day's board's day and the player's own place on it.
    manager.playerPlace =
        label(world, w, "PlayerPlace", "", {{0.5f, 1}, {0, -66 - (rowHeight * 10 + 4)}, {300, 18}}, 14, gold);
    manager.topPosParent = rows.object();
    // A board with no row yet says how a score gets there: the service ranks only runs it has
    // re-played itself.
    Text& note =
        label(world, w, "EmptyBoardNote", "Finish a run and press SUBMIT: the service checks it and ranks it",
              {{0.5f, 1}, {0, -120}, {260, 70}}, 17);
    note.object().setActive(false);
    manager.emptyBoardNote = note.object();
    for (int i = 0; i < 10; ++i)
        manager.*BackendManager::rankTemplates[size_t(i)] = rankRowTemplate(world, i);
    manager.leaderboardWindow = w;
    w.setActive(false);
    return w;
}

GameObject& addNetworkErrorPanel(World& world, GameObject& parent, BackendManager& manager) {
    GameObject& p =
        panel(world, parent, "NetworkErrorPanel", {{0.5f, 0.5f}, {0, 0}, {300, 130}}, {0.4f, 0.08f, 0.08f, 1})
            .object();
    label(world, p, "Message", "No connection", {{0.5f, 0.5f}, {0, 16}, {280, 30}}, 22);
    label(world, p, "Hint", "Check your network and try again", {{0.5f, 0.5f}, {0, -18}, {280, 22}}, 15);
    // The notice has no button of its own, so hiding it again is up to whoever holds this
    // reference.
    manager.networkErrorPanel = p;
    p.setActive(false);
    return p;
}

OnlineWindows addOnlineWindows(World& world, GameObject& parent, const GameSettings& settings) {
    OnlineWindows o;
    o.manager = &world.create("BackendManager").add<BackendManager>();
    o.manager->backendTitleId = settings.backendTitleId;
    o.manager->recoveryTitleId = settings.recoveryTitleId;
    o.manager->connectivityProbeUrl = settings.connectivityProbeUrl;
    o.leaderboardWindow = &addLeaderboardWindow(world, parent, *o.manager);
    o.accountWindow = &addAccountWindow(world, parent, *o.manager);
    o.nameWindow = &addNameWindow(world, parent, *o.manager);
    o.networkErrorPanel = &addNetworkErrorPanel(world, parent, *o.manager);

    // The leaderboard window opens the account window; the account window closes itself.
    auto& account = o.accountWindow->add<AccountWindowSwitch>();
    account.accountWindow = *o.accountWindow;
    ui::button(world, *o.leaderboardWindow, "AccountButton", account, "AccountButton", "ACCOUNT",
               {{1, 1}, {-54, -30}, {92, 30}}, buttonGrey, 14);
    button(world, *o.accountWindow, account, "AccountCrossButton", "CLOSE", {{0.5f, 0}, {0, 30}, {140, 40}},
           buttonGrey);

    // Clear of the banner ad, which covers the screen's lowest 50 units.
    Panel& strip = widget<Panel>(world, *o.leaderboardWindow, "Buttons", {{0.5f, 0}, {0, 46}, {330, 50}});
    strip.color = {0, 0, 0, 0};
    o.leaderboardButtons = &strip.object();
    // Between the scene's two buttons: the other board, of all time or of today's run.
    Button& other = ui::button(world, strip.object(), "SwitchBoard", *o.manager, "SwitchBoard", "TODAY",
                               {{0.5f, 0.5f}, {0, 0}, {76, 44}}, buttonGold, 14);
    o.manager->boardSwitchCaption = other.object().getAllInChildren<Text>().front();
    return o;
}

} // namespace zv::scenes
