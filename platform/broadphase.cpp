#include "platform/broadphase.h"

#include "platform/row_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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
// Neighbouring cells of a row go to neighbouring buckets, so a pass over shapes that lie near
// each other (as scenes make them) reads the buckets in order instead of all over memory.
uint32_t cellHash(int32_t cx, int32_t cy) { return uint32_t(cx) + uint32_t(cy) * 40503u; }
int layerOf(uint32_t bit) { return __builtin_ctz(bit); }
// A shape's layer bit and mask side by side as one number, so the scan for changes is one test
// (and one more for its row).
template <class T> uint64_t filedAs(const T& t) {
    static_assert(offsetof(T, mask) == offsetof(T, layerBit) + sizeof(uint32_t));
    uint64_t both;
    std::memcpy(&both, &t.layerBit, sizeof both);
    return both;
}
template <class T, class U> bool filedAlike(const T& x, const U& y) {
    return filedAs(x) == filedAs(y) && x.row == y.row;
}
// Cell coordinate of a world coordinate, kept well inside int32 so that spans can be computed
// without overflow for shapes that are huge or far away (NaN goes to cell 0). Rounding is
// monotonic, so two boxes that overlap always share a cell.
int32_t cellOf(float v, float inv) {
    const float c = std::floor(v * inv);
    if (!(c > -1e9f)) return c < 0 ? int32_t(-1000000000) : 0;
    if (c > 1e9f) return 1000000000;
    return int32_t(c);
}
template <class Shapes>
void consider(const Shapes& shapes, uint32_t p, uint32_t q, std::vector<ShapePair>& pairs) {
    const BroadShape& x = shapes.list[p];
    const BroadShape& y = shapes.list[q];
    if (!compatible(x, y)) return;
    if ((x.row & y.row) == BroadShape::inList) [[likely]] { // both in the list: no copies
        if (!shapesOverlap(x, y)) return;
    } else if (!shapesOverlap(shapes.at(p), shapes.at(q))) {
        return;
    }
    pairs.push_back(p < q ? ShapePair{p, q} : ShapePair{q, p});
}
/// `consider` of a shape `x` at index `p` against a shape of the list.
void considerListed(const BroadShape& x, uint32_t p, const std::vector<BroadShape>& shapes, uint32_t q,
                    std::vector<ShapePair>& pairs) {
    const BroadShape& y = shapes[q];
    if (!compatible(x, y) || !shapesOverlap(x, y)) return;
    pairs.push_back(p < q ? ShapePair{p, q} : ShapePair{q, p});
}
/// `consider` of one shape `one` (at index `p`) against many of the list, given as stretches of
/// consecutive shapes: the boxes first, from a copy of the one's box, since nearly every test ends
/// there. Where the machine has 4-lane vectors, four boxes are tested at once with the same
/// comparisons (each exact), and the pairs still come out in index order.
template <class Stretches>
void considerAll(const std::vector<BroadShape>& shapes, const BroadShape& one, uint32_t p,
                 const Stretches& many, std::vector<ShapePair>& pairs) {
    const Rect box = one.box;
    const float right = box.x + box.width, top = box.y + box.height;
#if defined(__SSE2__)
    const __m128 left4 = _mm_set1_ps(box.x), right4 = _mm_set1_ps(right);
    const __m128 bottom4 = _mm_set1_ps(box.y), top4 = _mm_set1_ps(top);
#endif
    for (const auto& stretch : many) {
        const BroadShape* b = shapes.data() + stretch.first;
        uint32_t q = stretch.first;
        const uint32_t end = stretch.first + stretch.count;
#if defined(__SSE2__)
        for (; q + 4 <= end; q += 4, b += 4) {
            // Four boxes (x, y, width, height) turned into four lanes of each.
            __m128 x = _mm_loadu_ps(&b[0].box.x), y = _mm_loadu_ps(&b[1].box.x);
            __m128 w = _mm_loadu_ps(&b[2].box.x), h = _mm_loadu_ps(&b[3].box.x);
            _MM_TRANSPOSE4_PS(x, y, w, h);
            const __m128 hit = _mm_and_ps(
                _mm_and_ps(_mm_cmple_ps(left4, _mm_add_ps(x, w)), _mm_cmple_ps(x, right4)),
                _mm_and_ps(_mm_cmple_ps(bottom4, _mm_add_ps(y, h)), _mm_cmple_ps(y, top4)));
            if (const int lanes = _mm_movemask_ps(hit)) [[unlikely]]
                for (uint32_t lane = 0; lane < 4; ++lane)
                    if (lanes & (1 << lane)) considerListed(one, p, shapes, q + lane, pairs);
        }
#endif
        for (; q < end; ++q, ++b)
            if (box.x <= b->box.x + b->box.width && b->box.x <= right && box.y <= b->box.y + b->box.height &&
                b->box.y <= top)
                considerListed(one, p, shapes, q, pairs);
    }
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

BroadShape Broadphase::Shapes::at(uint32_t i) const {
    const BroadShape& s = list[i];
    if (s.row == BroadShape::inList) return s;
    BroadShape r = rows->at(s.row);
    r.layerBit = s.layerBit;
    r.mask = s.mask;
    return r;
}

void Broadphase::findPairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs) {
    followChanges(shapes, nullptr);
    pairLayers(Shapes{shapes, nullptr}, pairs);
}

void Broadphase::findPairs(const std::vector<BroadShape>& shapes, std::vector<uint32_t>& changed,
                           std::vector<ShapePair>& pairs, const RowShapes* rows) {
    followChanges(shapes, &changed);
    changed.clear();
    pairLayers(Shapes{shapes, rows}, pairs);
}

void Broadphase::pairLayers(const Shapes& shapes, std::vector<ShapePair>& pairs) {
    pairs.clear();
    const uint32_t present = present_;
    // Each pair of layers that can meet, once: the lower layer looks up at the higher ones.
    uint32_t filed = 0;
    const size_t small = size_t(std::max(smallSide, 0));
    for (uint32_t lowers = present; lowers; lowers &= lowers - 1) {
        const int a = layerOf(lowers);
        for (uint32_t uppers = present & ~((1u << a) - 1u); uppers; uppers &= uppers - 1) {
            const int b = layerOf(uppers);
            if (!((masks_[size_t(a)] >> b) & 1u) || !((masks_[size_t(b)] >> a) & 1u)) continue;
            const size_t na = memberCount(a), nb = memberCount(b);
            if (a == b ? na <= small : std::min(na, nb) <= small) {
                pairDirect(shapes, a, b, pairs);
                continue;
            }
            for (int l : {a, b})
                if (!((filed >> l) & 1u)) {
                    fileLayer(shapes, l);
                    filed |= 1u << l;
                }
            pairOnGrid(shapes, a, b, pairs);
        }
    }
    if (sortPairs) std::sort(pairs.begin(), pairs.end());
}

void Broadphase::followChanges(const std::vector<BroadShape>& shapes, std::vector<uint32_t>* listed) {
    const uint32_t count = uint32_t(shapes.size());
    if (filed_.size() < count) filed_.resize(count); // new shapes show as changed below
    uint32_t changed = 0;
    const BroadShape* now = shapes.data();
    const Filed* known = filed_.data();
    if (listed && listed->size() <= count / 8) {
        // In index order, as the member lists are merged (a long list: the scan is cheaper).
        std::sort(listed->begin(), listed->end());
        for (uint32_t i : *listed)
            if (i < count && !filedAlike(now[i], known[i]))
                changed |= moveShape(i, Filed{now[i].layerBit, now[i].mask, now[i].row});
    } else {
        for (uint32_t i = 0; i < count; ++i)
            if (!filedAlike(now[i], known[i]))
                changed |= moveShape(i, Filed{now[i].layerBit, now[i].mask, now[i].row});
    }
    for (size_t i = count; i < filed_.size(); ++i) // shapes no longer there
        if (filed_[i].layerBit) changed |= moveShape(uint32_t(i), Filed{});
    filed_.resize(count);
    // Each changed layer: its mask from the counts, its lists merged with who left and who joined
    // (all three in index order, or row order).
    for (uint32_t layers = changed; layers; layers &= layers - 1) {
        const size_t l = size_t(layerOf(layers));
        masks_[l] = 0;
        for (unsigned bit = 0; bit < 32; ++bit)
            if (maskBits_[l][bit] > 0) masks_[l] |= 1u << bit;
        // Rows join and leave in the order of their shapes, which is mostly the rows' own.
        for (std::vector<uint32_t>* rows : {&rowJoiners_[l], &rowLeavers_[l]})
            if (!std::is_sorted(rows->begin(), rows->end())) std::sort(rows->begin(), rows->end());
        mergeMembers(members_[l], joiners_[l], leavers_[l], stretches_[l], scratchMembers_);
        mergeMembers(rowMembers_[l], rowJoiners_[l], rowLeavers_[l], rowStretches_[l], scratchMembers_);
        if (members_[l].empty() && rowMembers_[l].empty())
            present_ &= ~(1u << l);
        else
            present_ |= 1u << l;
    }
}

void Broadphase::mergeMembers(std::vector<uint32_t>& members, std::vector<uint32_t>& joining,
                              std::vector<uint32_t>& leaving, std::vector<Stretch>& stretches,
                              std::vector<uint32_t>& scratch) {
    if (joining.empty() && leaving.empty()) return;
    scratch.clear();
    size_t j = 0, k = 0;
    for (uint32_t m : members) {
        if (k < leaving.size() && leaving[k] == m) {
            ++k;
            continue;
        }
        while (j < joining.size() && joining[j] < m) scratch.push_back(joining[j++]);
        scratch.push_back(m);
    }
    scratch.insert(scratch.end(), joining.begin() + std::ptrdiff_t(j), joining.end());
    members.swap(scratch);
    joining.clear();
    leaving.clear();
    stretches.clear();
    for (uint32_t m : members)
        if (!stretches.empty() && stretches.back().first + stretches.back().count == m)
            ++stretches.back().count;
        else
            stretches.push_back(Stretch{m, 1});
}

uint32_t Broadphase::moveShape(uint32_t i, Filed now) {
    const Filed was = filed_[i];
    uint32_t changed = 0;
    // A shape that changed layer or row leaves its old list and joins its new one.
    const bool moved = now.layerBit != was.layerBit || now.row != was.row;
    if (was.layerBit) {
        const size_t l = size_t(layerOf(was.layerBit));
        countMask(int(l), was.mask, -1);
        if (moved && was.row == BroadShape::inList) leavers_[l].push_back(i);
        if (moved && was.row != BroadShape::inList) rowLeavers_[l].push_back(was.row);
        changed |= 1u << l;
    }
    if (now.layerBit) {
        const size_t l = size_t(layerOf(now.layerBit));
        countMask(int(l), now.mask, 1);
        if (moved && now.row == BroadShape::inList) joiners_[l].push_back(i);
        if (moved && now.row != BroadShape::inList) rowJoiners_[l].push_back(now.row);
        changed |= 1u << l;
    }
    filed_[i] = now;
    return changed;
}

void Broadphase::countMask(int layer, uint32_t mask, int by) {
    for (; mask; mask &= mask - 1) maskBits_[size_t(layer)][size_t(__builtin_ctz(mask))] += by;
}

const std::vector<uint32_t>& Broadphase::allMembers(const Shapes& shapes, int layer) {
    const std::vector<uint32_t>& listed = members_[size_t(layer)];
    const std::vector<uint32_t>& rows = rowMembers_[size_t(layer)];
    if (rows.empty()) return listed;
    std::vector<uint32_t>& all = allMembers_[size_t(layer)];
    all = listed;
    for (uint32_t r : rows) all.push_back(shapes.rows->shape[r]);
    std::sort(all.begin(), all.end());
    return all;
}

void Broadphase::fileLayer(const Shapes& shapes, int layer) {
    Grid& g = grids_[size_t(layer)];
    const float inv = 1.0f / cellSize;
    const int64_t maxCells = int64_t(largeCells) * largeCells;
    scratchFiled_.clear();
    scratchCells_.clear();
    g.large.clear();
    size_t count = 0;
    for (uint32_t i : allMembers(shapes, layer)) {
        const Rect b = shapes.list[i].row == BroadShape::inList ? shapes.list[i].box : shapes.at(i).box;
        const Cells c{cellOf(b.x, inv), cellOf(b.y, inv), cellOf(b.x + b.width, inv),
                      cellOf(b.y + b.height, inv)};
        const int64_t area = (int64_t(c.x1) - c.x0 + 1) * (int64_t(c.y1) - c.y0 + 1);
        if (area > maxCells) {
            g.large.push_back(i);
            continue;
        }
        scratchFiled_.push_back(i);
        scratchCells_.push_back(c);
        count += size_t(area);
    }
    if (g.built && scratchFiled_ == g.filed && scratchCells_ == g.cells) return; // nothing moved cells
    // Buckets: a power of two, about two per entry. A change of their number files afresh.
    uint32_t buckets = 64;
    while (buckets < count * 2) buckets <<= 1;
    const bool sameBuckets = g.built && g.bucketMask == buckets - 1;
    g.bucketMask = buckets - 1;
    g.indexed = false;
    g.built = true;
    if (sameBuckets) {
        refileChanged(g, shapes.list.size());
        return;
    }
    g.filed.swap(scratchFiled_);
    g.cells.swap(scratchCells_);
    refileAll(g);
}

namespace {
/// The order of a grid's entries (see `Broadphase::Entry`).
template <class E> bool filedBefore(const E& x, const E& y) {
    if (x.bucket != y.bucket) return x.bucket < y.bucket;
    if (x.shape != y.shape) return x.shape < y.shape;
    return x.cy != y.cy ? x.cy < y.cy : x.cx < y.cx;
}
} // namespace

void Broadphase::refileAll(Grid& g) {
    // Counting sort of one entry per covered cell into buckets; shapes are visited in index
    // order and each one's cells row by row, which gives the entries' order.
    const uint32_t buckets = g.bucketMask + 1;
    g.bucketStart.assign(buckets + 1, 0);
    size_t count = 0;
    for (const Cells& c : g.cells)
        for (int32_t cy = c.y0; cy <= c.y1; ++cy)
            for (int32_t cx = c.x0; cx <= c.x1; ++cx) {
                ++g.bucketStart[(cellHash(cx, cy) & g.bucketMask) + 1];
                ++count;
            }
    for (uint32_t b = 0; b < buckets; ++b) g.bucketStart[b + 1] += g.bucketStart[b];
    cursor_.assign(g.bucketStart.begin(), g.bucketStart.end() - 1);
    g.entries.resize(count);
    for (size_t k = 0; k < g.filed.size(); ++k) {
        const Cells& c = g.cells[k];
        for (int32_t cy = c.y0; cy <= c.y1; ++cy)
            for (int32_t cx = c.x0; cx <= c.x1; ++cx) {
                const uint32_t bucket = cellHash(cx, cy) & g.bucketMask;
                g.entries[cursor_[bucket]++] = Entry{bucket, g.filed[k], cx, cy, c.x0, c.y0};
            }
    }
    g.indexed = true; // the sort left the bucket starts behind
}

void Broadphase::refileChanged(Grid& g, size_t shapeCount) {
    // The old filing is in `g`, the new one in the scratch lists; both go by shape index.
    size_t highest = shapeCount;
    if (!g.filed.empty()) highest = std::max(highest, size_t(g.filed.back()) + 1);
    if (leaving_.size() < highest) leaving_.resize(highest, 0);
    if (++refile_ == 0) { // the stamps wrapped: start them again
        std::fill(leaving_.begin(), leaving_.end(), 0);
        refile_ = 1;
    }
    added_.clear();
    auto fileNew = [&](size_t j) {
        const Cells& c = scratchCells_[j];
        for (int32_t cy = c.y0; cy <= c.y1; ++cy)
            for (int32_t cx = c.x0; cx <= c.x1; ++cx)
                added_.push_back(
                    Entry{cellHash(cx, cy) & g.bucketMask, scratchFiled_[j], cx, cy, c.x0, c.y0});
    };
    size_t i = 0, j = 0;
    const size_t oldCount = g.filed.size(), newCount = scratchFiled_.size();
    while (i < oldCount || j < newCount) {
        if (j == newCount || (i < oldCount && g.filed[i] < scratchFiled_[j])) {
            leaving_[g.filed[i++]] = refile_; // left the grid
        } else if (i == oldCount || scratchFiled_[j] < g.filed[i]) {
            fileNew(j++); // joined it
        } else {
            if (!(g.cells[i] == scratchCells_[j])) { // moved to other cells
                leaving_[g.filed[i]] = refile_;
                fileNew(j);
            }
            ++i;
            ++j;
        }
    }
    g.filed.swap(scratchFiled_);
    g.cells.swap(scratchCells_);
    if (added_.size() * 2 > g.entries.size()) { // most of it changed: a fresh filing is cheaper
        refileAll(g);
        return;
    }
    std::sort(added_.begin(), added_.end(), filedBefore<Entry>);
    merged_.clear();
    auto next = added_.begin();
    for (const Entry& e : g.entries) {
        if (leaving_[e.shape] == refile_) continue;
        while (next != added_.end() && filedBefore(*next, e)) merged_.push_back(*next++);
        merged_.push_back(e);
    }
    merged_.insert(merged_.end(), next, added_.end());
    g.entries.swap(merged_);
}

void Broadphase::indexBuckets(Grid& g) {
    const uint32_t buckets = g.bucketMask + 1;
    g.bucketStart.resize(buckets + 1);
    size_t e = 0;
    for (uint32_t b = 0; b <= buckets; ++b) {
        while (e < g.entries.size() && g.entries[e].bucket < b) ++e;
        g.bucketStart[b] = uint32_t(e);
    }
    g.indexed = true;
}

void Broadphase::pairDirect(const Shapes& shapes, int a, int b, std::vector<ShapePair>& pairs) {
    if (a == b) {
        const std::vector<uint32_t>& as = allMembers(shapes, a);
        for (size_t i = 0; i < as.size(); ++i)
            for (size_t j = i + 1; j < as.size(); ++j) consider(shapes, as[i], as[j], pairs);
        return;
    }
    const bool aSmaller = memberCount(a) <= memberCount(b);
    const int fewLayer = aSmaller ? a : b, manyLayer = aSmaller ? b : a;
    const std::vector<uint32_t>& few = allMembers(shapes, fewLayer);
    const std::vector<Stretch>& listed = stretches_[size_t(manyLayer)];
    const std::vector<Stretch>& rows = rowStretches_[size_t(manyLayer)];
    for (uint32_t p : few) {
        const BroadShape x = shapes.at(p);
        if (rows.empty()) {
            considerAll(shapes.list, x, p, listed, pairs);
            continue;
        }
        // The shapes kept in rows come in row order: the pairs of `p` are put in index order,
        // after those of the list.
        onePairs_.clear();
        considerAll(shapes.list, x, p, listed, onePairs_);
        hitRows_.clear();
        rowsMeeting(*shapes.rows, x.box, rows, hitRows_);
        for (uint32_t row : hitRows_) {
            const uint32_t q = shapes.rows->shape[row];
            const BroadShape& listed = shapes.list[q]; // its layer and mask
            if (!compatible(x, listed)) continue;
            BroadShape y = shapes.rows->at(row);
            y.layerBit = listed.layerBit;
            y.mask = listed.mask;
            if (shapesOverlap(x, y)) onePairs_.push_back(p < q ? ShapePair{p, q} : ShapePair{q, p});
        }
        // Rows mostly lie in the order of their shapes: sorted only when they do not.
        if (!std::is_sorted(onePairs_.begin(), onePairs_.end()))
            std::sort(onePairs_.begin(), onePairs_.end());
        pairs.insert(pairs.end(), onePairs_.begin(), onePairs_.end());
    }
}

void Broadphase::pairOnGrid(const Shapes& shapes, int a, int b, std::vector<ShapePair>& pairs) {
    Grid& ga = grids_[size_t(a)];
    Grid& gb = grids_[size_t(b)];
    // Two overlapping boxes share every cell from the larger of their lowest cells on; the pair is
    // reported from that one cell only, so it comes out once without a search for duplicates.
    auto reportedHere = [](const Entry& x, const Entry& y) {
        return y.cx == x.cx && y.cy == x.cy && x.cx == std::max(x.cornerX, y.cornerX) &&
               x.cy == std::max(x.cornerY, y.cornerY);
    };
    if (a == b) {
        // A layer with itself: the entries of a cell are in one bucket, after one another by
        // shape, so each entry only looks at those that follow it in its bucket.
        const std::vector<Entry>& es = ga.entries;
        for (size_t i = 0; i < es.size(); ++i) {
            const Entry& x = es[i];
            for (size_t j = i + 1; j < es.size() && es[j].bucket == x.bucket; ++j) {
                const Entry& y = es[j];
                if (y.shape != x.shape && reportedHere(x, y)) consider(shapes, x.shape, y.shape, pairs);
            }
        }
    } else {
        // Two layers: each entry of the smaller grid looks into the other's bucket of its cell.
        const bool aOuter = ga.entries.size() <= gb.entries.size();
        const Grid& outer = aOuter ? ga : gb;
        Grid& inner = aOuter ? gb : ga;
        if (!inner.indexed) indexBuckets(inner);
        for (const Entry& x : outer.entries) {
            const uint32_t bucket = cellHash(x.cx, x.cy) & inner.bucketMask;
            for (uint32_t j = inner.bucketStart[bucket], e = inner.bucketStart[bucket + 1]; j < e; ++j)
                if (reportedHere(x, inner.entries[j]))
                    consider(shapes, x.shape, inner.entries[j].shape, pairs);
        }
    }
    // Shapes too wide for the grid are tested directly; two of them meet once.
    const std::vector<uint32_t>& bs = allMembers(shapes, b);
    for (uint32_t l : ga.large)
        for (uint32_t k : bs) {
            if (k == l) continue;
            if (a == b && k < l && std::binary_search(ga.large.begin(), ga.large.end(), k)) continue;
            consider(shapes, l, k, pairs);
        }
    if (a == b) return;
    for (uint32_t l : gb.large)
        for (uint32_t k : ga.filed) consider(shapes, l, k, pairs);
}

void bruteForcePairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs) {
    pairs.clear();
    for (uint32_t i = 0; i < shapes.size(); ++i)
        for (uint32_t j = i + 1; j < shapes.size(); ++j)
            if (compatible(shapes[i], shapes[j]) && shapesOverlap(shapes[i], shapes[j]))
                pairs.push_back({i, j});
}

} // namespace zv
