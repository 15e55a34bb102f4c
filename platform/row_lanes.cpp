#include "platform/row_lanes.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zv {

namespace {

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define ZV_LANES_AVX2 1
#endif

constexpr uint32_t blockRows = FlightBlock::rows;

LaneWidth findWidest() {
#if defined(ZV_LANES_AVX2)
    if (__builtin_cpu_supports("avx2")) return LaneWidth::eight;
#endif
#if defined(__SSE2__)
    return LaneWidth::four;
#else
    return LaneWidth::one;
#endif
}

/// The width `useLanes` asked for; 0 (constant-initialised, so before any other start-up code
/// asks): the widest.
std::atomic<uint8_t> chosen{0};

// ---------------------------------------------------------------- one row at a time

/// Lane `i` of block `b`: the sums every width makes. Answers whether it left its band.
inline bool flyLane(FlightBlock& b, uint32_t i) {
    const float x = b.x[i] + b.moveX[i], y = b.y[i] + b.moveY[i];
    b.x[i] = x;
    b.y[i] = y;
    b.z[i] = b.z[i] + b.moveZ[i];
    const float minX = x - b.halfX[i], minY = y - b.halfY[i];
    b.minX[i] = minX;
    b.minY[i] = minY;
    b.maxX[i] = minX + b.sizeX[i];
    b.maxY[i] = minY + b.sizeY[i];
    return y < b.low[i] || y > b.high[i];
}

/// The box `box` as the four bounds the test compares with.
struct Bounds {
    float left, right, bottom, top;
    explicit Bounds(const Rect& box)
        : left(box.x), right(box.x + box.width), bottom(box.y), top(box.y + box.height) {}
};

inline bool laneMeets(const FlightBlock& b, const Bounds& to, uint32_t i) {
    return to.left <= b.maxX[i] && b.minX[i] <= to.right && to.bottom <= b.maxY[i] && b.minY[i] <= to.top;
}

void flyOneByOne(FlightBlock* blocks, uint32_t begin, uint32_t end, std::vector<uint32_t>& outside) {
    for (uint32_t r = begin; r < end; ++r)
        if (flyLane(blocks[r / blockRows], r % blockRows)) [[unlikely]]
            outside.push_back(r);
}

void meetOneByOne(const FlightBlock* blocks, const Bounds& to, uint32_t begin, uint32_t end,
                  std::vector<uint32_t>& hits) {
    for (uint32_t r = begin; r < end; ++r)
        if (laneMeets(blocks[r / blockRows], to, r % blockRows)) [[unlikely]]
            hits.push_back(r);
}

// ---------------------------------------------------------------- four lanes (SSE2)

#if defined(__SSE2__)
/// Runs `lanes(block, firstRow)` over the whole blocks of rows `begin` to `end`, and the rows
/// before and after them one by one (`one(begin, end)`).
template <class Blocks, class One> void byBlocks(uint32_t begin, uint32_t end, Blocks&& blocks, One&& one) {
    const uint32_t firstWhole = std::min(end, (begin + blockRows - 1) / blockRows * blockRows);
    const uint32_t lastWhole = std::max(firstWhole, end / blockRows * blockRows);
    one(begin, firstWhole);
    for (uint32_t r = firstWhole; r < lastWhole; r += blockRows) blocks(r / blockRows, r);
    one(lastWhole, end);
}

/// Adds the rows of the set lanes of `lanes` (from `firstRow` on) to `to`.
inline void addLanes(int lanes, uint32_t firstRow, std::vector<uint32_t>& to) {
    for (; lanes; lanes &= lanes - 1) to.push_back(firstRow + uint32_t(__builtin_ctz(unsigned(lanes))));
}

/// Lanes `at` to `at + 3` of `b`.
inline int flyFourLanes(FlightBlock& b, uint32_t at) {
    const __m128 x = _mm_add_ps(_mm_load_ps(b.x + at), _mm_load_ps(b.moveX + at));
    const __m128 y = _mm_add_ps(_mm_load_ps(b.y + at), _mm_load_ps(b.moveY + at));
    _mm_store_ps(b.x + at, x);
    _mm_store_ps(b.y + at, y);
    _mm_store_ps(b.z + at, _mm_add_ps(_mm_load_ps(b.z + at), _mm_load_ps(b.moveZ + at)));
    const __m128 minX = _mm_sub_ps(x, _mm_load_ps(b.halfX + at));
    const __m128 minY = _mm_sub_ps(y, _mm_load_ps(b.halfY + at));
    _mm_store_ps(b.minX + at, minX);
    _mm_store_ps(b.minY + at, minY);
    _mm_store_ps(b.maxX + at, _mm_add_ps(minX, _mm_load_ps(b.sizeX + at)));
    _mm_store_ps(b.maxY + at, _mm_add_ps(minY, _mm_load_ps(b.sizeY + at)));
    return _mm_movemask_ps(
        _mm_or_ps(_mm_cmplt_ps(y, _mm_load_ps(b.low + at)), _mm_cmpgt_ps(y, _mm_load_ps(b.high + at))));
}

void flyFour(FlightBlock* blocks, uint32_t begin, uint32_t end, std::vector<uint32_t>& outside) {
    byBlocks(
        begin, end,
        [&](uint32_t block, uint32_t row) {
            FlightBlock& b = blocks[block];
            const int low = flyFourLanes(b, 0), high = flyFourLanes(b, 4);
            if (const int out = low | high << 4) [[unlikely]]
                addLanes(out, row, outside);
        },
        [&](uint32_t from, uint32_t to) { flyOneByOne(blocks, from, to, outside); });
}

inline int meetFourLanes(const FlightBlock& b, uint32_t at, __m128 left, __m128 right, __m128 bottom,
                         __m128 top) {
    return _mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmple_ps(left, _mm_load_ps(b.maxX + at)),
                                                 _mm_cmple_ps(_mm_load_ps(b.minX + at), right)),
                                      _mm_and_ps(_mm_cmple_ps(bottom, _mm_load_ps(b.maxY + at)),
                                                 _mm_cmple_ps(_mm_load_ps(b.minY + at), top))));
}

void meetFour(const FlightBlock* blocks, const Bounds& to, uint32_t begin, uint32_t end,
              std::vector<uint32_t>& hits) {
    const __m128 left = _mm_set1_ps(to.left), right = _mm_set1_ps(to.right);
    const __m128 bottom = _mm_set1_ps(to.bottom), top = _mm_set1_ps(to.top);
    byBlocks(
        begin, end,
        [&](uint32_t block, uint32_t row) {
            const FlightBlock& b = blocks[block];
            const int lanes = meetFourLanes(b, 0, left, right, bottom, top) |
                              meetFourLanes(b, 4, left, right, bottom, top) << 4;
            if (lanes) [[unlikely]]
                addLanes(lanes, row, hits);
        },
        [&](uint32_t from, uint32_t until) { meetOneByOne(blocks, to, from, until, hits); });
}
#endif

// ---------------------------------------------------------------- eight lanes (AVX2)

#if defined(ZV_LANES_AVX2)
[[gnu::target("avx2")]] void flyEight(FlightBlock* blocks, uint32_t begin, uint32_t end,
                                      std::vector<uint32_t>& outside) {
    const uint32_t firstWhole = std::min(end, (begin + blockRows - 1) / blockRows * blockRows);
    const uint32_t lastWhole = std::max(firstWhole, end / blockRows * blockRows);
    flyOneByOne(blocks, begin, firstWhole, outside);
    for (FlightBlock *b = blocks + firstWhole / blockRows, *last = blocks + lastWhole / blockRows; b != last;
         ++b) {
        const __m256 x = _mm256_add_ps(_mm256_load_ps(b->x), _mm256_load_ps(b->moveX));
        const __m256 y = _mm256_add_ps(_mm256_load_ps(b->y), _mm256_load_ps(b->moveY));
        _mm256_store_ps(b->x, x);
        _mm256_store_ps(b->y, y);
        _mm256_store_ps(b->z, _mm256_add_ps(_mm256_load_ps(b->z), _mm256_load_ps(b->moveZ)));
        const __m256 minX = _mm256_sub_ps(x, _mm256_load_ps(b->halfX));
        const __m256 minY = _mm256_sub_ps(y, _mm256_load_ps(b->halfY));
        _mm256_store_ps(b->minX, minX);
        _mm256_store_ps(b->minY, minY);
        _mm256_store_ps(b->maxX, _mm256_add_ps(minX, _mm256_load_ps(b->sizeX)));
        _mm256_store_ps(b->maxY, _mm256_add_ps(minY, _mm256_load_ps(b->sizeY)));
        const __m256 out = _mm256_or_ps(_mm256_cmp_ps(y, _mm256_load_ps(b->low), _CMP_LT_OQ),
                                        _mm256_cmp_ps(y, _mm256_load_ps(b->high), _CMP_GT_OQ));
        if (const int lanes = _mm256_movemask_ps(out)) [[unlikely]]
            addLanes(lanes, uint32_t(b - blocks) * blockRows, outside);
    }
    flyOneByOne(blocks, lastWhole, end, outside);
}

[[gnu::target("avx2")]] void meetEight(const FlightBlock* blocks, const Bounds& to, uint32_t begin,
                                       uint32_t end, std::vector<uint32_t>& hits) {
    const __m256 left = _mm256_set1_ps(to.left), right = _mm256_set1_ps(to.right);
    const __m256 bottom = _mm256_set1_ps(to.bottom), top = _mm256_set1_ps(to.top);
    const uint32_t firstWhole = std::min(end, (begin + blockRows - 1) / blockRows * blockRows);
    const uint32_t lastWhole = std::max(firstWhole, end / blockRows * blockRows);
    meetOneByOne(blocks, to, begin, firstWhole, hits);
    for (const FlightBlock *b = blocks + firstWhole / blockRows, *last = blocks + lastWhole / blockRows;
         b != last; ++b) {
        const __m256 hit =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(left, _mm256_load_ps(b->maxX), _CMP_LE_OQ),
                                        _mm256_cmp_ps(_mm256_load_ps(b->minX), right, _CMP_LE_OQ)),
                          _mm256_and_ps(_mm256_cmp_ps(bottom, _mm256_load_ps(b->maxY), _CMP_LE_OQ),
                                        _mm256_cmp_ps(_mm256_load_ps(b->minY), top, _CMP_LE_OQ)));
        if (const int lanes = _mm256_movemask_ps(hit)) [[unlikely]]
            addLanes(lanes, uint32_t(b - blocks) * blockRows, hits);
    }
    meetOneByOne(blocks, to, lastWhole, end, hits);
}
#endif

} // namespace

LaneWidth widestLanes() {
    static const LaneWidth widest = findWidest();
    return widest;
}

LaneWidth lanes() {
    const uint8_t asked = chosen.load(std::memory_order_relaxed);
    return asked ? LaneWidth(asked) : widestLanes();
}

void useLanes(LaneWidth width) {
    chosen.store(uint8_t(std::min(uint8_t(width), uint8_t(widestLanes()))), std::memory_order_relaxed);
}

void flyRows(FlightBlock* blocks, uint32_t begin, uint32_t end, std::vector<uint32_t>& outside) {
    switch (lanes()) {
#if defined(ZV_LANES_AVX2)
    case LaneWidth::eight:
        return flyEight(blocks, begin, end, outside);
#endif
#if defined(__SSE2__)
    case LaneWidth::four:
        return flyFour(blocks, begin, end, outside);
#endif
    default:
        return flyOneByOne(blocks, begin, end, outside);
    }
}

void rowsMeeting(const RowShapes& rows, const Rect& box, const std::vector<Stretch>& stretches,
                 std::vector<uint32_t>& hits) {
    const Bounds to(box);
    const LaneWidth width = lanes();
    for (const Stretch& s : stretches) {
        const uint32_t end = s.first + s.count;
        switch (width) {
#if defined(ZV_LANES_AVX2)
        case LaneWidth::eight:
            meetEight(rows.blocks, to, s.first, end, hits);
            break;
#endif
#if defined(__SSE2__)
        case LaneWidth::four:
            meetFour(rows.blocks, to, s.first, end, hits);
            break;
#endif
        default:
            meetOneByOne(rows.blocks, to, s.first, end, hits);
        }
    }
}

} // namespace zv
