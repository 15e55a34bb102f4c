#include "platform/flight.h"

#include "platform/object.h"
#include "platform/world_parts.h"

namespace zv {

void Flight::fly(const UpdateRun& run) {
    if (run.size() == 0) return;
    World& w = run.at(0).world();
    WorldParts::flights(w).fly(run, w.time().deltaTime);
}

void Flight::update() {
    Transform& t = transform();
    t.setPosition(t.position() + flightStep(time().deltaTime));
    const Vec2 band = flightBand();
    if (const float y = t.position().y; y < band.x || y > band.y) destroy(object());
}

void Flight::reaim() {
    if (flightRow_ != ~uint32_t(0)) WorldParts::flights(world()).reaim(flightRow_);
}

} // namespace zv
