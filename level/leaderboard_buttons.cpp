// The level's leaderboard buttons: each hands over to the newest backend manager.
#include "level/game_manager.h"

#include "online/backend_manager.h"

namespace zv {

void GameManager::UpdateScoreBackend() { BackendManager::instance->SendLeaderboard(score); }

void GameManager::LeaderButton() { BackendManager::instance->LeaderboardButton(); }

void GameManager::GetLeader() { BackendManager::instance->GetLeaderboard(); }

} // namespace zv
