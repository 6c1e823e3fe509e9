// Options of the heightfield-image model loader ("HeightfieldOptions { ... }").
#pragma once

#include <Tarrow/math/Vector2.h>

namespace Tarrow {

class Any;

class HeightfieldOptions {
public:
    /** Texture coordinates run from (0, 0) to this across the whole grid. */
    Vector2 textureScale = Vector2(1.0f, 1.0f);
    /** Also add the underside, wound the other way. */
    bool generateBackfaces = false;

    HeightfieldOptions() = default;

    /** A table named exactly "HeightfieldOptions"; other keys are ignored. Throws ParseError. */
    explicit HeightfieldOptions(const Any& any);

    bool operator==(const HeightfieldOptions& other) const = default;
};

} // namespace Tarrow
