// Every shot stands out from every map. A shot reads when its fill or its rim differs enough in
// lightness from the map around it: the contrast ratio (L1 + 0.05) / (L2 + 0.05) of relative
// luminances, the measure used for graphics on screens, must be at least 3:1 against both the
// darker and the lighter parts of each map (its 10th and 90th percentile of luminance). Shots are
// measured as the phone draws them: the level's own bullet templates, at their size on its
// 2000-pixel-high screen, in both palettes; the high-contrast one must hold for all of them.
#include "app/window/art_bank.h"
#include "level/game_manager.h"
#include "platform/render.h"
#include "player/player.h"
#include "progress/tags.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace zv;
using namespace zv::app;

namespace {

struct Colour {
    float r = 0, g = 0, b = 0;
};

float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float luminance(Colour c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }
float contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }

Colour pixel(const ArtImage& img, size_t i) {
    return {float(img.rgba[i]) / 255, float(img.rgba[i + 1]) / 255, float(img.rgba[i + 2]) / 255};
}

/// The colours at the 10th and 90th percentile of a map's luminance.
std::vector<Colour> mapShades(const ArtImage& map) {
    std::vector<std::pair<float, Colour>> all;
    for (size_t i = 0; i + 3 < map.rgba.size(); i += 4) {
        const Colour c = pixel(map, i);
        all.push_back({luminance(c), c});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return {all[all.size() / 10].second, all[all.size() * 9 / 10].second};
}

/// The better of a shot's two contrasts with `ground`: its rim (the opaque pixels within two
/// pixels of its outline) and its fill (the opaque pixels inside that), each the mean colour of
/// the shot drawn over `ground`.
float shotContrast(const ArtImage& shot, Colour ground) {
    const int w = shot.width, h = shot.height;
    auto alpha = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h
                   ? 0.0f
                   : float(shot.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]) / 255;
    };
    Colour sum[2];
    int count[2] = {0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float a = alpha(x, y);
            if (a < 0.5f) continue;
            bool rim = false;
            for (int dy = -2; dy <= 2 && !rim; ++dy)
                for (int dx = -2; dx <= 2 && !rim; ++dx) rim = alpha(x + dx, y + dy) < 0.5f;
            const Colour c = pixel(shot, (size_t(y) * size_t(w) + size_t(x)) * 4);
            Colour& s = sum[rim ? 0 : 1];
            s.r += a * c.r + (1 - a) * ground.r;
            s.g += a * c.g + (1 - a) * ground.g;
            s.b += a * c.b + (1 - a) * ground.b;
            ++count[rim ? 0 : 1];
        }
    float best = 1;
    for (int part = 0; part < 2; ++part)
        if (count[part] > 0) {
            const float n = float(count[part]);
            best = std::max(best, contrast(luminance({sum[part].r / n, sum[part].g / n, sum[part].b / n}),
                                           luminance(ground)));
        }
    return best;
}

/// A shot of the level: its sprite, its size in world units, and whose it is.
struct Shot {
    std::string sprite;
    Vec2 size;
    bool operator<(const Shot& o) const {
        return sprite < o.sprite || (sprite == o.sprite && size.x < o.size.x);
    }
};

/// Every shot the level fires: the enemy bullet templates and the player's bullet in its three looks.
std::set<Shot> levelShots(Harness& h) {
    const std::set<std::string> enemyTags{tags::BeginnerEnemyBullet, tags::FighterEnemyBullet,
                                          tags::HelicopterEnemyBullet, tags::C130EnemyBullet};
    std::set<Shot> shots;
    for (const GameObject* o : h.world().objects()) {
        const SpriteRenderer* r = o->get<SpriteRenderer>();
        if (r && enemyTags.count(o->tag())) shots.insert({r->sprite.name, r->size});
    }
    const Player& player = *Player::Instance;
    const Vec2 size = player.fireBullets->get<SpriteRenderer>()->size;
    for (const Sprite* look : {&player.fire, &player.arrow, &player.diamond})
        shots.insert({look->name, size});
    return shots;
}

} // namespace

TEST(BulletContrast, EveryShotReadsOnEveryMapAtThreeToOneInTheHighContrastPalette) {
    Harness h(scenes::registerAll, "Level");
    h.step();
    const std::set<Shot> shots = levelShots(h);
    ASSERT_GE(shots.size(), 8u) << "the player's three looks and the enemies' rounds";
    const float pixelsPerUnit = 2000 / (2 * h.world().camera().halfHeight);

    std::string table = "shot (palette)           ";
    std::vector<std::vector<Colour>> maps;
    for (int m = 0; m < artMapCount; ++m) {
        maps.push_back(mapShades(artImage("map_" + std::to_string(m))));
        table += "  map_" + std::to_string(m);
    }
    table += "\n";
    std::vector<std::string> faults;
    for (const Shot& shot : shots)
        for (bool highContrast : {false, true}) {
            // The renderer's choice: the "hc_" picture where the art has one.
            const std::string name =
                highContrast && artKnows("hc_" + shot.sprite) ? "hc_" + shot.sprite : shot.sprite;
            const ArtImage drawn = fitArt(artImage(name), int(std::lround(shot.size.x * pixelsPerUnit)),
                                          int(std::lround(shot.size.y * pixelsPerUnit)), false, false, 0);
            char line[64];
            std::snprintf(line, sizeof line, "%-18s (%s)", shot.sprite.c_str(),
                          highContrast ? "high" : "usual");
            table += line;
            for (int m = 0; m < artMapCount; ++m) {
                float worst = 1e9f;
                for (Colour shade : maps[size_t(m)]) worst = std::min(worst, shotContrast(drawn, shade));
                std::snprintf(line, sizeof line, " %6.2f", double(worst));
                table += line;
                // The usual palette is measured beside it, for the table: it keeps the game's
                // own look (the player's shots in their glow, the enemies' in their colours).
                if (highContrast && worst < 3)
                    faults.push_back(name + " on map_" + std::to_string(m) + ": " + line);
            }
            table += "\n";
        }
    EXPECT_TRUE(faults.empty()) << faults.size() << " below 3:1\n" << table;
    RecordProperty("contrast", table);
}
