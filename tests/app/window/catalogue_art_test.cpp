// The catalogues against the painters: every look they sell has art of its own.
#include "app/window/art_bank.h"
#include "progress/catalogue.h"
#include "progress/catalogues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zv;

// Checks the two catalogues against what the art can draw. The sizes are compared first, and a
// failed ASSERT there ends the test, so the name and price checks run only on catalogues of the
// expected length. The prices are then copied into plain lists to be judged for spread and, for
// the plane skins, order.
TEST(Catalogues, HoldEveryLookTheArtDrawsWithItemZeroFreeAndPricesIntoTheMillions) {
    const SkinManager& skins = catalogues::planeSkins();
    const MapsSkinManager& maps = catalogues::maps();
    ASSERT_EQ(skins.skins.size(), size_t(app::artSkinCount));
    ASSERT_EQ(maps.mapsSkins.size(), size_t(app::artMapCount));
    EXPECT_EQ(skins.skins[0].cost, 0);
    EXPECT_EQ(maps.mapsSkins[0].cost, 0);
    for (const Skin& s : skins.skins) EXPECT_TRUE(app::artKnows(s.sprite.name)) << s.sprite.name;
    for (const MapsSkin& m : maps.mapsSkins)
        EXPECT_TRUE(app::artKnows(m.material.texture)) << m.material.texture;

    // Plain, thousands and millions all show up in the shop's labels.
    auto spans = [](auto costs) {
        // 999 counts as plain, 1000 to 999999 as thousands, 1000000 and up as millions; one price
        // of each kind is enough.
        bool plain = false, thousands = false, millions = false;
        for (int c : costs) {
            plain |= c < 1000;
            thousands |= c >= 1000 && c < 1000000;
            millions |= c >= 1000000;
        }
        return plain && thousands && millions;
    };
    std::vector<int> skinCosts, mapCosts;
    for (const Skin& s : skins.skins) skinCosts.push_back(s.cost);
    for (const MapsSkin& m : maps.mapsSkins) mapCosts.push_back(m.cost);
    EXPECT_TRUE(spans(skinCosts));
    EXPECT_TRUE(spans(mapCosts));
    // Equal neighbours pass; the map prices may come in any order.
    EXPECT_TRUE(std::is_sorted(skinCosts.begin(), skinCosts.end()));
}
