// Every parameter of the screen-space ambient occlusion: sampling, the bilateral blur and which
// optional input buffers the passes read.
#pragma once

#include <Tarrow/core/Any.h>

namespace Tarrow {

/** Owned by the scene's lighting environment and handed to the effect each frame. */
class AmbientOcclusionSettings {
public:
    /** The largest blur radius the blur shader is built for. */
    static constexpr int maxBlurRadius = 6;

    /** Sampling radius in camera space (scene units); the intensity is divided by its sixth power. */
    float radius = 1.5f;
    float bias = 0.012f;
    float intensity = 1.0f;
    /** Samples per pixel; also picks the number of spiral turns of the sample pattern. */
    int numSamples = 19;
    float edgeSharpness = 1.0f;
    /** Pixels between blur taps; the blur needs at least 1. */
    int blurStepSize = 2;
    /** Taps on each side of the centre, 0 to maxBlurRadius; 0 turns the blur off. */
    int blurRadius = 4;
    /** Weigh normals in the blur too (only together with useNormalBuffer). */
    bool useNormalsInBlur = false;
    bool monotonicallyDecreasingBilateralWeights = false;
    bool useDepthPeelBuffer = false;
    /** Read normals from a normal buffer instead of deriving them from depth. */
    bool useNormalBuffer = false;
    /** Depth separation asked of whoever renders the peeled layer; the passes do not read it. */
    float depthPeelSeparationHint = 0.001f;
    bool enabled = true;

    AmbientOcclusionSettings() = default;

    /**
     A value named "AmbientOcclusionSettings" holding a table of the fields above, plus "samples"
     (for numSamples) and "blurStride" (for blurStepSize), which win when both names are given.
     Integers round half up. A negative sample count is raised to 0 and the blur radius is clamped
     to 0..maxBlurRadius (logged), since both index fixed tables in the effect. A wrong name, type
     or unknown key throws ParseError.
    */
    explicit AmbientOcclusionSettings(const Any& any);

    /** The thirteen fields; the second names are never written. */
    Any toAny() const;

    /** Turns of the sample spiral for numSamples: a table for 0..99, 5779 from 100 on, 1 below 0. */
    int numSpiralTurns() const;

    bool operator==(const AmbientOcclusionSettings& other) const = default;
};

} // namespace Tarrow
