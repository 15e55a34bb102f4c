// The two catalogues: their contents, the keys they build, selection and unlock rules.
#include "progress/catalogue.h"
#include "progress/catalogues.h"
#include "services/prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zv;

namespace {
/// An in-memory store (no file).
std::unique_ptr<Preferences> store() { return std::make_unique<FilePreferences>(); }
} // namespace

TEST(Catalogues, AFreshInstallSelectsItemZeroWhichIsStillLocked) {
    auto s = store();
    // A missing key reads as 0, which is a valid index. Selection does not look at the unlock
    // flag, so a locked item can be the selected one.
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
    // The flag is compared with exactly 1, not tested for being non-zero. The 0 also shows that an
    // item can be locked again by its flag.
    for (int stored : {2, -1, 0}) {
        s->setInt("Skin_1", stored);
        EXPECT_FALSE(skins.IsUnlocked(*s, 1)) << "flag " << stored;
    }
    // The key is written by hand to pin its format: no padding, and no clash between item 12 and
    // item 1.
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
    // The valid range is 0 to n - 1. SelectSkin stores whatever it is given, so the range check
    // falls to the reader, which answers null for n and -1.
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
    catalogues::maps().SelectSkin(*s, 3);
    catalogues::maps().Unlock(*s, 1);
    EXPECT_EQ(s->getInt("SelectedMapsSkin"), 3);
    EXPECT_EQ(s->getInt("SelectedSkin"), 0) << "the plane selection is left alone";
    EXPECT_FALSE(catalogues::planeSkins().IsUnlocked(*s, 1));
    // getInt also gives 0 for a missing key, so only hasKey proves that the map calls wrote
    // nothing under the plane's key.
    EXPECT_FALSE(s->hasKey("SelectedSkin"));
}
