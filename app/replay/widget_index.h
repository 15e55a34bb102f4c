#pragma once
// How a recording names a widget: its place among the world's objects that carry a widget of
// that kind, in creation order. A replayed run makes its objects in the same order, so the place
// finds the same widget, whatever its name and however many share it.

#include "platform/world.h"

#include <cstdint>

namespace zv::replay {

/// The place of `object` among the objects carrying a `T`.
template <class T> uint32_t widgetIndex(const World& world, const GameObject& object) {
    uint32_t index = 0;
    for (const GameObject* o : world.objects()) {
        if (o == &object) return index;
        if (o->get<T>()) ++index;
    }
    return index;
}

/// The `T` at `index`, or nullptr when there are fewer.
template <class T> T* widgetAt(const World& world, uint32_t index) {
    for (const GameObject* o : world.objects())
        if (T* w = o->get<T>())
            if (index-- == 0) return w;
    return nullptr;
}

} // namespace zv::replay
