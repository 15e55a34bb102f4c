#pragma once
// The camera's own component: the camera stays where the scene puts it and never follows anyone.

#include "platform/component.h"

namespace zv {

class Cam final : public ComponentOf<Cam> {
public:
    /// Writes the camera's position back unchanged.
    void update() override;
};

} // namespace zv
