// Normal-map computation in one pass over the height image with integer neighbour sums.
#include <Tarrow/image/normalMap.h>

#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/ImageFormat.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

uint8_t quantize(float v) {
    // A value not above 0, NaN included, becomes 0.
    if (!(v > 0.0f)) {
        return 0;
    }
    // 1.0 maps to 255.5 before truncation and is stored as 255; 0.5 maps to 128.
    return uint8_t(std::min(v, 1.0f) * 255.0f + 0.5f);
}

} // namespace

// Reads the first byte of each height pixel from tightly packed rows. It writes RGBA8 with the
// normal in red, green and blue and a height value in alpha.
std::shared_ptr<CPUPixelTransferBuffer> computeNormalMap(int width, int height, int bytesPerPixel,
                                                         const uint8_t* heights, const BumpMapPreprocess& preprocess) {
    alwaysAssert(width > 0 && height > 0, "computeNormalMap: the image must have at least one pixel");
    alwaysAssert(bytesPerPixel >= 1, "computeNormalMap: pixels need at least one byte");
    alwaysAssert(heights != nullptr, "computeNormalMap: no height pixels");

    const std::shared_ptr<CPUPixelTransferBuffer> result =
        CPUPixelTransferBuffer::create(width, height, ImageFormat::RGBA8(), MemoryManager::create(), 1, 1);

    float zExtent = preprocess.zExtentPixels;
    // A negative extent is a fraction of the larger dimension: -0.5 on a 256 by 128 image gives
    // 128.
    if (!(zExtent >= 0.0f)) {
        zExtent = -(float(std::max(width, height)) * zExtent);
    }
    // Larger extents flatten the normals. An extent of 128 gives z = 15.9375, set against gradient
    // sums that reach 1020 in magnitude for byte heights.
    const float z = (255.0f / zExtent) * 8.0f;
    const float byteToUnit = 1.0f / 255.0f;
    // The float nearest 1 / (9 * 255): the mean of the nine heights as a fraction.
    const float meanOfNine = 0.00043572986f;

    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    const auto heightAt = [&](int x, int y) -> int {
        return heights[size_t(y) * rowBytes + size_t(x) * size_t(bytesPerPixel)];
    };

    for (int y = 0; y < height; ++y) {
        // Edges wrap, so row 0 takes its northern neighbour from the last row. With height 1,
        // north, south and the row itself are the same row and dy is 0.
        const int north = y == 0 ? height - 1 : y - 1;
        const int south = y == height - 1 ? 0 : y + 1;
        uint8_t* out = static_cast<uint8_t*>(result->row(y));
        for (int x = 0; x < width; ++x) {
            const int west = x == 0 ? width - 1 : x - 1;
            const int east = x == width - 1 ? 0 : x + 1;

            const int n = heightAt(x, north), s = heightAt(x, south);
            const int e = heightAt(east, y), w = heightAt(west, y);
            const int nw = heightAt(west, north), ne = heightAt(east, north);
            const int sw = heightAt(west, south), se = heightAt(east, south);
            const int c = heightAt(x, y);

            // Sobel-style sums that weight direct neighbours 2 and diagonals 1. Each lies in
            // -1020..1020, so the squares stay far within int range.
            const int dx = (2 * w + nw + sw) - (2 * e + ne + se);
            const int dy = (2 * s + sw + se) - (2 * n + nw + ne);
            // A flat area has dx = dy = 0, so the normal is (0, 0, 1) and the bytes come out as
            // 128, 128, 255.
            const float k = 1.0f / std::sqrt(float(dx * dx + dy * dy) + z * z);
            const float normalX = float(dx) * k;
            const float normalY = float(dy) * k;
            const float normalZ = z * k;

            float a = float(c) * byteToUnit;
            if (preprocess.lowPassFilter) {
                a = float(n + s + e + w + nw + ne + sw + se + c) * meanOfNine;
            }
            // Applied after the optional filter, so steeper pixels get a smaller alpha.
            if (preprocess.scaleZByNz) {
                a *= normalZ;
            }

            out[0] = quantize(0.5f * normalX + 0.5f);
            out[1] = quantize(0.5f * normalY + 0.5f);
            out[2] = quantize(0.5f * normalZ + 0.5f);
            out[3] = quantize(a);
            out += 4;
        }
    }
    return result;
}

} // namespace Tarrow
