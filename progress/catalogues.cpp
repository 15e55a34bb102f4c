// The catalogue data. Prices climb from free to the millions so that the shop's labels show
// plain numbers, thousands and millions.
#include "progress/catalogues.h"

#include "platform/prefs.h"
#include "progress/catalogue.h"

#include <array>
#include <string>

namespace zv {

namespace catalogues {

const SkinManager& planeSkins() {
    static const SkinManager manager = [] {
        constexpr std::array costs{0,     250,   750,   1000,   2500,   5000,
                                   10000, 25000, 60000, 150000, 999999, 1000000};
        SkinManager m;
        for (size_t i = 0; i < costs.size(); ++i)
            m.skins.push_back(Skin{costs[i], Sprite{"player_skin_" + std::to_string(i)}});
        return m;
    }();
    return manager;
}

const MapsSkinManager& maps() {
    static const MapsSkinManager manager = [] {
        constexpr std::array costs{0, 500, 3000, 20000, 250000, 2500000};
        MapsSkinManager m;
        for (size_t i = 0; i < costs.size(); ++i) {
            const std::string name = "map_" + std::to_string(i);
            Material material;
            material.texture = name;
            m.mapsSkins.push_back(MapsSkin{costs[i], Sprite{name}, material});
        }
        return m;
    }();
    return manager;
}

} // namespace catalogues
} // namespace zv
