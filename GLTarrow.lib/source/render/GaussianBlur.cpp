// The separable Gaussian blur pass and the cached GLSL text of its weights.
#include <GLTarrow/render/GaussianBlur.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/launchShader.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/math/gaussianKernel.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// Builds GLSL defining KERNEL_RADIUS and the first half of the symmetric kernel up to its centre.
// With N = 5, half is 2, KERNEL_RADIUS is 3, and weights[0..2] are written, weights[2] being the
// centre. Without unitArea every weight is divided by the centre one, so the centre becomes 1 and
// the sum exceeds 1.
String buildKernelText(int N, bool unitArea) {
    Array<float> weights;
    gaussianKernel1D(weights, N, 0.16f * float(N));
    if (!unitArea) {
        const float centre = weights[(N - 1) / 2];
        for (int i = 0; i < N; ++i) {
            weights[i] /= centre;
        }
    }
    const int half = N / 2;
    String text = format("#define KERNEL_RADIUS %d\n", half + 1);
    text += "float gaussCoef[KERNEL_RADIUS] = float[KERNEL_RADIUS]( ";
    for (int i = 0; i < half; ++i) {
        text += format("%10.8f, ", double(weights[i]));
    }
    text += format("%10.8f);", double(weights[half]));
    return text;
}

} // namespace

// One cache per normalisation mode, keyed by N, so each text is built once and kept for the rest
// of the program.
String GaussianBlur::kernelText(int N, bool unitArea) {
    static Table<int, String> unitAreaCache;
    static Table<int, String> peakCache;
    Table<int, String>& cache = unitArea ? unitAreaCache : peakCache;
    if (const String* cached = cache.getPointer(N)) {
        return *cached;
    }
    cache.set(N, buildKernelText(N, unitArea));
    return *cache.getPointer(N);
}

// The base-2 log of the size ratio, rounded to the nearest integer (1.442695 turns the natural log
// into base 2). 1024 to 256 gives 2, and 1024 to 300 gives about 1.77, which rounds to 2.
int GaussianBlur::logDownsample(int sourceSize, float destSize) {
    return int(std::log(float(sourceSize) / destSize) * 1.442695f + 0.5f);
}

void GaussianBlur::apply(RenderDevice* rd, const std::shared_ptr<Texture>& source, const Vector2& direction, int N,
                         const Vector2& destSize, bool clear, bool unitArea) {
    Args args;
    args.preamble = kernelText(N, unitArea);

    // Negative destination sizes still give a valid rect, running from the negative value to 0.
    const Rect2D rect = Rect2D::xyxy(std::min(0.0f, destSize.x), std::min(0.0f, destSize.y),
                                     std::max(0.0f, destSize.x), std::max(0.0f, destSize.y));
    rd->push2D(rect);
    if (clear) {
        // Blending is set to replace inside the pushed state, so the clear overwrites what was
        // there.
        rd->setBlendFunc(GL_ONE, GL_ZERO, GL_FUNC_ADD);
        rd->clear(true, false, false);
    }

    args.setMacro("LOG_DOWNSAMPLE_X", logDownsample(source->width(), destSize.x));
    args.setMacro("LOG_DOWNSAMPLE_Y", logDownsample(source->height(), destSize.y));
    args.setUniform("source", source);
    // Each component of the direction is rounded to the nearest integer step, so (0.6, -0.4)
    // becomes (1, 0).
    args.setUniform("step", Vector2int32(int32_t(std::floor(direction.x + 0.5f)),
                                         int32_t(std::floor(direction.y + 0.5f))));
    args.setRect(rect, -1.0f);
    LAUNCH_SHADER("GaussianBlur_apply.*", args);

    rd->popState();
}

} // namespace Tarrow
