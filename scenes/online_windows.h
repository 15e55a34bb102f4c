#pragma once
// The online windows of any scene: the display-name window, the account window, the leaderboard
// window with its ten rank rows, and the no-connection notice, all wired to one backend manager.
//
//     OnlineWindows online = addOnlineWindows(world, canvas, settings); // every window starts hidden
//     menu.leaderboardPanel = online.leaderboardWindow;
//
// The leaderboard window comes without close and refresh buttons: the scene adds them, bound to
// its own controller (`GameManager::LeaderboardBackArrowButton`, `GetLeader`, ...), under
// `leaderboardButtons`.

namespace zv {
class World;
class GameObject;
class BackendManager;
} // namespace zv

namespace zv::scenes {

struct GameSettings;

/// What a scene binds of its online windows.
struct OnlineWindows {
    BackendManager* manager = nullptr;        ///< on the object "BackendManager"
    GameObject* nameWindow = nullptr;         ///< "NameWindow": asks for a display name
    GameObject* accountWindow = nullptr;      ///< "AccountWindow": e-mail, password, register, log in, reset
    GameObject* leaderboardWindow = nullptr;  ///< "LeaderboardWindow": the top ten
    GameObject* leaderboardButtons = nullptr; ///< the strip at the bottom of the leaderboard window
    GameObject* networkErrorPanel = nullptr;  ///< "NetworkErrorPanel": shown while the probe failed
};

/// A backend manager configured from `settings` (title identifiers, probe address) and all its
/// windows under `parent` (the scene's canvas), every window hidden.
OnlineWindows addOnlineWindows(World& world, GameObject& parent, const GameSettings& settings);

/// The display-name window, filling the manager's `nameWindow` and `nameInput`.
GameObject& addNameWindow(World& world, GameObject& parent, BackendManager& manager);
/// The account window, filling `messageText`, `emailInput` and `passwordInput`.
GameObject& addAccountWindow(World& world, GameObject& parent, BackendManager& manager);
/// The leaderboard window with the rows' container and the ten rank templates, filling
/// `leaderboardWindow`, `topPosParent` and the templates.
GameObject& addLeaderboardWindow(World& world, GameObject& parent, BackendManager& manager);
/// The notice shown when the probe fails, filling `networkErrorPanel`.
GameObject& addNetworkErrorPanel(World& world, GameObject& parent, BackendManager& manager);

} // namespace zv::scenes
