// One pass of a separable Gaussian blur on the GPU, optionally shrinking the image along the way;
// two passes in perpendicular directions make the full 2-D blur (the film's bloom is one).
#pragma once

#include <Tarrow/core/stringUtils.h>

#include <memory>

namespace Tarrow {

class RenderDevice;
class Texture;
class Vector2;

/**
 Static functions only. The weights are computed on the CPU and baked into the shader as GLSL text,
 so each tap count compiles its own program variant once; the texts are cached per (taps, area)
 until exit. Main thread only.
*/
class GaussianBlur {
public:
    GaussianBlur() = delete;

    /**
     Blurs `source` along `direction` (the step between taps in source texels, rounded to whole
     texels: normally (1, 0) or (0, 1)) with N taps, into the current target of `rd` over (0, 0) to
     destSize. When destSize is smaller than the source the shader reduces by the power of two
     nearest to the ratio. `clear` clears the colour buffer first; `unitArea` chooses weights that
     sum to 1 instead of a centre weight of 1. The render state is restored on return. The target is
 meant to be a framebuffer: pixels are addressed in OpenGL's rows, as the source's texels are.

     The caller passes a non-null source, a destSize with no zero component and N >= 1 (odd).
    */
    static void apply(RenderDevice* rd, const std::shared_ptr<Texture>& source, const Vector2& direction, int N,
                      const Vector2& destSize, bool clear = true, bool unitArea = true);

    /**
     The GLSL declarations of the weights: "#define KERNEL_RADIUS r" with r = N / 2 + 1, then the
     array gaussCoef of the r weights from the outermost tap to the centre (the other half mirrors
     it), each printed "%10.8f". Built on the first request, then served from the cache.
    */
    static String kernelText(int N, bool unitArea);

    /**
     The reduction macro for one axis: round(log2(sourceSize / destSize)), 2 for a quarter, 0 for
     none. Ratios that are not powers of two take the nearest power.
    */
    static int logDownsample(int sourceSize, float destSize);
};

} // namespace Tarrow
