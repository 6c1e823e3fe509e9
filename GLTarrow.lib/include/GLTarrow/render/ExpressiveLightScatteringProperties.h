// How a surface takes part in light transport beyond its material: shadow casting, its treatment
// of light arriving from sources, and its visibility to the eye. Carried by every surface.
#pragma once

#include <cstdint>

namespace Tarrow {

class Any;

class ExpressiveLightScatteringProperties {
public:
    enum Behavior : int32_t { PERFECT_ABSORPTION = 0, INVISIBLE = 1, PHYSICAL = 2 };

    /** "PERFECT_ABSORPTION", "INVISIBLE", "PHYSICAL", then null. */
    static const char* const* behaviorNames();

    /** Drawn into shadow maps; the only field the passes read. */
    bool castsShadows = true;
    Behavior behaviorForPathsFromSource = PHYSICAL;
    bool visibleForPathsFromEye = true;

    ExpressiveLightScatteringProperties() = default;

    /**
     A table named "ExpressiveLightScatteringProperties" with any of the three keys. A behaviour
     name must match exactly; one that matches none is read as PERFECT_ABSORPTION, as files written
     with such names always were. Other keys and wrong types raise the reader's ParseError.
    */
    explicit ExpressiveLightScatteringProperties(const Any& any);
};

} // namespace Tarrow
