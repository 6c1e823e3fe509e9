// Helpers the RenderDevice source files share: float comparison that ignores NaN and rounding of
// rectangles to whole pixels.
#pragma once

namespace Tarrow::renderDevice {

/** Whether a new value differs from the mirrored one: less or greater. NaN never counts as a change. */
inline bool differs(float newValue, float mirrored) {
    return newValue < mirrored || newValue > mirrored;
}

/** Truncates towards zero; NaN gives 0 and values beyond the int range are clamped. */
int truncateToInt(double x);

/** Truncates x + 0.5 to an int; NaN gives 0 and values beyond the int range are clamped. */
int roundToPixel(double x);

struct PixelRectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/** Each edge rounded by itself, so abutting rectangles share their pixel edge. */
PixelRectangle pixelRectangle(double x, double y, double width, double height);

} // namespace Tarrow::renderDevice
