// Byte-order handling around the image library.
#include "image/freeImageSupport.h"

#include <utility>

namespace Tarrow {

// Works on raw scan lines, so row order does not matter. Other bit depths and non-bitmap types
// return untouched.
void swapRedAndBlue(FIBITMAP* bitmap) {
    if (bitmap == nullptr || FreeImage_GetImageType(bitmap) != FIT_BITMAP) {
        return;
    }
    const unsigned bitsPerPixel = FreeImage_GetBPP(bitmap);
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        return;
    }
    const unsigned bytesPerPixel = bitsPerPixel / 8;
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* pixel = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned x = 0; x < width; ++x, pixel += bytesPerPixel) {
            std::swap(pixel[0], pixel[2]);
        }
    }
}

FIBITMAP* convertInLibraryOrder(FIBITMAP* source, FIBITMAP* (*conversion)(FIBITMAP*)) {
    toLibraryOrder(source);
    FIBITMAP* result = conversion(source);
    toEngineOrder(source);
    // When the conversion returns the source itself, that bitmap has already been swapped back
    // above, and swapping it again would leave it in library order.
    if (result != nullptr && result != source) {
        toEngineOrder(result);
    }
    return result;
}

} // namespace Tarrow
