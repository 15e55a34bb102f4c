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

TextCache::Rendered TextCache::get(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
    if (text.empty() || pixelSize <= 0) return {};
    if (const Rendered* r = kept(text, pixelSize, bold, wrapWidth)) return *r;
    Rendered r = render(text, pixelSize, bold, wrapWidth);
    keep(text, pixelSize, bold, wrapWidth, r);
    return r;
}

TextCache::Rendered TextCache::getFitting(const std::string& text, int pixelSize, bool bold, int width) {
    if (text.empty() || pixelSize <= 0 || width <= 0) return {};
    // Kept under a negative wrap width: the texture of the cut text, found by the whole text.
    if (const Rendered* r = kept(text, pixelSize, bold, -width)) return *r;
    std::string shown = text;
    if (measure(text, pixelSize, bold).x > width) {
        static constexpr const char* ellipsis = "\xE2\x80\xA6";
        std::vector<size_t> cuts; // where each character starts
        for (size_t at = 1; at < text.size(); ++at)
            if ((uint8_t(text[at]) & 0xC0) != 0x80) cuts.push_back(at);
        size_t low = 0, high = cuts.size(); // the longest start whose cut fits: cuts[0, low)
        while (low < high) {
            const size_t mid = (low + high + 1) / 2;
            if (measure(text.substr(0, cuts[mid - 1]) + ellipsis, pixelSize, bold).x <= width)
                low = mid;
            else
                high = mid - 1;
        }
        shown = (low == 0 ? std::string() : text.substr(0, cuts[low - 1])) + ellipsis;
    }
    Rendered r = render(shown, pixelSize, bold, 0);
    keep(text, pixelSize, bold, -width, r);
    return r;
}

const TextCache::Rendered* TextCache::kept(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
    auto it = textures_.find(std::tuple<std::string_view, int, bool, int>{text, pixelSize, bold, wrapWidth});
    if (it == textures_.end()) return nullptr;
    it->second.lastUse = ++uses_;
    return &it->second.rendered;
}

void TextCache::keep(const std::string& text, int pixelSize, bool bold, int wrapWidth, Rendered r) {
    // Labels that change every frame (timers, scores) would grow the cache without end: drop the
    // least recently used half once it is large.
    if (textures_.size() > 600) {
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
    textures_.emplace(Key{text, pixelSize, bold, wrapWidth}, Entry{r, ++uses_});
}

TextCache::Rendered TextCache::render(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
    Rendered r;
    if (TTF_Font* f = font(pixelSize, bold)) {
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
    return r;
}

} // namespace zv::app
