// Every picture and sound the game names exists, looks like something and sounds like something.
#include "tests/app/window/window_fixture.h"

#include "app/window/art_bank.h"
#include "app/window/art_names.h"
#include "app/window/mixer_audio.h"
#include "app/window/sound_synth.h"

#include <SDL_mixer.h>

#include <cmath>
#include <set>
#include <string>

using namespace zv;
using namespace zv::app;
using namespace zv::testing;

namespace {

// The share of a picture's pixels that are not transparent.
float coverage(const ArtImage& img) {
    // Alpha is every fourth byte, starting at index 3. Values up to 40 out of 255 count as
    // transparent, so a faint haze does not make a picture look filled.
    size_t opaque = 0;
    for (size_t i = 3; i < img.rgba.size(); i += 4) opaque += img.rgba[i] > 40;
    return float(opaque) / float(img.width * img.height);
}

// Sprite and texture names in use by a scene's objects at this moment.
void collectNames(World& w, std::set<std::string>& sprites, std::set<std::string>& clips) {
    // Adds to both sets without clearing them, so repeated calls gather names over time. Sprite
    // and mesh renderers may add an empty name, which the caller has to remove.
    for (GameObject* o : w.sceneObjects()) {
        if (auto* s = o->get<SpriteRenderer>()) sprites.insert(s->sprite.name);
        if (auto* m = o->get<MeshRenderer>()) sprites.insert(m->material.texture);
        if (auto* i = o->get<Image>(); i && !i->sprite.empty()) sprites.insert(i->sprite.name);
        if (auto* b = o->get<Button>(); b && !b->icon.empty()) sprites.insert(b->icon.name);
        if (auto* a = o->get<AudioSource>()) clips.insert(a->clip);
    }
}

} // namespace

TEST(Art, EveryNameTheGameUsesHasItsOwnPicture) {
    startSdl();
    std::set<std::string> names = namedArt(), clips;
    Harness h{scenes::registerAll, "Level"};
    // Forty looks half a second apart cover 20 seconds of play, catching objects that are not
    // there at the start. One that appears and vanishes between two looks is missed, which is why
    // the set begins with namedArt.
    for (int i = 0; i < 40; ++i) {
        h.stepSeconds(0.5);
        collectNames(h.world(), names, clips);
    }
    // An empty name stands for no picture at all, so it must not be looked up.
    names.erase("");
    for (const std::string& n : names) {
        EXPECT_TRUE(artKnows(n)) << n << " falls back to the generic shape";
        const ArtImage& img = artImage(n);
        EXPECT_GT(coverage(img), 0.03f) << n << " is next to empty";
    }
    // The backgrounds fill their whole texture; the skins and maps differ from each other.
    for (int i = 0; i < artMapCount; ++i) EXPECT_EQ(coverage(artImage("map_" + std::to_string(i))), 1.0f);
    // Starts at 1 because number 0 is the one the others are compared with.
    for (int i = 1; i < artSkinCount; ++i)
        EXPECT_NE(artImage("player_skin_" + std::to_string(i)).rgba, artImage("player_skin_0").rgba) << i;
    for (int i = 1; i < artMapCount; ++i)
        EXPECT_NE(artImage("map_" + std::to_string(i)).rgba, artImage("map_0").rgba) << i;
    // Explosions are animated: their frames differ.
    ASSERT_GT(artFrames("explosion"), 3);
    // Frames count from 0, so index 3 needs the four or more asserted above.
    EXPECT_NE(artImage("explosion", 0).rgba, artImage("explosion", 3).rgba);
}

TEST(Art, AnUnknownNameGetsAVisibleGenericShape) {
    EXPECT_FALSE(artKnows("no_such_sprite"));
    EXPECT_GT(coverage(artImage("no_such_sprite")), 0.5f);
    // Has the prefix of a real skin but no number after it, so a match on the prefix alone would
    // not do.
    EXPECT_FALSE(artKnows("player_skin_x"));
    EXPECT_GT(coverage(artImage("player_skin_x")), 0.5f);
}

TEST(Art, MapTexturesTileWithoutASeam) {
    for (int m = 0; m < artMapCount; ++m) {
        const ArtImage& img = artImage("map_" + std::to_string(m));
        // Rows are stored one after another, four bytes to a pixel; the pointer gives the channels
        // of one pixel, and the loop below reads the three colours without alpha.
        auto px = [&](int x, int y) { return &img.rgba[size_t(y * img.width + x) * 4]; };
        // the last row runs on into the first as smoothly as neighbouring rows do inside the picture
        double across = 0, inside = 0;
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < 3; ++c) {
                across += std::abs(px(x, img.height - 1)[c] - px(x, 0)[c]);
                inside += std::abs(px(x, img.height / 2)[c] - px(x, img.height / 2 + 1)[c]);
            }
        // The seam may differ 2.5 times as much as two middle rows do. The added 2000 keeps a
        // picture with nearly equal middle rows from failing over tiny differences: an inside sum
        // of 1000 allows up to 4500.
        EXPECT_LT(across, inside * 2.5 + 2000) << "map_" << m;
    }
}

TEST(Sound, EveryClipTheLevelPlaysIsSynthesised) {
    startSdl();
    std::set<std::string> sprites, clips;
    Harness h{scenes::registerAll, "Level"};
    collectNames(h.world(), sprites, clips);
    ASSERT_GE(clips.size(), 10u);
    // These three are checked whether or not a source in the level holds them; the set drops
    // duplicates.
    for (const char* extra : {"music_menu", "jingle", "click"}) clips.insert(extra);
    for (const std::string& c : clips) {
        EXPECT_TRUE(soundKnows(c)) << c;
        std::vector<float> pcm = synthesize(c, 22050);
        double energy = 0;
        float peak = 0;
        for (float s : pcm) {
            energy += double(s) * double(s);
            peak = std::max(peak, std::abs(s));
        }
        // 22050 / 50 is 441 samples, a fiftieth of a second.
        EXPECT_GT(pcm.size(), 22050u / 50) << c << " lasts a moment at least";
        // This is the mean of the squared samples, so 1e-4 corresponds to an effective level of
        // 0.01 of full scale.
        EXPECT_GT(energy / double(pcm.size()), 1e-4) << c << " is audible";
        EXPECT_LE(peak, 1.0f) << c << " does not clip";
    }
    // At least eight seconds: 22050 * 8 is 176400 samples.
    EXPECT_GT(synthesize("music_level", 22050).size(), size_t(22050 * 8)) << "a loop of some length";
}

TEST(Sound, TheMixerPlaysPausesResumesAndFollowsTheListenerVolume) {
    startSdl();
    auto mixer = MixerAudio::open();
    if (!mixer) GTEST_SKIP() << "no audio device, not even the dummy one: " << SDL_GetError();
    Harness h{[](World& w) {
        auto& music = w.create("Music").add<AudioSource>();
        music.clip = "music_level";
        music.loop = true;
        w.create("Coin").add<AudioSource>().clip = "coin";
    }};
    // Has to come before the first play, so that the sources start on this mixer and sounding can
    // find them.
    h.world().setAudio(mixer);
    auto& music = *h.find("Music")->get<AudioSource>();
    auto& coin = *h.find("Coin")->get<AudioSource>();
    music.play();
    coin.play();
    EXPECT_TRUE(mixer->sounding(music));
    EXPECT_TRUE(mixer->sounding(coin));
    music.pause();
    EXPECT_FALSE(mixer->sounding(music));
    EXPECT_TRUE(mixer->sounding(coin)) << "pausing one source leaves the others";
    music.unPause();
    EXPECT_TRUE(mixer->sounding(music));
    h.world().setListenerVolume(0.5f);
    // Passing -1 reads the master volume without changing it; half of full volume is expected for
    // a listener volume of 0.5.
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME / 2);
    music.stop();
    EXPECT_FALSE(mixer->sounding(music));
    // Takes the mixer out of the world before the harness is torn down.
    h.world().setAudio(std::make_shared<SilentAudio>());
}
