// The level's leaderboard buttons. Until the game backend is wired in they only open the panel;
// the score is not sent anywhere yet.
#include "level/game_manager.h"

#include "platform/audio.h"
#include "platform/object.h"

namespace zv {

void GameManager::UpdateScoreBackend() {}

void GameManager::LeaderButton() {
    clickSound->play();
    show(leaderboardPanel, true);
}

void GameManager::GetLeader() { show(leaderboardPanel, true); }

} // namespace zv
