/*
 * Turns strings into SDL textures and keeps them, so that a label drawn again costs a lookup
 * instead of a new rendering. Font files are found once at construction, and fonts are opened per
 * size and weight when first needed, for measuring and drawing alike. A use counter marks how
 * recently each texture was asked for and decides which go when the cache is large. Fonts and
 * textures belong to the cache, so the renderer must still exist when it is destroyed.
 */
#include "app/window/text_cache.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zv::app {

// The directory from the environment is tried first. A missing bold file falls back to the regular
// one, and an empty string means neither was found.
std::string findFontFile(bool bold) {
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("ZELVORA_FONT_DIR")) dirs.emplace_back(env);
    for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                          "/usr/share/fonts/TTF", "/usr/local/share/fonts", "/usr/share/fonts/truetype"})
        dirs.emplace_back(d);
    for (const std::string& d : dirs) {
        std::filesystem::path p = std::filesystem::path(d) / file;
        // With an error code, an unreadable directory counts as not found instead of throwing.
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) return p.string();
    }
    return bold ? findFontFile(false) : std::string{};
}

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {
    if (!TTF_WasInit()) TTF_Init();
    regular_ = findFontFile(false);
    bold_ = findFontFile(true);
}

TextCache::~TextCache() {
    for (auto& [key, e] : textures_)
        if (e.rendered.texture) SDL_DestroyTexture(e.rendered.texture);
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

TTF_Font* TextCache::font(int pixelSize, bool bold) {
    auto key = std::make_pair(pixelSize, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    const std::string& file = bold ? bold_ : regular_;
    TTF_Font* f = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), pixelSize);
    // A failed open is stored as null too, so it is not tried again on every call.
    fonts_[key] = f;
    return f;
}

SDL_Point TextCache::measure(const std::string& text, int pixelSize, bool bold) {
    SDL_Point size{0, 0};
    if (TTF_Font* f = font(pixelSize, bold)) TTF_SizeUTF8(f, text.c_str(), &size.x, &size.y);
    return size;
}

// The texture stays the cache's own: callers must not destroy it, nor hold it for long, since a
// later call may sweep it out.
TextCache::Rendered TextCache::get(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
    if (text.empty() || pixelSize <= 0) return {};
    auto it = textures_.find(std::tuple<std::string_view, int, bool, int>{text, pixelSize, bold, wrapWidth});
    if (it != textures_.end()) {
        it->second.lastUse = ++uses_;
        return it->second.rendered;
    }
    // Labels that change every frame (timers, scores) would grow the cache without end: drop the
    // least recently used half once it is large.
    if (textures_.size() > 600) {
        // With uses_ at 5000, entries last used before 4700 go, leaving at most 301. More than 600
        // entries took as many uses to make, so this cannot drop below zero.
        uint64_t cut = uses_ - 300;
        for (auto i = textures_.begin(); i != textures_.end();) {
            if (i->second.lastUse < cut) {
                if (i->second.rendered.texture) SDL_DestroyTexture(i->second.rendered.texture);
                i = textures_.erase(i);
            } else {
                ++i;
            }
        }
    }
    Rendered r;
    if (TTF_Font* f = font(pixelSize, bold)) {
        // White takes on any colour through SDL's colour modulation, so colour need not be part of
        // the key.
        SDL_Color white{255, 255, 255, 255};
        SDL_Surface* s = wrapWidth > 0
                             ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, Uint32(wrapWidth))
                             : TTF_RenderUTF8_Blended(f, text.c_str(), white);
        if (s) {
            r.texture = SDL_CreateTextureFromSurface(renderer_, s);
            r.width = s->w;
            r.height = s->h;
            SDL_FreeSurface(s);
            if (r.texture) SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
        }
    }
    // Failures are stored as well, as an empty result.
    textures_.emplace(Key{text, pixelSize, bold, wrapWidth}, Entry{r, ++uses_});
    return r;
}

} // namespace zv::app
