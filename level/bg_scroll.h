#pragma once
// The level's background: a repeating texture whose offset moves up while the run goes on. It
// wears the map selected when the level started and keeps it for the whole run.

#include "platform/component.h"
#include "platform/render.h"

namespace zv {

class MapsSkinManager;

class BGScroll final : public ComponentOf<BGScroll> {
public:
    float scrollSpeed = 0.03f; ///< texture heights per game second
    Ref<MeshRenderer> mr;      ///< the renderer whose material scrolls; the one on this object when empty
    Ref<SpriteRenderer> sr;    ///< kept for the scene; not read
    float yScroll = 0;         ///< kept for the scene; not read
    const MapsSkinManager* mapsSkinManager = nullptr; ///< the map catalogue; none keeps the scene's material

    /// Puts on the selected map's material.
    void start() override;
    /// Stands still while the run is over.
    void update() override;
    /// Moves the texture offset up by `scrollSpeed` times the frame time.
    void Scroll();
    void fields(FieldVisitor& v) override {
        v("scrollSpeed", scrollSpeed)("mr", mr)("sr", sr)("yScroll", yScroll);
    }
};

} // namespace zv
