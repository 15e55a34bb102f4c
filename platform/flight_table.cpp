#include "platform/flight_table.h"

#include "platform/compat.h"
#include "platform/flight.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/shape_table.h"
#include "platform/world_parts.h"

#include <limits>

namespace zv {

namespace {
constexpr float noShape = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float stays = -0.0f; ///< x + -0 is x, to the bit, for every x

/// Lane `i` of `b` as a row that moves nothing and meets nothing.
void clearLane(FlightBlock& b, uint32_t i) {
    b.x[i] = b.y[i] = b.z[i] = 0;
    b.moveX[i] = b.moveY[i] = b.moveZ[i] = stays;
    b.low[i] = -infinity;
    b.high[i] = infinity;
    b.halfX[i] = b.halfY[i] = b.sizeX[i] = b.sizeY[i] = noShape;
    b.minX[i] = b.minY[i] = b.maxX[i] = b.maxY[i] = noShape;
}

/// Lane `from` of `a` copied to lane `to` of `b`.
void copyLane(const FlightBlock& a, uint32_t from, FlightBlock& b, uint32_t to) {
    for (auto field : {&FlightBlock::x, &FlightBlock::y, &FlightBlock::z, &FlightBlock::moveX,
                       &FlightBlock::moveY, &FlightBlock::moveZ, &FlightBlock::low, &FlightBlock::high,
                       &FlightBlock::halfX, &FlightBlock::halfY, &FlightBlock::sizeX, &FlightBlock::sizeY,
                       &FlightBlock::minX, &FlightBlock::minY, &FlightBlock::maxX, &FlightBlock::maxY})
        (b.*field)[to] = (a.*field)[from];
}
} // namespace

FlightTable::FlightTable(World& world, ShapeTable& shapes)
    : world_(&world), shapes_(&shapes),
      stepBits_(bitCast<uint32_t>(std::numeric_limits<float>::quiet_NaN())) {}

uint32_t FlightTable::add(Flight& flight, Transform& t) {
    const uint32_t row = uint32_t(state_.size());
    if (lane(row) == 0) {
        blocks_.emplace_back();
        for (uint32_t i = 0; i < FlightBlock::rows; ++i) clearLane(blocks_.back(), i);
    }
    setPosition(row, t.localPosition_);
    for (auto* v : {&stepX_, &stepY_, &stepZ_}) v->push_back(0);
    radius_.push_back(0);
    state_.push_back(0);
    shapeOf_.push_back(none);
    passesAtTake_.push_back(passes_);
    transform_.push_back(&t);
    flight_.push_back(&flight);
    setState(row, uint8_t(aim | (t.parent_ ? underParent : 0) | (t.hasChildren_ ? withChildren : 0)));
    return row;
}

void FlightTable::release(uint32_t row) {
    Transform& t = *transform_[row];
    if (isRoot(row)) {
        t.localPosition_ = position(row); // it is read after its row is gone, in this frame
        t.poseVersion_ += passesSince(row);
    }
    letGo(row);
    setState(row, 0);
    t.inFlight_ = false;
    flight_[row]->flightRow_ = none;
    transform_[row] = nullptr;
    flight_[row] = nullptr;
    ++holes_;
}

void FlightTable::setState(uint32_t row, uint8_t s) {
    attention_ += uint32_t(needsAttention(s)) - uint32_t(needsAttention(state_[row]));
    state_[row] = s;
    const bool moves = straight(s);
    FlightBlock& b = block(row);
    const uint32_t i = lane(row);
    b.moveX[i] = moves ? stepX_[row] : stays;
    b.moveY[i] = moves ? stepY_[row] : stays;
    b.moveZ[i] = moves ? stepZ_[row] : stays;
}

void FlightTable::setLive(uint32_t row, bool nowLive) {
    uint8_t s = state_[row];
    if (nowLive == bool(s & live)) return;
    if (nowLive) s |= aim; // aimed again
    setState(row, uint8_t((s & ~live) | (nowLive ? live : 0)));
    letGo(row); // it takes part, or no longer
}

void FlightTable::started(uint32_t row) { setState(row, state_[row] | startedBit); }

void FlightTable::reaim(uint32_t row) { setState(row, state_[row] | aim); }

void FlightTable::moved(uint32_t row, const Transform& t) {
    setState(row, uint8_t((state_[row] & ~throughTransform) | (t.parent_ ? underParent : 0) |
                          (t.hasChildren_ ? withChildren : 0)));
    letGo(row); // it may have turned or scaled: the shape is worked out again
}

uint32_t FlightTable::giveBack(uint32_t row) {
    const uint32_t passes = passesSince(row);
    passesAtTake_[row] = passes_;
    return passes;
}

void FlightTable::take(uint32_t row, Vec3 p) {
    setPosition(row, p);
    passesAtTake_[row] = passes_;
}

void FlightTable::follow(uint32_t row, uint32_t slot, const ShapeAround& a) {
    shapeOf_[row] = slot;
    FlightBlock& b = block(row);
    const uint32_t i = lane(row);
    b.halfX[i] = a.half.x;
    b.halfY[i] = a.half.y;
    b.sizeX[i] = a.size.x;
    b.sizeY[i] = a.size.y;
    radius_[row] = a.radius;
    // The sums the shape table makes for a shape centred on the position (`placeShape`).
    b.minX[i] = b.x[i] - a.half.x;
    b.minY[i] = b.y[i] - a.half.y;
    b.maxX[i] = b.minX[i] + a.size.x;
    b.maxY[i] = b.minY[i] + a.size.y;
}

void FlightTable::clearShape(uint32_t row) {
    FlightBlock& b = block(row);
    const uint32_t i = lane(row);
    b.halfX[i] = b.halfY[i] = b.sizeX[i] = b.sizeY[i] = noShape;
    b.minX[i] = b.minY[i] = b.maxX[i] = b.maxY[i] = noShape;
    radius_[row] = 0;
}

void FlightTable::letGo(uint32_t row) {
    if (shapeOf_[row] == none) return;
    shapes_->letGo(shapeOf_[row]);
    shapeOf_[row] = none;
    clearShape(row);
}

RowShapes FlightTable::rowShapes() const {
    return RowShapes{blocks_.data(), radius_.data(), shapeOf_.data()};
}

void FlightTable::aimRow(uint32_t row, float deltaTime) {
    const Vec3 step = flight_[row]->flightStep(deltaTime);
    const Vec2 band = flight_[row]->flightBand();
    stepX_[row] = step.x;
    stepY_[row] = step.y;
    stepZ_[row] = step.z;
    block(row).low[lane(row)] = band.x;
    block(row).high[lane(row)] = band.y;
    setState(row, uint8_t(state_[row] & ~aim));
}

void FlightTable::leave(uint32_t row) { WorldParts::markDestroyed(*world_, transform_[row]->object()); }

void FlightTable::fly(const UpdateRun& run, float deltaTime) {
    if (const uint32_t bits = bitCast<uint32_t>(deltaTime); bits != stepBits_) [[unlikely]] {
        // Steps are worked out for one frame time: every flight asks for its step again.
        for (uint32_t row = 0; row < state_.size(); ++row)
            if (transform_[row]) setState(row, state_[row] | aim);
        stepBits_ = bits;
    }
    ++passes_;
    if (!run.rowsOnly_) return flyInOrder(run, deltaTime);
    const std::vector<UpdateEntry>& list = *run.list_;
    const uint32_t first = list[run.begin_].flightRow, end = list[run.end_ - 1].flightRow + 1;
    if (attention_ != 0) {
        for (uint32_t row = first; row < end; ++row)
            if (needsAttention(state_[row])) {
                // One that moves through its transform may touch other rows (its children): the
                // run goes one by one, in order. Asking for a step touches nothing.
                if (state_[row] & throughTransform) return flyInOrder(run, deltaTime);
                aimRow(row, deltaTime);
            }
    }
    // The straight pass: every row of the stretch adds its move (-0 for those that stand still)
    // and writes its box. Destroying touches no other row, so the flights that left their band go
    // after the pass, in the run's order.
    outside_.clear();
    flyRows(blocks_.data(), first, end, outside_);
    for (const uint32_t row : outside_)
        if (straight(state_[row])) leave(row);
}

void FlightTable::flyInOrder(const UpdateRun& run, float deltaTime) {
    // The list and the table may grow during a component's update: both are read afresh.
    const std::vector<UpdateEntry>& list = *run.list_;
    for (size_t i = run.begin_; i < run.end_; ++i) {
        const uint32_t row = list[i].flightRow;
        if (row == none) {
            if (Component* c = run.ready(i - run.begin_)) c->update();
            continue;
        }
        if ((state_[row] & due) != due) continue;
        if (state_[row] & aim) aimRow(row, deltaTime);
        if (state_[row] & throughTransform) {
            Transform& t = *transform_[row];
            t.setPosition(t.position() + Vec3{stepX_[row], stepY_[row], stepZ_[row]});
            if (const float y = t.position().y;
                y < block(row).low[lane(row)] || y > block(row).high[lane(row)]) [[unlikely]]
                leave(row);
            continue;
        }
        outside_.clear();
        flyRows(blocks_.data(), row, row + 1, outside_);
        if (!outside_.empty()) [[unlikely]]
            leave(row);
    }
}

void FlightTable::packIfSparse(std::vector<UpdateEntry>& updaters) {
    const size_t count = state_.size();
    if (holes_ == 0 || (holes_ != count && (holes_ < 64 || holes_ * 2 < count))) return;
    newRow_.assign(count, none);
    uint32_t kept = 0;
    for (uint32_t row = 0; row < count; ++row) {
        if (!transform_[row]) continue;
        newRow_[row] = kept;
        if (kept != row) {
            copyLane(block(row), lane(row), block(kept), lane(kept));
            for (auto* v : {&stepX_, &stepY_, &stepZ_, &radius_}) (*v)[kept] = (*v)[row];
            state_[kept] = state_[row];
            shapeOf_[kept] = shapeOf_[row];
            passesAtTake_[kept] = passesAtTake_[row];
            transform_[kept] = transform_[row];
            flight_[kept] = flight_[row];
            transform_[kept]->flightRow_ = kept;
            flight_[kept]->flightRow_ = kept;
        }
        ++kept;
    }
    for (uint32_t row = kept; row % FlightBlock::rows != 0; ++row) clearLane(block(row), lane(row));
    blocks_.resize((kept + FlightBlock::rows - 1) / FlightBlock::rows);
    for (auto* v : {&stepX_, &stepY_, &stepZ_, &radius_}) v->resize(kept);
    state_.resize(kept);
    shapeOf_.resize(kept);
    passesAtTake_.resize(kept);
    transform_.resize(kept);
    flight_.resize(kept);
    holes_ = 0;
    for (UpdateEntry& e : updaters)
        if (e.flightRow != none) e.flightRow = newRow_[e.flightRow];
    shapes_->rowsMoved(newRow_);
}

} // namespace zv
