#pragma once
// What the renderer draws: sprite and mesh renderers in the world, widgets on the screen.
// The renderer itself is an interface so that headless runs can skip drawing entirely.

#include "platform/component.h"
#include "platform/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

class World;

/// An image by name; the front end's art bank draws it ("player_skin_0", "coin", "bullet_fire").
struct Sprite {
    std::string name;
    friend bool operator==(const Sprite&, const Sprite&) = default;
    bool empty() const { return name.empty(); }
};

/// A texture with a repeating offset: the scrolling background moves `mainTextureOffset`.
struct Material {
    std::string texture;
    Vec2 mainTextureOffset{0, 0};
    Vec2 tiling{1, 1};
    Color color{};
};

/// Draws a sprite at its object's position, rotation and scale.
class SpriteRenderer final : public ComponentOf<SpriteRenderer> {
public:
    Sprite sprite;
    Color color{};
    Vec2 size{1, 1};      ///< world units at scale 1
    int sortingOrder = 0; ///< higher draws later (on top)
    bool flipX = false;
    void fields(FieldVisitor& v) override {
        v("sprite", sprite)("color", color)("size", size)("sortingOrder", sortingOrder)("flipX", flipX);
    }
};

/// Draws a textured quad (a mesh with one material) at its object's transform.
class MeshRenderer final : public ComponentOf<MeshRenderer> {
public:
    Material material;
    Vec2 size{1, 1};
    int sortingOrder = -100;
    void fields(FieldVisitor& v) override {
        v("material", material)("size", size)("sortingOrder", sortingOrder);
    }
};

/// An effect that emits particles while playing (exhausts, sparks); purely visual.
class ParticleSystem final : public ComponentOf<ParticleSystem> {
public:
    Color color{1, 0.7f, 0.2f, 1};
    float rate = 30; ///< particles per second
    float lifetime = 0.5f;
    bool playing = true;
    void play() { playing = true; }
    void stop() { playing = false; }
    void fields(FieldVisitor& v) override {
        v("color", color)("rate", rate)("lifetime", lifetime)("playing", playing);
    }
};

/// A 24-bit RGB picture, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; ///< width * height * 3 bytes
    void resize(int w, int h) {
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h) * 3, 0);
    }
};

/// The camera: an orthographic view centred on `center`, `halfHeight` world units up and down.
struct Camera {
    Vec2 center{0, 0};
    float halfHeight = 5;
};

/// Draws the world once per frame, in the draw phase.
class Renderer {
public:
    virtual ~Renderer() = default;
    /// Draws the scene and the widgets as they stand now.
    virtual void render(const World& world) = 0;
    /// Reads back the last drawn frame from the rectangle (x, y, w, h), top-left origin.
    virtual bool readPixels(int x, int y, int w, int h, RgbImage& into) = 0;
};

} // namespace zv
