/*
 * Looks up a stored place in the bindable lists and lets SDL turn the name found there into its
 * code; the other two functions go from code to name.
 */
#include "app/window/key_bindings.h"

#include "progress/player_settings.h"

#include <string>

namespace zv::app {

SDL_Keycode boundKey(int key) {
    if (key < 0 || size_t(key) >= bindableKeys().size()) return SDLK_UNKNOWN;
    return SDL_GetKeyFromName(std::string(bindableKeys()[size_t(key)]).c_str());
}

int boundPadButton(int button) {
    if (button < 0 || size_t(button) >= bindablePadButtons().size()) return -1;
    const SDL_GameControllerButton b =
        SDL_GameControllerGetButtonFromString(std::string(bindablePadButtons()[size_t(button)].name).c_str());
    return b == SDL_CONTROLLER_BUTTON_INVALID ? -1 : int(b);
}

std::string_view keyName(SDL_Keycode key) {
    // SDL may reuse this buffer on its next call, so copy the returned view if it has to last.
    const char* name = SDL_GetKeyName(key);
    return name ? std::string_view(name) : std::string_view();
}

std::string_view padButtonName(Uint8 button) {
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    return name ? std::string_view(name) : std::string_view();
}

} // namespace zv::app
