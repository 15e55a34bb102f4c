// The two catalogues: their contents, the keys they build, selection and unlock rules.
#include "app/window/art_bank.h"
#include "progress/catalogues.h"
#include "progress/maps_skin_manager.h"
#include "progress/skin_manager.h"
#include "services/prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zv;

namespace {
/// An in-memory store (no file).
std::unique_ptr<Preferences> store() { return std::make_unique<FilePreferences>(); }
} // namespace

TEST(Catalogues, HoldEveryLookTheArtDrawsWithItemZeroFreeAndPricesIntoTheMillions) {
    const SkinManager& skins = catalogues::planeSkins();
    const MapsSkinManager& maps = catalogues::maps();
    // The sizes are asserted, not just expected: a mismatch ends the test before item 0 is read.
    ASSERT_EQ(skins.skins.size(), size_t(app::artSkinCount));
    ASSERT_EQ(maps.mapsSkins.size(), size_t(app::artMapCount));
    EXPECT_EQ(skins.skins[0].cost, 0);
    EXPECT_EQ(maps.mapsSkins[0].cost, 0);
    for (const Skin& s : skins.skins) EXPECT_TRUE(app::artKnows(s.sprite.name)) << s.sprite.name;
    for (const MapsSkin& m : maps.mapsSkins)
        EXPECT_TRUE(app::artKnows(m.material.texture)) << m.material.texture;

    // Plain, thousands and millions all show up in the shop's labels.
    auto spans = [](auto costs) {
        // Each cost falls into exactly one band: 999 is plain, 1000 is thousands, 1000000 is
        // millions. One hit per band is enough, and the free item 0 already counts as plain.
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
    // Equal neighbouring prices still pass. The order is checked for the planes alone; the maps
    // may be listed in another order.
    EXPECT_TRUE(std::is_sorted(skinCosts.begin(), skinCosts.end()));
}

TEST(Catalogues, AFreshInstallSelectsItemZeroWhichIsStillLocked) {
    auto s = store();
    // An absent selection key reads as 0, which is a valid index, while an absent unlock flag also
    // reads as 0 and means locked. The pointers are compared, so both calls must hand out the same
    // catalogue object.
    EXPECT_EQ(catalogues::planeSkins().GetSelectedSkin(*s), &catalogues::planeSkins().skins[0]);
    EXPECT_EQ(catalogues::maps().GetSelectedSkin(*s), &catalogues::maps().mapsSkins[0]);
    EXPECT_FALSE(catalogues::planeSkins().IsUnlocked(*s, 0));
    EXPECT_FALSE(catalogues::maps().IsUnlocked(*s, 0));
}

TEST(Catalogues, UnlockingNeverSelectsAndOnlyAFlagOfOneCounts) {
    auto s = store();
    const SkinManager& skins = catalogues::planeSkins();
    skins.Unlock(*s, 2);
    EXPECT_EQ(s->getInt("Skin_2"), 1);
    EXPECT_TRUE(skins.IsUnlocked(*s, 2));
    EXPECT_EQ(s->getInt("SelectedSkin"), 0);
    // These values rule out looser checks: 2 would pass a test for nonzero or positive, and -1 a
    // test for nonzero.
    for (int stored : {2, -1, 0}) {
        s->setInt("Skin_1", stored);
        EXPECT_FALSE(skins.IsUnlocked(*s, 1)) << "flag " << stored;
    }
    s->setInt("MapsSkin_12", 1);
    EXPECT_TRUE(catalogues::maps().IsUnlocked(*s, 12)) << "keys are the prefix and the plain index";
}

TEST(Catalogues, ASelectionOutsideTheCatalogueYieldsNone) {
    auto s = store();
    const SkinManager& skins = catalogues::planeSkins();
    const int n = int(skins.skins.size());
    struct Case {
        int stored;
        const Skin* expected;
    };
    // The cases sit on both edges: n is one past the end and n - 1 is the last item. SelectSkin
    // stores even a bad index, and the lookup turns it into null, so callers must handle null. The
    // valid 3 comes last to show that a bad selection does not stick.
    for (auto [stored, expected] :
         {Case{n, nullptr}, {n - 1, &skins.skins.back()}, {-1, nullptr}, {3, &skins.skins[3]}}) {
        skins.SelectSkin(*s, stored);
        EXPECT_EQ(skins.GetSelectedSkin(*s), expected) << "stored " << stored;
    }
    catalogues::maps().SelectSkin(*s, int(catalogues::maps().mapsSkins.size()));
    EXPECT_EQ(catalogues::maps().GetSelectedSkin(*s), nullptr);
}

TEST(Catalogues, NeverShareAKey) {
    auto s = store();
    // Both catalogues work on this one store, and "MapsSkin_1" ends in "Skin_1", so the prefixes
    // alone keep them apart.
    catalogues::maps().SelectSkin(*s, 3);
    catalogues::maps().Unlock(*s, 1);
    EXPECT_EQ(s->getInt("SelectedMapsSkin"), 3);
    EXPECT_EQ(s->getInt("SelectedSkin"), 0) << "the plane selection is left alone";
    EXPECT_FALSE(catalogues::planeSkins().IsUnlocked(*s, 1));
    // getInt gives 0 for a missing key as well as for a stored 0, so hasKey is what proves that
    // nothing was written, not even by the reads above.
    EXPECT_FALSE(s->hasKey("SelectedSkin"));
}
