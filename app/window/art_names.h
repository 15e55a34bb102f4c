#pragma once
// Every picture name the game asks the painters for: the art tests check each one, and the contact
// sheet tool draws them all.
#include "app/window/art_bank.h"

#include <set>
#include <string>

namespace zv::app {

/// The names the scenes list for the front end, and the catalogues' numbered families.
inline std::set<std::string> namedArt() {
    std::set<std::string> names = {"player_plane",
                                   "bullet_fire",
                                   "bullet_arrow",
                                   "bullet_diamond",
                                   "bullet_beginner",
                                   "bullet_fighter",
                                   "bullet_heli",
                                   "bullet_c130",
                                   "bullet_ring",
                                   "coin",
                                   "heart",
                                   "pickup_live",
                                   "pickup_bullet_fire",
                                   "pickup_bullet_arrow",
                                   "pickup_bullet_diamond",
                                   "icon_pause",
                                   "background_level",
                                   "enemy_beginner",
                                   "enemy_fighter",
                                   "enemy_helicopter",
                                   "helicopter_rotor",
                                   "enemy_c130",
                                   "explosion",
                                   "bullet_enemy_helicopter"};
    for (int i = 2; i <= 7; ++i) names.insert("pickup_fire0" + std::to_string(i));
    for (const char* icon :
         {"icon_back", "icon_close", "icon_settings", "icon_leaderboard", "icon_share", "icon_shop",
          "icon_lock", "icon_volume", "icon_star", "icon_play", "icon_home", "icon_restart", "gem"})
        names.insert(icon);
    for (int i = 0; i < artSkinCount; ++i) names.insert("player_skin_" + std::to_string(i));
    for (int i = 0; i < artMapCount; ++i) names.insert("map_" + std::to_string(i));
    return names;
}

} // namespace zv::app
