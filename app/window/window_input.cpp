#include "app/window/window_input.h"

#include "platform/log.h"
#include "platform/world.h"

namespace zv::app {

void WindowInput::beginFrame(World& world, const ScreenLayout& windowLayout) {
    // The bindings follow the store: read again when a scene's settings page saved, or when the
    // world has another store (a replay's).
    if (settingsRevision_ != PlayerSettings::revision || settingsStore_ != &world.prefs()) {
        settingsRevision_ = PlayerSettings::revision;
        settingsStore_ = &world.prefs();
        std::string problems;
        const PlayerSettings settings = PlayerSettings::load(world.prefs(), problems);
        if (!problems.empty()) world.log().error("Settings: " + problems);
        touches_.setBindings(settings);
        widgets_.setBindings(settings);
    }
    widgets_.setScreen(windowLayout);
    touches_.setScreen(windowLayout, world.device().screenSize());
    widgets_.refresh(world);
    touches_.setKeysSteer(widgets_.keysSteer(world));
}

void WindowInput::handle(const SDL_Event& e, World& world) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        touches_.cancel();
        widgets_.focusLost(world);
        return;
    }
    if (!widgets_.handle(e, world)) touches_.handle(e);
}

} // namespace zv::app
