#pragma once
// Draws a world with an SDL renderer: the scene's meshes, sprites and particles by sorting order,
// then the widgets on the portrait canvas, letterboxed into the renderer's output. Works the same
// on a window's renderer and on SDL's software renderer into a picture.

#include "app/window/screen_layout.h"
#include "app/window/text_cache.h"
#include "app/window/widget_tree.h"
#include "platform/handle.h"
#include "platform/render.h"

#include <SDL.h>

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace zv::app {

class SdlRenderer : public Renderer {
public:
    /// Draws with `renderer`, which must outlive this object.
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void render(const World& world) override;
    /// Reads from the frame last drawn: (x, y, w, h) in game-screen pixels of the device size
    /// the world reports, scaled from the output as needed; false for a rectangle off that screen.
    bool readPixels(int x, int y, int w, int h, RgbImage& into) override;

    /// The widget that has the keyboard focus (drawn with an outline); an empty id for none.
    void setFocus(Id widget) { focus_ = widget; }
    /// A line drawn over the top of the game screen, above everything (a replay's state); "" for
    /// none.
    void setBanner(std::string text) { banner_ = std::move(text); }
    /// Three buttons drawn along the bottom of the game screen, above everything, each a third of
    /// its width and `ReplayControls::kButtonsHeight` canvas units high (a replay's, to tap); none
    /// when all three are empty.
    void setBottomButtons(std::string left, std::string middle, std::string right) {
        bottomButtons_[0] = std::move(left);
        bottomButtons_[1] = std::move(middle);
        bottomButtons_[2] = std::move(right);
    }
    /// Where the game screen was in the output in the last frame.
    const ScreenLayout& layout() const { return layout_; }
    /// The widgets as laid out in the last frame, in drawing order.
    const std::vector<PlacedWidget>& widgets() const { return widgets_; }
    /// How many sprites, meshes and text labels the last frame drew.
    struct Stats {
        int sprites = 0, meshes = 0, texts = 0, particles = 0;
    };
    const Stats& stats() const { return stats_; }

protected:
    /// Reads raw RGB from the output rectangle (output pixels); the software renderer overrides it.
    virtual bool readOutput(const SDL_Rect& r, RgbImage& into);
    SDL_Renderer* sdl() const { return renderer_; }

private:
    struct Drawable {
        int order;
        float z;
        size_t sequence;
        const void* component;
        int kind; ///< 0 sprite, 1 mesh, 2 particles
    };
    struct Particle {
        Vec2 position, velocity;
        float age, life;
    };
    struct Emitter {
        std::vector<Particle> particles;
        float carry = 0;
        uint64_t lastFrame = 0;
        uint64_t worldFrame = 0; ///< the world frame the particles were last moved in
    };

    /// One picture's frame count and its textures, one per frame, each made when first drawn.
    struct Art {
        struct Frame {
            SDL_Texture* texture = nullptr;
            bool made = false;
        };
        int frames = 1;
        std::vector<Frame> textures;
    };
    /// The entry for `name`, looked up in the art table only the first time.
    Art& art(const std::string& name);
    SDL_Texture* texture(Art& art, const std::string& name, int frame);
    SDL_Texture* texture(const std::string& name) { return texture(art(name), name, 0); }
    /// On the software renderer: the picture already scaled, mirrored and turned to how it shows,
    /// so that drawing it is a plain copy (scaling and turning while drawing cost much more there).
    struct Fitted {
        std::string name;
        SDL_Texture* texture = nullptr;
        bool opaque = false; ///< every pixel fully covered: copied without blending
    };
    const Fitted* fitted(const std::string& name, int frame, int w, int h, int flip, int quarterTurns);
    void drawSprite(const World& world, const SpriteRenderer& s);
    void drawMesh(const World& world, const MeshRenderer& m);
    void drawTiled(const Material& material, SDL_FRect rect, Color tint);
    void drawParticles(const World& world, const ParticleSystem& p);
    void drawWidget(const PlacedWidget& placed);
    void drawText(const Text& text, SDL_FRect rect);
    void drawString(const std::string& s, float canvasFontSize, bool bold, Color c, SDL_FRect rect,
                    TextAlign align, bool wrap);
    void fillRounded(SDL_FRect r, float radius, Color c, float bottomShade = 1);
    void outlineRounded(SDL_FRect r, float radius, float thickness, Color c);
    SDL_FRect toPixels(const Rect& canvasRect) const;
    float animationAge(const SpriteRenderer& s, double now);
    /// The picture drawn for sprite `name`: its high-contrast version while that palette is on.
    const std::string& pictureName(const std::string& name);
    bool highContrast_ = false; ///< the stored setting, read each frame
    std::string banner_;
    std::string bottomButtons_[3];
    std::unordered_map<std::string, std::string> contrastNames_;

    SDL_Renderer* renderer_;
    TextCache text_;
    ScreenLayout layout_;
    Vec2 deviceScreen_{360, 640};
    std::map<std::string, Art, std::less<>> art_;
    std::unordered_map<uint64_t, Fitted> fitted_;
    bool software_ = false;
    SDL_Texture* dot_ = nullptr;
    std::vector<Drawable> drawables_;
    std::vector<PlacedWidget> widgets_;
    /// A rounded rectangle (filled, or an outline `thickness` wide) painted once, anti-aliased.
    SDL_Texture* shape(int w, int h, float radius, float thickness, Color c, float bottomShade);
    using ShapeKey = std::tuple<int, int, int, int, uint32_t, int>;
    std::map<ShapeKey, SDL_Texture*> shapes_;
    std::unordered_map<uint64_t, Emitter> emitters_;
    struct Animation {
        double start = 0;
        uint64_t lastFrame = 0;
    };
    std::unordered_map<uint64_t, Animation> animations_;
    uint64_t frame_ = 0;
    double lastTime_ = 0;
    uint32_t particleSeed_ = 1;
    Id focus_;
    Stats stats_;
};

} // namespace zv::app
