#include "app/window/sdl_renderer.h"

#include "app/window/art_bank.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/prefs_keys.h"

#include <algorithm>
#include <cmath>

namespace zv::app {
namespace {

// Each channel is clamped before it is scaled, so a value above 1 saturates instead of wrapping
// round in the byte: 1.2 gives 255, 0.5 gives 128.
SDL_Color toSdl(Color c) {
    auto b = [](float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return SDL_Color{b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Alpha is left alone, so a darker shade is not a more transparent one.
Color scaled(Color c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a}; }
Color times(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The modulation stays on the texture until it is set again. Cached textures are shared between
// users, so tint right before each copy.
void tint(SDL_Texture* t, Color c) {
    SDL_Color s = toSdl(c);
    SDL_SetTextureColorMod(t, s.r, s.g, s.b);
    SDL_SetTextureAlphaMod(t, s.a);
}

// Stays within 0 to 1 for negative input too: -0.25 gives 0.75, so an offset wraps the same way in
// both directions.
float fract(float v) { return v - std::floor(v); }

// The surface borrows `rgba` without copying it, and the texture gets its own copy of the pixels.
// The caller's buffer must last until this returns and may go afterwards.
SDL_Texture* makeTexture(SDL_Renderer* r, int w, int h, const uint8_t* rgba) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

} // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer), text_(renderer) {
    // A white dot for particles, coloured later by tint(). Alpha falls with the square of the
    // distance left to the rim: halfway out a is 0.5, so alpha is 0.25 * 255, about 64, which
    // gives a soft glow.
    std::vector<uint8_t> dot(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = (float(x) - 15.5f) / 16, dy = (float(y) - 15.5f) / 16;
            float a = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            uint8_t* p = &dot[size_t(y * 32 + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = Uint8(std::lround(a * a * 255));
        }
    dot_ = makeTexture(renderer_, 32, 32, dot.data());
    SDL_RendererInfo info{};
    // On the software renderer drawSprite and drawTiled resize pictures beforehand and copy them
    // pixel for pixel, instead of scaling on every draw.
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    drawables_.reserve(1024);
    widgets_.reserve(256);
}

// The textures belong to renderer_, which is not destroyed here: whoever owns it must keep it
// alive until this destructor has run.
SdlRenderer::~SdlRenderer() {
    for (auto& [name, a] : art_)
        for (const Art::Frame& f : a.textures)
            if (f.texture) SDL_DestroyTexture(f.texture);
    for (auto& [key, f] : fitted_)
        if (f.texture) SDL_DestroyTexture(f.texture);
    for (auto& [key, t] : shapes_)
        if (t) SDL_DestroyTexture(t);
    if (dot_) SDL_DestroyTexture(dot_);
}

// Makes empty frame slots only; texture() fills each one when that frame is first drawn. There is
// at least one slot, so the clamp in texture() has a valid range.
SdlRenderer::Art& SdlRenderer::art(const std::string& name) {
    auto it = art_.find(name);
    if (it == art_.end()) {
        int frames = std::max(1, artFrames(name));
        it = art_.emplace(name, Art{frames, std::vector<Art::Frame>(size_t(frames))}).first;
    }
    return it->second;
}

SDL_Texture* SdlRenderer::texture(Art& art, const std::string& name, int frame) {
    Art::Frame& f = art.textures[size_t(std::clamp(frame, 0, art.frames - 1))];
    // `made` is set even when no texture came out, so a picture that fails is tried once and not
    // again on each frame.
    if (!f.made) {
        const ArtImage& img = artImage(name, frame);
        f.texture = makeTexture(renderer_, img.width, img.height, img.rgba.data());
        f.made = true;
    }
    return f.texture;
}

// Returns a picture already resized, flipped and turned. The pointer holds only until a later call
// empties or refills the cache, so use it before asking for another.
const SdlRenderer::Fitted* SdlRenderer::fitted(const std::string& name, int frame, int w, int h, int flip,
                                               int quarterTurns) {
    // The size, flip, turn and frame are folded into the name's hash at different bit positions.
    // Two names can still meet on one key, which is why a hit also compares the stored name.
    uint64_t key = std::hash<std::string>{}(name)*1000003u ^ (uint64_t(frame) << 56) ^ (uint64_t(w) << 36) ^
                   (uint64_t(h) << 16) ^ (uint64_t(flip) << 4) ^ uint64_t(quarterTurns);
    auto it = fitted_.find(key);
    if (it != fitted_.end() && it->second.name == name) return &it->second;
    if (fitted_.size() > 512) { // sizes that keep changing (a growing sprite): start the cache over
        for (auto& [k, f] : fitted_)
            if (f.texture) SDL_DestroyTexture(f.texture);
        fitted_.clear();
    }
    ArtImage img = fitArt(artImage(name, frame), w, h, flip & SDL_FLIP_HORIZONTAL, flip & SDL_FLIP_VERTICAL,
                          quarterTurns);
    SDL_Texture* t = makeTexture(renderer_, img.width, img.height, img.rgba.data());
    // Looks at each fourth byte, the alpha, and stops at the first that is not 255. drawTiled uses
    // the result to switch blending off.
    bool opaque = true;
    for (size_t i = 3; i < img.rgba.size() && opaque; i += 4) opaque = img.rgba[i] == 255;
    Fitted& f = fitted_[key];
    // The slot is already filled when another name landed on the same key; its texture is freed
    // before the entry is overwritten.
    if (f.texture) SDL_DestroyTexture(f.texture);
    f = Fitted{name, t, opaque};
    return t ? &f : nullptr;
}

SDL_FRect SdlRenderer::toPixels(const Rect& r) const {
    // Canvas y grows upwards, so the top edge is y + height: a rectangle at y 100 with height 50
    // starts at canvas 150, which is its smallest pixel y.
    Vec2 topLeft = layout_.canvasToPixel(Vec2{r.x, r.y + r.height});
    float s = layout_.canvasScale();
    return SDL_FRect{topLeft.x, topLeft.y, r.width * s, r.height * s};
}

// ---------------------------------------------------------------- the frame

void SdlRenderer::render(const World& world) {
    ++frame_;
    stats_ = {};
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    layout_ = ScreenLayout::fit(ow, oh);
    deviceScreen_ = world.device().screenSize();
    static const std::string contrastKey{keys::HighContrast.name};
    highContrast_ = world.prefs().getInt(contrastKey, keys::HighContrast.fallback) != 0;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_Rect screen{layout_.x, layout_.y, layout_.width, layout_.height};
    if (layout_.width == ow && layout_.height == oh) { // no letterbox bars
        SDL_SetRenderDrawColor(renderer_, 14, 22, 40, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderSetClipRect(renderer_, &screen);
    } else {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderSetClipRect(renderer_, &screen);
        SDL_SetRenderDrawColor(renderer_, 14, 22, 40, 255);
        SDL_RenderFillRect(renderer_, &screen);
    }

    drawables_.clear();
    size_t sequence = 0;
    for (const GameObject* o : world.objects()) {
        if (!o->activeInHierarchy() || o->isBeingDestroyed()) continue;
        int spriteOrder = 0;
        for (const auto& c : o->components()) {
            if (auto* s = dynamic_cast<const SpriteRenderer*>(c.get())) {
                spriteOrder = s->sortingOrder;
                drawables_.push_back({s->sortingOrder, o->transform().position().z, sequence++, s, 0});
            } else if (auto* m = dynamic_cast<const MeshRenderer*>(c.get())) {
                drawables_.push_back({m->sortingOrder, o->transform().position().z, sequence++, m, 1});
            }
        }
        for (const auto& c : o->components())
            if (auto* p = dynamic_cast<const ParticleSystem*>(c.get()))
                drawables_.push_back({spriteOrder - 1, o->transform().position().z, sequence++, p, 2});
    }
    std::stable_sort(drawables_.begin(), drawables_.end(), [](const Drawable& a, const Drawable& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    for (const Drawable& d : drawables_) {
        if (d.kind == 0)
            drawSprite(world, *static_cast<const SpriteRenderer*>(d.component));
        else if (d.kind == 1)
            drawMesh(world, *static_cast<const MeshRenderer*>(d.component));
        else
            drawParticles(world, *static_cast<const ParticleSystem*>(d.component));
    }

    collectWidgets(world, widgets_);
    // What hangs under an aircraft (a gauge, a hint) belongs to the play field: the HUD and the
    // panels go over it.
    for (const PlacedWidget& w : widgets_)
        if (w.followsObject) drawWidget(w);
    for (const PlacedWidget& w : widgets_)
        if (!w.followsObject) drawWidget(w);
    if (!banner_.empty()) {
        const Rect strip{0, canvasSize.y - 34, canvasSize.x, 34};
        fillRounded(toPixels(strip), 0, Color{0, 0, 0, 0.72f});
        drawString(banner_, 15, true, Color{1, 0.82f, 0.25f, 1}, toPixels(strip), TextAlign::Center, true);
    }
    if (!bottomButtons_[0].empty() || !bottomButtons_[1].empty() || !bottomButtons_[2].empty()) {
        constexpr float height = 44;
        for (int i = 0; i < 3; ++i) {
            const Rect cell{canvasSize.x * float(i) / 3 + 3, 3, canvasSize.x / 3 - 6, height - 6};
            fillRounded(toPixels(cell), 6 * layout_.canvasScale(), Color{0, 0, 0, 0.72f});
            drawString(bottomButtons_[i], 15, true, Color{1, 0.82f, 0.25f, 1}, toPixels(cell), TextAlign::Center, true);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);

    if (frame_ % 120 == 0) {
        std::erase_if(emitters_, [this](const auto& e) { return e.second.lastFrame + 2 < frame_; });
        std::erase_if(animations_, [this](const auto& a) { return a.second.lastFrame + 2 < frame_; });
    }
    lastTime_ = world.time().time;
}

// ---------------------------------------------------------------- the scene

float SdlRenderer::animationAge(const SpriteRenderer& s, double now) {
    // Returns the seconds since the sprite came into view. A gap in drawing restarts it: last
    // drawn at frame 10 and next at 12, it begins again from 0. drawSprite leaves before this call
    // for sprites off the screen, so coming back on screen counts as a new start.
    Animation& a = animations_[s.id().packed()];
    if (a.lastFrame == 0 || a.lastFrame + 1 < frame_) a.start = now;
    a.lastFrame = frame_;
    return float(now - a.start);
}

// Swaps a bullet's picture for its high-contrast one if the art has it. The answer is stored
// either way, so artKnows is asked once per name.
const std::string& SdlRenderer::pictureName(const std::string& name) {
    if (!highContrast_ || !name.starts_with("bullet_")) return name;
    auto it = contrastNames_.find(name);
    if (it == contrastNames_.end()) {
        std::string contrast = "hc_" + name;
        it = contrastNames_.emplace(name, artKnows(contrast) ? contrast : name).first;
    }
    return it->second;
}

void SdlRenderer::drawSprite(const World& world, const SpriteRenderer& s) {
    if (s.sprite.empty() || s.color.a <= 0) return;
    const std::string& name = pictureName(s.sprite.name);
    const Transform& t = s.object().transform();
    Vec3 p = t.position(), scale = t.lossyScale();
    float ppu = layout_.pixelsPerUnit(world.camera());
    float w = s.size.x * std::abs(scale.x) * ppu, h = s.size.y * std::abs(scale.y) * ppu;
    Vec2 c = layout_.worldToPixel(Vec2{p.x, p.y}, world.camera());
    // A turned sprite reaches at most half its diagonal from the centre, about 0.71 of its longer
    // side. Using the whole longer side as margin skips far-off sprites without losing one that
    // still shows at the edge.
    float reach = std::max(w, h);
    if (c.x + reach < float(layout_.x) || c.x - reach > float(layout_.x + layout_.width) ||
        c.y + reach < float(layout_.y) || c.y - reach > float(layout_.y + layout_.height))
        return;
    Art& picture = art(name);
    int frame = 0;
    // The animation plays once and holds its last picture: with 5 frames, an age worth 7.3 frames
    // gives index 4.
    if (picture.frames > 1)
        frame = std::min(picture.frames - 1, int(animationAge(s, world.time().time) / artFrameSeconds));
    // World y points up and pixel y down, so a turn changes its sense on the way to the screen.
    float angle = -t.eulerAngles().z;
    int flip = SDL_FLIP_NONE;
    // A negative scale mirrors the sprite as flipX does, so the two together cancel out.
    if (s.flipX != (scale.x < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (scale.y < 0) flip |= SDL_FLIP_VERTICAL;
    float quarters = angle / 90;
    int iw = int(std::lround(w)), ih = int(std::lround(h));
    // Taken for turns within 0.001 of a whole quarter (0.09 degrees). Other angles, and sprites
    // over 1024 pixels, go through SDL's own scaling and rotation below.
    if (software_ && std::abs(quarters - std::round(quarters)) < 0.001f && iw > 0 && ih > 0 && iw <= 1024 &&
        ih <= 1024) {
        int q = int(std::lround(quarters));
        if (const Fitted* f = fitted(name, frame, iw, ih, flip, q)) {
            SDL_Texture* tex = f->texture;
            tint(tex, s.color);
            // An odd number of quarter turns swaps the sides: a 40 x 20 sprite covers 20 x 40. For
            // q = -1 the remainder is -1, which also counts as odd.
            int fw = q % 2 ? ih : iw, fh = q % 2 ? iw : ih;
            SDL_Rect dst{int(std::lround(c.x - float(fw) / 2)), int(std::lround(c.y - float(fh) / 2)), fw,
                         fh};
            SDL_RenderCopy(renderer_, tex, nullptr, &dst);
            ++stats_.sprites;
            return;
        }
    }
    SDL_Texture* tex = texture(picture, name, frame);
    if (!tex) return;
    tint(tex, s.color);
    SDL_FRect dst{c.x - w / 2, c.y - h / 2, w, h};
    // remainder() brings the angle to within half a turn of 0, so 360 or 720 degrees count as
    // unturned and take the plain copy.
    if (std::abs(std::remainder(angle, 360.0f)) < 0.01f && flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
    else
        SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, double(angle), nullptr, SDL_RendererFlip(flip));
    ++stats_.sprites;
}

// Position and scale alone decide the rectangle, centred on the object; its rotation is not
// applied.
void SdlRenderer::drawMesh(const World& world, const MeshRenderer& m) {
    const Transform& t = m.object().transform();
    Vec3 p = t.position(), scale = t.lossyScale();
    float ppu = layout_.pixelsPerUnit(world.camera());
    float w = m.size.x * std::abs(scale.x) * ppu, h = m.size.y * std::abs(scale.y) * ppu;
    Vec2 c = layout_.worldToPixel(Vec2{p.x, p.y}, world.camera());
    drawTiled(m.material, SDL_FRect{c.x - w / 2, c.y - h / 2, w, h}, m.material.color);
    ++stats_.meshes;
}

// A repeating texture across `rect`: `tiling` copies each way, moved by the offset in texture
// units. A growing y offset slides the picture down the screen, as flying forward over it does.
void SdlRenderer::drawTiled(const Material& material, SDL_FRect rect, Color colour) {
    if (material.texture.empty()) {
        fillRounded(rect, 0, colour);
        return;
    }
    SDL_Texture* tex = texture(material.texture);
    if (!tex || rect.w <= 0 || rect.h <= 0) return;
    tint(tex, colour);
    // Tiles keep the texture's own shape: `tiling.x` copies across and as many down as that shape
    // gives (times tiling.y / tiling.x), so a square texture never stretches over a tall mesh.
    float tilesX = material.tiling.x > 0 ? material.tiling.x : 1,
          tilesY = material.tiling.y > 0 ? material.tiling.y : 1;
    int texW = 1, texH = 1;
    SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH);
    // Example: a rectangle 400 wide with tiling 2 x 2 and a 64 x 128 texture gives tw = 200 and th
    // = 200 * 2 = 400. With tiling 2 x 4, th is 200.
    float tw = rect.w / tilesX, th = tw * float(texH) / float(std::max(texW, 1)) * tilesX / tilesY;
    SDL_Rect screen{layout_.x, layout_.y, layout_.width, layout_.height};
    SDL_Rect area{int(std::floor(rect.x)), int(std::floor(rect.y)), int(std::ceil(rect.w)),
                  int(std::ceil(rect.h))};
    SDL_Rect clip;
    // The clip is the part of the rectangle on the game screen, so tiles may start outside it and
    // are cut off at its edges. With no common part there is nothing to draw.
    if (!SDL_IntersectRect(&screen, &area, &clip)) return;
    SDL_RenderSetClipRect(renderer_, &clip);
    // Both starts lie at or before the rectangle's corner, so no gap opens while scrolling. With
    // tiles of 200 x 400 and offsets of 0.25, x begins 50 pixels to the left and y at 100 - 400,
    // 300 pixels above.
    float startX = rect.x - fract(material.mainTextureOffset.x) * tw;
    float startY = rect.y + fract(material.mainTextureOffset.y) * th - th;
    const int tileW = int(std::ceil(tw)) + 1, tileH = int(std::ceil(th)) + 1; // overlap: no seams
    const Fitted* exact = software_ && tileW <= 2048 && tileH <= 2048
                              ? fitted(material.texture, 0, tileW, tileH, 0, 0)
                              : nullptr;
    if (exact) {
        tint(exact->texture, colour);
        // An opaque tile at full alpha can be copied without blending. The mode is set on every
        // call because the cached texture keeps the last one, and the next colour may be
        // translucent.
        SDL_SetTextureBlendMode(exact->texture,
                                exact->opaque && colour.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
    // Positions add up as fractions and are rounded down per tile, so rounding errors do not pile
    // up. Steps of 10.4 pixels use tiles 12 high, which covers the uneven spacing.
    for (float y = startY; y < rect.y + rect.h; y += th)
        for (float x = startX; x < rect.x + rect.w; x += tw) {
            if (exact) {
                SDL_Rect dst{int(std::floor(x)), int(std::floor(y)), tileW, tileH};
                SDL_RenderCopy(renderer_, exact->texture, nullptr, &dst);
            } else {
                SDL_FRect dst{std::floor(x), std::floor(y), float(tileW), float(tileH)};
                SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
            }
        }
    // Back to the screen clip, which whatever is drawn next in this frame relies on.
    SDL_RenderSetClipRect(renderer_, &screen);
}

// Sparks and exhaust: particles live in world space, drift down and away and fade out.
void SdlRenderer::drawParticles(const World& world, const ParticleSystem& ps) {
    Emitter& e = emitters_[ps.id().packed()];
    // Drawing the same world frame twice (a screenshot) does not move the particles on.
    float dt = e.worldFrame == world.time().frameCount ? 0 : world.time().deltaTime;
    e.worldFrame = world.time().frameCount;
    // An emitter that was not drawn in the previous frame starts empty, so old particles do not
    // reappear where it used to be.
    if (e.lastFrame + 1 < frame_) e.particles.clear();
    e.lastFrame = frame_;
    Vec3 origin = ps.object().transform().position();
    auto rnd = [this] {
        // The lowest bits of this kind of generator repeat soonest, so the value is taken from
        // above the bottom eight.
        particleSeed_ = particleSeed_ * 1664525u + 1013904223u;
        return float(particleSeed_ >> 8) / float(1 << 24);
    };
    if (ps.playing && dt > 0) {
        // Carries fractions of a particle between frames: at a rate of 30 and 1/60 s per frame
        // each frame adds 0.5, so one particle appears every second frame.
        e.carry += ps.rate * dt;
        while (e.carry >= 1 && e.particles.size() < 256) {
            e.carry -= 1;
            e.particles.push_back(Particle{Vec2{origin.x + (rnd() - 0.5f) * 0.1f, origin.y},
                                           Vec2{(rnd() - 0.5f) * 1.2f, -0.6f - rnd() * 1.4f}, 0,
                                           ps.lifetime * (0.6f + rnd() * 0.4f)});
        }
        // With 256 particles alive, spawning stops while the carry still grows; the cap prevents a
        // burst once there is room again.
        e.carry = std::min(e.carry, 1.0f);
    }
    float ppu = layout_.pixelsPerUnit(world.camera());
    for (Particle& p : e.particles) {
        p.age += dt;
        p.position += p.velocity * dt;
    }
    // Must come before drawing: what remains has age below life, so the division below never meets
    // a life of 0 and k stays above 0.
    std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.life; });
    if (!dot_) return;
    for (const Particle& p : e.particles) {
        // k runs from 1 at birth towards 0, shrinking the dot from 0.22 to 0.08 world units while
        // its alpha fades.
        float k = 1 - p.age / p.life;
        float size = (0.08f + 0.14f * k) * ppu;
        Vec2 c = layout_.worldToPixel(p.position, world.camera());
        tint(dot_, Color{ps.color.r, ps.color.g, ps.color.b, ps.color.a * k});
        SDL_FRect dst{c.x - size / 2, c.y - size / 2, size, size};
        SDL_RenderCopyF(renderer_, dot_, nullptr, &dst);
        ++stats_.particles;
    }
}

// ---------------------------------------------------------------- shapes

SDL_Texture* SdlRenderer::shape(int w, int h, float radius, float thickness, Color c, float bottomShade) {
    SDL_Color col = toSdl(c);
    uint32_t rgba = uint32_t(col.r) << 24 | uint32_t(col.g) << 16 | uint32_t(col.b) << 8 | col.a;
    // Radius and thickness are rounded to quarter pixels and the shade to hundredths, so nearly
    // equal shapes share a texture: radii 6.05 and 6.1 both give 24. The colour is part of the key
    // because it is painted into the pixels, not tinted on.
    ShapeKey key{w,
                 h,
                 int(std::lround(radius * 4)),
                 int(std::lround(thickness * 4)),
                 rgba,
                 int(std::lround(bottomShade * 100))};
    auto it = shapes_.find(key);
    if (it != shapes_.end()) return it->second;
    if (shapes_.size() > 400) { // sizes that keep changing (a draining gauge): start over
        for (auto& [k, t] : shapes_)
            if (t) SDL_DestroyTexture(t);
        shapes_.clear();
    }
    // Coverage from the signed distance to the rounded rectangle's edge, one pixel of soft edge.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    const float hx = float(w) / 2, hy = float(h) / 2;
    for (int y = 0; y < h; ++y) {
        // Runs from 0 in the top row to 1 in the bottom row, so a bottomShade of 0.78 ends at 78%
        // brightness. A single row keeps the plain colour and avoids dividing by 0.
        float t = h > 1 ? float(y) / float(h - 1) : 0;
        Color rowColour = scaled(c, 1 + (bottomShade - 1) * t);
        SDL_Color rc = toSdl(rowColour);
        for (int x = 0; x < w; ++x) {
            // abs() folds the four corners into one; qx and qy then measure how far the pixel's
            // centre lies beyond the corner circle's centre. At 100 x 100 with radius 10, pixel
            // (0, 0) has 9.5 in both, so d is about 3.4 and it stays clear; halfway down the left
            // edge d is -0.5 and it is fully covered.
            float qx = std::abs(float(x) + 0.5f - hx) - (hx - radius),
                  qy = std::abs(float(y) + 0.5f - hy) - (hy - radius);
            float outside =
                std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f));
            float d = outside + std::min(std::max(qx, qy), 0.0f) - radius;
            float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            // Cuts out the inside for an outline. With thickness 2, the edge pixels at d = -0.5
            // and -1.5 keep full cover and the next, at -2.5, gets none, so the ring lies within
            // the rectangle.
            if (thickness > 0) cover *= std::clamp(0.5f + d + thickness, 0.0f, 1.0f);
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = rc.r;
            p[1] = rc.g;
            p[2] = rc.b;
            p[3] = Uint8(std::lround(float(rc.a) * cover));
        }
    }
    SDL_Texture* tex = makeTexture(renderer_, w, h, px.data());
    // A null result is stored as well, so a shape that fails is not computed again on each draw.
    shapes_[key] = tex;
    return tex;
}

void SdlRenderer::fillRounded(SDL_FRect r, float radius, Color c, float bottomShade) {
    if (r.w <= 0 || r.h <= 0 || c.a <= 0) return;
    // At least one pixel each way, so a line thinner than half a pixel still shows.
    SDL_Rect dst{int(std::lround(r.x)), int(std::lround(r.y)), std::max(1, int(std::lround(r.w))),
                 std::max(1, int(std::lround(r.h)))};
    if (radius < 0.5f && bottomShade == 1) { // a flat rectangle: no picture needed
        SDL_Color col = toSdl(c);
        SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
        SDL_RenderFillRect(renderer_, &dst);
        return;
    }
    // Half the shorter side is the largest radius the distance formula can take; asking for more
    // gives a pill or a circle.
    radius = std::clamp(radius, 0.0f, float(std::min(dst.w, dst.h)) / 2);
    if (SDL_Texture* t = shape(dst.w, dst.h, radius, 0, c, bottomShade))
        SDL_RenderCopy(renderer_, t, nullptr, &dst);
}

void SdlRenderer::outlineRounded(SDL_FRect r, float radius, float thickness, Color c) {
    // A thickness of 0 has to stop here, because shape() takes it to mean a filled shape.
    if (r.w <= 0 || r.h <= 0 || c.a <= 0 || thickness <= 0) return;
    SDL_Rect dst{int(std::lround(r.x)), int(std::lround(r.y)), std::max(1, int(std::lround(r.w))),
                 std::max(1, int(std::lround(r.h)))};
    radius = std::clamp(radius, 0.0f, float(std::min(dst.w, dst.h)) / 2);
    if (SDL_Texture* t = shape(dst.w, dst.h, radius, thickness, c, 1))
        SDL_RenderCopy(renderer_, t, nullptr, &dst);
}

// ---------------------------------------------------------------- widgets

void SdlRenderer::drawString(const std::string& s, float canvasFontSize, bool bold, Color c, SDL_FRect rect,
                             TextAlign align, bool wrap) {
    // Text wider than its rectangle breaks between words when two lines fit in it; otherwise (one
    // long word, a short label) it shrinks to fit, down to half its size.
    int px = std::max(1, int(std::lround(canvasFontSize * layout_.canvasScale())));
    int wrapWidth = 0;
    if (wrap && rect.w > 0) {
        SDL_Point size = text_.measure(s, px, bold);
        bool words = s.find(' ') != std::string::npos && rect.h >= 1.8f * float(size.y);
        if (s.find('\n') != std::string::npos || (size.x > int(rect.w) && words))
            wrapWidth = std::max(1, int(rect.w));
        else if (size.x > int(rect.w))
            px = std::max(std::max(1, px / 2), int(float(px) * rect.w / float(size.x)));
    }
    // A label still too wide at half its size (a long name in a narrow cell) is cut with an ellipsis.
    const bool tooWide = wrap && wrapWidth == 0 && rect.w > 0 && text_.measure(s, px, bold).x > int(rect.w);
    TextCache::Rendered r = tooWide ? text_.getFitting(s, px, bold, std::max(1, int(rect.w))) : text_.get(s, px, bold, wrapWidth);
    if (!r.texture) return;
    float x = align == TextAlign::Left    ? rect.x
              : align == TextAlign::Right ? rect.x + rect.w - float(r.width)
                                          : rect.x + (rect.w - float(r.width)) / 2;
    float y = rect.y + (rect.h - float(r.height)) / 2;
    float luma = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    if (luma > 0.45f) { // light text gets a dark outline so it reads over any background
        const float d = std::max(1.0f, std::round(layout_.canvasScale() * 1.1f));
        tint(r.texture, Color{0, 0, 0, c.a * 0.75f});
        static constexpr float around[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        for (const auto& o : around) {
            SDL_FRect edge{std::round(x) + o[0] * d, std::round(y) + o[1] * d, float(r.width),
                           float(r.height)};
            SDL_RenderCopyF(renderer_, r.texture, nullptr, &edge);
        }
    }
    tint(r.texture, c);
    SDL_FRect dst{std::round(x), std::round(y), float(r.width), float(r.height)};
    SDL_RenderCopyF(renderer_, r.texture, nullptr, &dst);
    ++stats_.texts;
}

void SdlRenderer::drawText(const Text& t, SDL_FRect rect) {
    if (t.text.empty()) return;
    drawString(t.text, t.fontSize, t.bold, t.color, rect, t.align, true);
}

void SdlRenderer::drawWidget(const PlacedWidget& placed) {
    const Widget& w = *placed.widget;
    SDL_FRect r = toPixels(placed.rect);
    const float s = layout_.canvasScale();
    const bool focused = !focus_.empty() && w.id() == focus_;
    if (focused)
        outlineRounded(SDL_FRect{r.x - 4, r.y - 4, r.w + 8, r.h + 8}, 12 * s + 4, 3, Color{1, 0.9f, 0.3f, 1});

    if (auto* t = dynamic_cast<const Text*>(&w)) {
        drawText(*t, r);
    } else if (auto* p = dynamic_cast<const Panel*>(&w)) {
        fillRounded(r, p->cornerRadius * s, p->color, 0.82f);
        if (p->color.a > 0.3f)
            outlineRounded(r, p->cornerRadius * s, std::max(1.0f, s), Color{1, 1, 1, 0.12f});
    } else if (auto* b = dynamic_cast<const Button*>(&w)) {
        Color c = b->color;
        if (!b->interactable)
            c = Color{0.45f, 0.47f, 0.5f, c.a * 0.7f};
        else if (b->held)
            c = scaled(c, 0.72f);
        float radius = std::min(r.h / 2, 10 * s);
        SDL_FRect face = r;
        if (b->held)
            face.y += 2 * s;
        else if (b->interactable)
            fillRounded(SDL_FRect{r.x, r.y + 3 * s, r.w, r.h}, radius, Color{0, 0, 0, 0.35f * c.a});
        fillRounded(face, radius, c, 0.78f);
        outlineRounded(face, radius, std::max(1.0f, s), Color{1, 1, 1, b->held ? 0.1f : 0.25f});
        if (!b->icon.empty())
            if (SDL_Texture* tex = texture(b->icon.name)) {
                float side = std::min(face.w, face.h) * 0.7f;
                SDL_FRect dst{face.x + (face.w - side) / 2, face.y + (face.h - side) / 2, side, side};
                tint(tex, b->interactable ? Color{1, 1, 1, 1} : Color{0.8f, 0.8f, 0.8f, 0.6f});
                SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
            }
    } else if (auto* sl = dynamic_cast<const Slider*>(&w)) {
        float radius = std::min(r.h / 2, 6 * s);
        fillRounded(r, radius, sl->backColor);
        float fillW = r.w * std::clamp(sl->normalizedValue(), 0.0f, 1.0f);
        // A slider that can be dragged but is locked now reads as grey; gauges keep their colour.
        const bool locked = sl->showHandle && !sl->interactable;
        const Color fill = locked ? Color{0.5f, 0.52f, 0.55f, sl->fillColor.a} : sl->fillColor;
        if (fillW > 0.5f)
            fillRounded(SDL_FRect{r.x, r.y, fillW, r.h}, std::min(radius, fillW / 2), fill, 0.75f);
        outlineRounded(r, radius, std::max(1.0f, s * 0.8f), Color{0, 0, 0, 0.45f});
        if (sl->showHandle) {
            float hr = std::max(r.h * 0.9f, 8 * s);
            SDL_FRect handle{r.x + fillW - hr, r.y + r.h / 2 - hr, 2 * hr, 2 * hr};
            fillRounded(handle, hr, locked ? Color{0.7f, 0.7f, 0.72f, 1} : Color{0.96f, 0.96f, 0.98f, 1},
                        0.8f);
            outlineRounded(handle, hr, std::max(1.0f, s), Color{0, 0, 0, 0.35f});
        }
    } else if (auto* in = dynamic_cast<const InputField*>(&w)) {
        float radius = 6 * s;
        fillRounded(r, radius, Color{0.97f, 0.97f, 1, 0.95f});
        outlineRounded(r, radius, in->focused ? 2.5f * s : s,
                       in->focused ? Color{0.2f, 0.5f, 1, 1} : Color{0.4f, 0.4f, 0.5f, 1});
        std::string shown = in->password ? std::string(in->text.size(), '*') : in->text;
        SDL_FRect inner{r.x + 8 * s, r.y, r.w - 16 * s, r.h};
        float size = placed.rect.height * 0.45f;
        const int px = std::max(1, int(std::lround(size * s)));
        const std::string& drawn = shown.empty() && !in->focused ? in->placeholder : shown;
        const float drawnWidth = drawn.empty() ? 0 : float(text_.measure(drawn, px, false).x);
        // The text never leaves its box: one longer than the box shows its end, where the typing is.
        const TextAlign align = drawnWidth > inner.w ? TextAlign::Right : TextAlign::Left;
        SDL_Rect outer{};
        const bool wasClipped = SDL_RenderIsClipEnabled(renderer_);
        if (wasClipped) SDL_RenderGetClipRect(renderer_, &outer);
        SDL_Rect box{int(std::floor(inner.x)), int(std::floor(inner.y)), int(std::ceil(inner.w)), int(std::ceil(inner.h))};
        if (wasClipped) SDL_IntersectRect(&box, &outer, &box);
        SDL_RenderSetClipRect(renderer_, &box);
        if (&drawn == &in->placeholder)
            drawString(drawn, size, false, Color{0.5f, 0.5f, 0.55f, 1}, inner, align, false);
        else
            drawString(drawn, size, false, Color{0.08f, 0.08f, 0.12f, 1}, inner, align, false);
        SDL_RenderSetClipRect(renderer_, wasClipped ? &outer : nullptr);
        if (in->focused && (SDL_GetTicks() / 500) % 2 == 0) {
            float caretX = inner.x + float(shown.empty() ? 0 : text_.measure(shown, px, false).x) + 1;
            SDL_FRect caret{std::min(caretX, inner.x + inner.w), r.y + r.h * 0.2f, std::max(1.5f, s),
                            r.h * 0.6f};
            fillRounded(caret, 0, Color{0.1f, 0.1f, 0.2f, 1});
        }
    } else if (auto* im = dynamic_cast<const Image*>(&w)) {
        if (!im->sprite.empty()) {
            if (SDL_Texture* tex = texture(im->sprite.name)) {
                tint(tex, im->color);
                SDL_RenderCopyF(renderer_, tex, nullptr, &r);
            }
        } else if (!im->material.texture.empty()) {
            drawTiled(im->material, r, times(im->color, im->material.color));
        } else {
            fillRounded(r, im->cornerRadius * s, im->color);
        }
    }
}

// ---------------------------------------------------------------- reading back

bool SdlRenderer::readOutput(const SDL_Rect& r, RgbImage& into) {
    // SDL writes straight into the pixels, so the image must have its size first; rows are packed
    // at 3 bytes a pixel.
    into.resize(r.w, r.h);
    return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB24, into.pixels.data(), r.w * 3) == 0;
}

bool SdlRenderer::readPixels(int x, int y, int w, int h, RgbImage& into) {
    // Coordinates are device pixels counted from the top left of the game screen. Before the first
    // render there is no layout to map them with, so that fails, as does an area reaching outside
    // the device's screen.
    if (w <= 0 || h <= 0 || frame_ == 0 || x < 0 || y < 0 || float(x + w) > deviceScreen_.x ||
        float(y + h) > deviceScreen_.y)
        return false;
    // With a device 1080 wide shown on a screen 360 wide, sx is 1/3, so x = 300 is read 100 pixels
    // from the screen's left edge.
    float sx = float(layout_.width) / std::max(1.0f, deviceScreen_.x);
    float sy = float(layout_.height) / std::max(1.0f, deviceScreen_.y);
    SDL_Rect out{layout_.x + int(std::lround(float(x) * sx)), layout_.y + int(std::lround(float(y) * sy)),
                 std::max(1, int(std::lround(float(w) * sx))), std::max(1, int(std::lround(float(h) * sy)))};
    RgbImage raw;
    if (!readOutput(out, raw)) return false;
    if (raw.width == w && raw.height == h) {
        into = std::move(raw);
        return true;
    }
    into.resize(w, h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // Picks the source pixel by whole-number scaling, multiplying first to keep the
            // fraction: for 100 pixels stretched to 300, column 299 reads 99.
            int srcX = std::min(raw.width - 1, col * raw.width / w),
                srcY = std::min(raw.height - 1, row * raw.height / h);
            const uint8_t* src = &raw.pixels[size_t(srcY * raw.width + srcX) * 3];
            std::copy(src, src + 3, &into.pixels[size_t(row * w + col) * 3]);
        }
    return true;
}

} // namespace zv::app
