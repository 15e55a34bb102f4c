// The menu's leaderboard button: the stored score goes to the newest backend manager.
#include "menus/main_menu_script.h"

#include "online/backend_manager.h"

namespace zv {

void MainMenuScript::UpdateScoreBackend() { BackendManager::instance->SendLeaderboard(score); }

} // namespace zv
