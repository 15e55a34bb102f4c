#pragma once
// PNG encoding of RGB pictures (24-bit, no alpha).

#include "platform/render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

/// Encodes `image` as PNG bytes. Returns false (and leaves `out` empty) on failure.
bool encodePng(const RgbImage& image, std::vector<uint8_t>& out);
/// Encodes `image` and writes it to `path`, replacing any file there (written beside it, then renamed).
bool writePng(const RgbImage& image, const std::string& path);
/// Decodes a PNG file into RGB (alpha dropped); for tests and tools.
bool readPng(const std::string& path, RgbImage& out);

} // namespace zv
