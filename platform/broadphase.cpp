#include "platform/broadphase.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
bool boxesOverlap(const Rect& a, const Rect& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}
bool circleBox(Vec2 c, float r, const Rect& b) {
    float nx = std::clamp(c.x, b.x, b.x + b.width);
    float ny = std::clamp(c.y, b.y, b.y + b.height);
    float dx = c.x - nx, dy = c.y - ny;
    return dx * dx + dy * dy <= r * r;
}
bool compatible(const BroadShape& x, const BroadShape& y) {
    return (x.mask & y.layerBit) && (y.mask & x.layerBit);
}
uint32_t cellHash(int32_t cx, int32_t cy, uint32_t layer) {
    return uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u ^ (layer + 1) * 83492791u;
}
uint32_t layerIndex(uint32_t bit) { return bit ? uint32_t(__builtin_ctz(bit)) : 0; }
// Cell coordinate of a world coordinate, kept well inside int32 so that spans can be computed
// without overflow for shapes that are huge or far away (NaN goes to cell 0).
int32_t cellOf(float v, float inv) {
    const double c = std::floor(double(v) * double(inv));
    if (!(c > -1e9)) return c < 0 ? int32_t(-1000000000) : 0;
    if (c > 1e9) return 1000000000;
    return int32_t(c);
}
} // namespace

bool shapesOverlap(const BroadShape& x, const BroadShape& y) {
    if (!boxesOverlap(x.box, y.box)) return false;
    if (x.radius > 0 && y.radius > 0) {
        Vec2 d = x.center - y.center;
        float r = x.radius + y.radius;
        return d.x * d.x + d.y * d.y <= r * r;
    }
    if (x.radius > 0) return circleBox(x.center, x.radius, y.box);
    if (y.radius > 0) return circleBox(y.center, y.radius, x.box);
    return true;
}

void Broadphase::findPairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs) {
    pairs.clear();
    entries_.clear();
    large_.clear();
    const size_t n = shapes.size();
    cornerX_.resize(n);
    cornerY_.resize(n);
    isLarge_.assign(n, 0);
    const float inv = 1.0f / cellSize;
    const int64_t maxCells = int64_t(largeCells) * largeCells;
    uint32_t presentLayers = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Rect& b = shapes[i].box;
        const int32_t x0 = cellOf(b.x, inv), x1 = cellOf(b.x + b.width, inv);
        const int32_t y0 = cellOf(b.y, inv), y1 = cellOf(b.y + b.height, inv);
        if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > maxCells) {
            large_.push_back(i);
            isLarge_[i] = 1;
            continue;
        }
        const uint32_t layer = layerIndex(shapes[i].layerBit);
        presentLayers |= 1u << layer;
        cornerX_[i] = x0;
        cornerY_[i] = y0;
        for (int32_t cy = y0; cy <= y1; ++cy)
            for (int32_t cx = x0; cx <= x1; ++cx)
                entries_.push_back(Entry{cellHash(cx, cy, layer), i, cx, cy, layer});
    }
    // Counting sort of the entries into buckets (a power of two, about two per entry).
    uint32_t buckets = 64;
    while (buckets < entries_.size() * 2) buckets <<= 1;
    const uint32_t mask = buckets - 1;
    bucketStart_.assign(buckets + 1, 0);
    for (Entry& e : entries_) {
        e.bucket &= mask;
        ++bucketStart_[e.bucket + 1];
    }
    for (uint32_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    sorted_.resize(entries_.size());
    {
        std::vector<uint32_t>& cursor = cursor_;
        cursor.assign(bucketStart_.begin(), bucketStart_.end() - 1);
        for (const Entry& e : entries_) sorted_[cursor[e.bucket]++] = e;
    }
    // Each entry looks, in its own cell, at the layers its shape's mask names from its own layer
    // up; the higher layer's shapes do not look back, so a pair of layers is met once. Two
    // overlapping boxes share every cell from the larger of their lowest cells on; the pair is
    // reported from that one cell only, so it comes out once without a search for duplicates.
    for (const Entry& x : sorted_) {
        const uint32_t p = x.shape;
        uint32_t wanted = shapes[p].mask & presentLayers & ~((1u << x.layer) - 1u);
        while (wanted) {
            const uint32_t layer = layerIndex(wanted & (~wanted + 1u));
            wanted &= wanted - 1u;
            const uint32_t b = cellHash(x.cx, x.cy, layer) & mask;
            for (uint32_t j = bucketStart_[b], e = bucketStart_[b + 1]; j < e; ++j) {
                const Entry& y = sorted_[j];
                const uint32_t q = y.shape;
                if (y.layer != layer || y.cx != x.cx || y.cy != x.cy) continue;
                if (layer == x.layer && q <= p) continue;
                if (x.cx != std::max(cornerX_[p], cornerX_[q]) || x.cy != std::max(cornerY_[p], cornerY_[q]))
                    continue;
                if (!compatible(shapes[p], shapes[q]) || !shapesOverlap(shapes[p], shapes[q])) continue;
                pairs.push_back(p < q ? ShapePair{p, q} : ShapePair{q, p});
            }
        }
    }
    // Large shapes against everything; two large ones meet in the loop of the lower index.
    for (uint32_t l : large_)
        for (uint32_t k = 0; k < n; ++k) {
            if (k == l || (isLarge_[k] && k < l)) continue;
            if (!compatible(shapes[l], shapes[k]) || !shapesOverlap(shapes[l], shapes[k])) continue;
            pairs.push_back(l < k ? ShapePair{l, k} : ShapePair{k, l});
        }
    std::sort(pairs.begin(), pairs.end());
}

void bruteForcePairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs) {
    pairs.clear();
    for (uint32_t i = 0; i < shapes.size(); ++i)
        for (uint32_t j = i + 1; j < shapes.size(); ++j)
            if (compatible(shapes[i], shapes[j]) && shapesOverlap(shapes[i], shapes[j]))
                pairs.push_back({i, j});
}

} // namespace zv
