// What the image code needs around the image library: owning bitmap pointers and the byte order.
//
// The library keeps 24- and 32-bit pixels blue first on little-endian machines; the engine keeps
// red first. Bitmaps are swapped after decoding and before anything that interprets channels.
#pragma once

#include <FreeImage.h>

#include <memory>

namespace Tarrow {

struct BitmapUnload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPointer = std::unique_ptr<FIBITMAP, BitmapUnload>;

// Exchanges the first and third byte of every 24- or 32-bit pixel; other bitmaps are left alone.
void swapRedAndBlue(FIBITMAP* bitmap);

// Library order to engine order and back; both do nothing where the library already stores red first.
inline void toEngineOrder(FIBITMAP* bitmap) {
    if constexpr (FI_RGBA_RED != 0) {
        swapRedAndBlue(bitmap);
    }
}
inline void toLibraryOrder(FIBITMAP* bitmap) {
    toEngineOrder(bitmap);
}

// Runs a library conversion that interprets channels on a bitmap in engine order: the source is
// presented in library order for the call and restored afterwards, and the result comes back in
// engine order. Null when the library refused.
FIBITMAP* convertInLibraryOrder(FIBITMAP* source, FIBITMAP* (*conversion)(FIBITMAP*));

} // namespace Tarrow
