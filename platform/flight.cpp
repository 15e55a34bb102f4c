/*
 * Hands runs of flying components to the world, and moves a component without a row through its
 * transform.
 */
#include "platform/flight.h"

#include "platform/object.h"
#include "platform/world.h"

namespace zv {

void Flight::fly(const UpdateRun& run) {
    // An empty run has no first component to take the world from.
    if (run.size() != 0) run.at(0).world().flyRun(run);
}

void Flight::update() {
    Transform& t = transform();
    t.setPosition(t.position() + flightStep(time().deltaTime));
    const Vec2 band = flightBand();
    if (const float y = t.position().y; y < band.x || y > band.y) destroy(object());
}

void Flight::reaim() { world().reaimFlight(*this); }

} // namespace zv
