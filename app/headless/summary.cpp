#include "app/headless/summary.h"

#include "app/headless/json.h"
#include "level/game_manager.h"
#include "platform/world.h"
#include "player/player.h"

namespace zv::app {

namespace {

// An int goes out as an integer, anything else as a float; `std::get` throws if the store ever
// gains a third type.
void storeValue(JsonObject& out, const char* field, const Preferences& store, const std::string& key) {
    if (!store.hasKey(key)) {
        out.addNull(field);
        return;
    }
    const auto& value = store.values().at(key);
    if (const int32_t* i = std::get_if<int32_t>(&value))
        out.add(field, int64_t(*i));
    else
        out.add(field, std::get<float>(value));
}

} // namespace

std::string summaryLine(const World& world, int64_t frames, double wallSeconds, bool saved) {
    const Preferences& store = world.prefs();
    JsonObject out;
    out.add("frames", frames);
    out.add("gameSeconds", world.time().time);
    out.add("wallSeconds", wallSeconds);
    out.add("scene", world.sceneName());

    // The class-wide instances may belong to another world (tests run several in one process).
    const GameManager* manager = GameManager::Instance.get();
    if (manager && &manager->world() != &world) manager = nullptr;
    if (manager)
        out.add("score", manager->score).add("coins", manager->coins);
    else
        out.addNull("score").addNull("coins");
    storeValue(out, "storeCoins", store, "Coins");
    storeValue(out, "storeScore", store, "Score");

    const Player* player = Player::Instance.get();
    if (player && &player->world() != &world) player = nullptr;
    if (player) {
        Vec3 p = player->transform().position();
        out.add("lives", player->liveScoreValue).add("weaponLevel", player->weaponLevel());
        out.add("x", p.x).add("y", p.y);
    } else {
        out.addNull("lives").addNull("weaponLevel").addNull("x").addNull("y");
    }

    JsonObject clones;
    for (const auto& [name, count] : world.cloneCounts()) clones.add(name, count);
    out.add("clones", clones);
    out.add("saved", saved);
    return out.text();
}

} // namespace zv::app
