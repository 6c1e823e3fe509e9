// Turns a height image into a normal map: RGB the surface normal, alpha the height.
#pragma once

#include <Tarrow/image/BumpMapPreprocess.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class CPUPixelTransferBuffer;

/**
 width x height pixels of bytesPerPixel bytes each (the component count of an 8-bit format: 1, 3
 or 4), rows packed, top row first; the first byte of each pixel is its height. The result is a
 packed RGBA8 buffer. Slopes come from a 3 x 3 Sobel-like sum whose neighbours wrap around the
 edges, so the map tiles; z is fixed by preprocess.zExtentPixels.
*/
std::shared_ptr<CPUPixelTransferBuffer> computeNormalMap(int width, int height, int bytesPerPixel,
                                                         const uint8_t* heights, const BumpMapPreprocess& preprocess);

} // namespace Tarrow
