#pragma once
// Text drawn with TrueType fonts: fonts opened once per pixel size, rendered strings kept as
// textures (white, tinted when drawn) so that labels that do not change cost one copy per frame.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace zv::app {

/// The font files tried in order (the first that opens wins); $ZELVORA_FONT_DIR is tried first.
std::string findFontFile(bool bold);

class TextCache {
public:
    explicit TextCache(SDL_Renderer* renderer);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    struct Rendered {
        SDL_Texture* texture = nullptr; ///< nullptr when the text is empty or no font exists
        int width = 0, height = 0;
    };
    /// `text` at `pixelSize`, wrapped at `wrapWidth` pixels when that is above 0.
    Rendered get(const std::string& text, int pixelSize, bool bold, int wrapWidth = 0);
    /// `text` at `pixelSize` on one line of at most `width` pixels: cut at a character with an
    /// ellipsis when it is wider.
    Rendered getFitting(const std::string& text, int pixelSize, bool bold, int width);
    /// Whether any font could be opened.
    bool haveFont() const { return !regular_.empty(); }
    /// The size `text` would take, without rendering it.
    SDL_Point measure(const std::string& text, int pixelSize, bool bold);

private:
    TTF_Font* font(int pixelSize, bool bold);
    Rendered render(const std::string& text, int pixelSize, bool bold, int wrapWidth);
    /// The entry under `key`'s fields, or nullptr; a hit counts as a use.
    const Rendered* kept(const std::string& text, int pixelSize, bool bold, int wrapWidth);
    void keep(const std::string& text, int pixelSize, bool bold, int wrapWidth, Rendered r);
    SDL_Renderer* renderer_;
    std::string regular_, bold_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    using Key = std::tuple<std::string, int, bool, int>;
    struct Entry {
        Rendered rendered;
        uint64_t lastUse = 0;
    };
    std::map<Key, Entry, std::less<>> textures_; ///< found by a key of views: no copy per lookup
    uint64_t uses_ = 0;
};

} // namespace zv::app
