#pragma once
// The stored key and pad bindings (progress/player_settings.h) in the desktop input library's own
// codes, and back: the settings keep each key by the library's name for it.

#include <SDL.h>

#include <string_view>

namespace zv::app {

/// The key at place `key` of the bindable keys; SDLK_UNKNOWN for none.
SDL_Keycode boundKey(int key);
/// The pad button at place `button` of the bindable buttons; -1 for none.
int boundPadButton(int button);
/// The name the settings keep for `key` ("" when the library has none).
std::string_view keyName(SDL_Keycode key);
/// The name the settings keep for pad button `button`.
std::string_view padButtonName(Uint8 button);

} // namespace zv::app
