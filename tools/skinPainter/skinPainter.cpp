// Draws the engine's GUI skin, a light and quiet look with one blue accent, into one atlas and writes
// the skin file: the style records as Any text naming rectangles of the atlas, then the atlas PNG,
// all behind BinaryInput's compressed header. Every image is computed here; nothing is copied.
#include "../common/assetWriting.h"
#include "painting.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace skin;

namespace {

// Palette.
const Color ink = rgb(30, 34, 38);
const Color inkDisabled = rgb(154, 160, 166);
const Color accent = rgb(47, 124, 246);
const Color accentDark = rgb(30, 98, 210);
// The accent blue at 35% alpha, blended over what is already painted; it draws the soft outer ring
// of focused, unchecked check boxes and radio buttons.
const Color accentSoft = rgb(47, 124, 246, 0.35);
const Color white = rgb(255, 255, 255);
const Color windowBody = rgb(246, 247, 249);
const Color windowBorder = rgb(178, 184, 192);
const Color windowBorderDefocused = rgb(200, 205, 211);
const Color titleTop = rgb(253, 253, 254);
const Color titleBottom = rgb(231, 234, 238);
const Color titleDefocused = rgb(243, 244, 246);
const Color separator = rgb(208, 212, 218);
const Color controlBorder = rgb(190, 195, 202);
const Color controlBorderDisabled = rgb(220, 223, 227);
const Color controlFillDisabled = rgb(242, 243, 245);
const Color pressedTop = rgb(222, 226, 232);
const Color pressedBottom = rgb(232, 235, 240);
const Color track = rgb(208, 213, 220);
const Color trackDisabled = rgb(229, 232, 236);

// Rectangles are written as Rect2D::xywh of whole pixels.
std::string rect(double x, double y, double w, double h) {
    // Default stream formatting prints whole values without a decimal point, e.g. Rect2D::xywh(34,
    // 0, 30, 47); boxes handed in start at whole shelf positions.
    std::ostringstream out;
    out << "Rect2D::xywh(" << x << ", " << y << ", " << w << ", " << h << ")";
    return out.str();
}

std::string vec(double x, double y) {
    std::ostringstream out;
    out << "Vector2(" << x << ", " << y << ")";
    return out.str();
}

std::string fill(double x, double y, double w, double h) {
    return "Fill { source = " + rect(x, y, w, h) + "; hmode = \"STRETCH\"; vmode = \"STRETCH\"; }";
}

std::string pad(double left, double top, double right, double bottom) {
    return "Pad { topLeft = " + vec(left, top) + "; bottomRight = " + vec(right, bottom) + "; }";
}

// A horizontal three-piece strip: ends of width l and r, the middle stretched.
std::string stretchH(double x, double y, double w, double h, double l, double r) {
    // Trace for x 0, w 10, l 3, r 3: left covers 0 to 3, the centre fill starts at 3 with width 4,
    // right starts at 7 with width 3; w must be at least l + r.
    return "StretchRectH { left = " + rect(x, y, l, h) + "; center = " + fill(x + l, y, w - l - r, h) +
           "; right = " + rect(x + w - r, y, r, h) + "; }";
}

// Vertical counterpart of stretchH: t rows on top and b at the bottom stay fixed, the rows between
// stretch.
std::string stretchV(double x, double y, double w, double h, double t, double b) {
    return "StretchRectV { top = " + rect(x, y, w, t) + "; center = " + fill(x, y + t, w, h - t - b) +
           "; bottom = " + rect(x, y + h - b, w, b) + "; }";
}

// Nine pieces: corners at their size, edges and middle stretched.
std::string nineSlice(const Box& b, double l, double t, double r, double bottom) {
    // cw and ch are the stretched middle; for the 16 by 22 button cell with edges of 6 they come
    // to 4 and 10.
    const double cw = b.w - l - r, ch = b.h - t - bottom;
    // Top and bottom rows reuse stretchH, so their corners keep their size and only their middles
    // stretch; the middle row is three fills.
    return "StretchRectHV {\n        top = " + stretchH(b.x, b.y, b.w, t, l, r) +
           ";\n        centerLeft = " + fill(b.x, b.y + t, l, ch) +
           ";\n        centerCenter = " + fill(b.x + l, b.y + t, cw, ch) +
           ";\n        centerRight = " + fill(b.x + b.w - r, b.y + t, r, ch) +
           ";\n        bottom = " + stretchH(b.x, b.y + b.h - bottom, b.w, bottom, l, r) + ";\n    }";
}

/** Hands out atlas space row by row, with a pixel of air between images. */
class ShelfAllocator {
public:
    explicit ShelfAllocator(int width) : m_width(width) {}

    // Starts a new shelf, gap pixels below the tallest image of the current one, when the image
    // would cross the right edge. The cursor advances by int(w), so widths should be whole. Height
    // is never checked here; paintSkin compares usedHeight with the atlas once everything is
    // placed.
    Box place(double w, double h) {
        if (m_x + w > m_width) {
            m_y += m_rowHeight + gap;
            m_x = 0;
            m_rowHeight = 0;
        }
        const Box b{double(m_x), double(m_y), w, h};
        m_x += int(w) + gap;
        m_rowHeight = std::max(m_rowHeight, int(h));
        return b;
    }

    // Bottom of the current shelf, the number of atlas rows touched so far.
    int usedHeight() const { return m_y + m_rowHeight; }

private:
    static constexpr int gap = 2;
    int m_width;
    int m_x = 0;
    int m_y = 0;
    int m_rowHeight = 0;
};

constexpr int atlasWidth = 512;
constexpr int atlasHeight = 512;

// State of one painting run: each painter takes space from shelf, draws into canvas and appends
// its record to text, so the order of calls fixes both the atlas layout and the record order.
struct Skin {
    Canvas canvas{atlasWidth, atlasHeight};
    ShelfAllocator shelf{atlasWidth};
    std::ostringstream text;
};

// Places n images of one size in a row; returns the first and the stride between them.
Box placeStates(Skin& skin, double w, double h, int n, double& stride) {
    // Reserves one strip for all n states so they share a shelf, gap pixels apart, and records can
    // reach later states by whole strides from the first. Example: six states 16 wide take 6 * 16
    // + 5 * 2 = 106 pixels with stride 18.
    const double gap = 2;
    const Box all = skin.shelf.place(n * w + (n - 1) * gap, h);
    stride = w + gap;
    return {all.x, all.y, w, h};
}

// --- Windows ------------------------------------------------------------------------------------

struct WindowLook {
    double title;   // title bar height
    double radius;  // corner radius
    bool titleBar;  // draws a title bar
};

// Shadow reach around the window rectangle.
constexpr double padLeft = 6, padTop = 4, padRight = 6, padBottom = 8;

// image is the whole cell; the window proper is inset by the pad constants to leave room for its
// shadow, which sits 2 pixels lower and is wider and darker when focused. Order matters: shadow,
// body, title bar, then the border over all of them.
void paintWindow(Canvas& c, const Box& image, const WindowLook& look, bool focused) {
    const Box window{image.x + padLeft, image.y + padTop, image.w - padLeft - padRight, image.h - padTop - padBottom};
    shadow(c, window.moved(0, 2), look.radius, focused ? 7 : 5, focused ? 0.22 : 0.12);
    fillRoundRect(c, window, look.radius, Paint::solid(windowBody));
    if (look.titleBar) {
        // The title bar, rounded at the top only: paint it as a rounded box and cover its lower corners.
        const Box bar{window.x, window.y, window.w, look.title};
        const Paint titlePaint = focused ? Paint::vertical(titleTop, titleBottom, bar.y, bar.y + bar.h)
                                         : Paint::solid(titleDefocused);
        // Trace for title 24, radius 7: the rounded box is 31 tall, and the square body-coloured
        // fill over its rows 24 to 31 squares off the bar's lower corners.
        fillRoundRect(c, {bar.x, bar.y, bar.w, bar.h + look.radius}, look.radius, titlePaint);
        fillRoundRect(c, {bar.x, bar.y + bar.h, bar.w, look.radius}, 0, Paint::solid(windowBody));
        // The 1-pixel separator is the bar's own last row.
        fillRoundRect(c, {bar.x, bar.y + bar.h - 1, bar.w, 1}, 0, Paint::solid(separator));
    }
    strokeRoundRect(c, window, look.radius, 1, focused ? windowBorder : windowBorderDefocused);
}

// Writes a Window record; the image holds the focused look and, one stride right, the defocused one.
void window(Skin& skin, const char* key, const WindowLook& look, const std::string& fonts) {
    // Slices cover the shadow pad plus the corner radius, and at the top the title bar when it is
    // taller. For window (title 24, radius 7): l = r = 13, t = 28, b = 15, so the cell is 30 by 47
    // with a 4 by 4 stretched middle, and the defocused copy sits stride 32 to the right.
    const double l = padLeft + look.radius, r = padRight + look.radius;
    const double t = padTop + std::max(look.title, look.radius), b = padBottom + look.radius;
    double stride = 0;
    const Box image = placeStates(skin, l + r + 4, t + b + 4, 2, stride);
    paintWindow(skin.canvas, image, look, true);
    paintWindow(skin.canvas, image.moved(stride, 0), look, false);
    // focused and defocused are offsets from base, which names the focused copy; borderThickness
    // takes the title height as its top, so drawer and menu get 4.
    skin.text << "    " << key << " = Window {\n" << fonts << "        base = " << nineSlice(image, l, t, r, b)
              << ";\n        borderPad = " << pad(padLeft, padTop, padRight, padBottom)
              << ";\n        borderThickness = " << pad(1, look.title, 1, 1)
              << ";\n        clientPad = " << pad(4, 4, 4, 4) << ";\n        focused = " << vec(0, 0)
              << ";\n        defocused = " << vec(stride, 0) << ";\n    };\n";
}

void closeButton(Skin& skin) {
    // Four circles: focused up (hovered), focused down, defocused (window focused), window defocused.
    const double size = 14;
    double stride = 0;
    // 14-pixel cells with stride 16; inset(1) leaves 12 by 12 and roundRectDistance clamps the
    // radius of 14 to half of that, so each button is a circle.
    const Box first = placeStates(skin, size, size, 4, stride);
    const Color fills[4] = {rgb(240, 90, 79), rgb(201, 68, 59), rgb(240, 104, 94), rgb(214, 217, 222)};
    for (int i = 0; i < 4; ++i) {
        const Box b = first.moved(i * stride, 0).inset(1);
        fillRoundRect(skin.canvas, b, size, Paint::solid(fills[i]));
        strokeRoundRect(skin.canvas, b, size, 1, i == 3 ? rgb(190, 194, 200) : rgb(190, 60, 52));
        // Only the two focused states show the cross: two 1.4-pixel strokes through the centre
        // reaching 2.6 pixels each way.
        if (i < 2) {
            const double cx = b.x + b.w / 2, cy = b.y + b.h / 2, d = 2.6;
            const Color mark = rgb(90, 20, 16, 0.9);
            strokePath(skin.canvas, {{cx - d, cy - d}, {cx + d, cy + d}}, 1.4, mark);
            strokePath(skin.canvas, {{cx - d, cy + d}, {cx + d, cy - d}}, 1.4, mark);
        }
    }
    // base is the first circle; every other state is a whole number of strides to its right.
    skin.text << "    closeButton = WindowButton { base = " << rect(first.x, first.y, size, size)
              << "; focusedUp = " << vec(0, 0) << "; focusedDown = " << vec(stride, 0)
              << "; defocused = " << vec(2 * stride, 0) << "; windowDefocused = " << vec(3 * stride, 0) << "; };\n";
}

// --- Buttons ------------------------------------------------------------------------------------

enum ButtonState { FOCUSED_DOWN, FOCUSED_UP, DEFOCUSED_DOWN, DEFOCUSED_UP, DISABLED_DOWN, DISABLED_UP };

// Enumerator order is the order of images in the strip: button paints state s at s * stride and
// writes the same offsets, so reordering the enum moves both together, while dropDownList picks
// its states by name.
void paintButton(Canvas& c, const Box& b, ButtonState state, bool tool) {
    const double radius = 4;
    const bool down = state == FOCUSED_DOWN || state == DEFOCUSED_DOWN || state == DISABLED_DOWN;
    const bool focused = state == FOCUSED_DOWN || state == FOCUSED_UP;
    const bool disabled = state == DISABLED_DOWN || state == DISABLED_UP;
    // Half a pixel in, so the smoothed edge stays inside the cell and never reaches the gap.
    const Box body = b.inset(0.5);
    // For tool buttons this leaves the DEFOCUSED_UP and DISABLED_UP cells fully transparent.
    if (tool && !down && !focused) {
        return; // flat until the mouse comes near
    }
    // Enabled up states get a 7% black copy 0.8 pixel lower as a drop shadow.
    if (!disabled && !down) {
        fillRoundRect(c, body.moved(0, 0.8), radius, Paint::solid(rgb(0, 0, 0, 0.07)));
    }
    // First match wins: down beats disabled, so DISABLED_DOWN gets the pressed gradient; enabled
    // tool buttons get a slightly darker gradient than plain ones.
    Paint paint = Paint::vertical(white, rgb(243, 244, 246), body.y, body.y + body.h);
    if (down) {
        paint = Paint::vertical(pressedTop, pressedBottom, body.y, body.y + body.h);
    } else if (disabled) {
        paint = Paint::solid(controlFillDisabled);
    } else if (tool) {
        paint = Paint::vertical(rgb(250, 251, 252), rgb(238, 240, 243), body.y, body.y + body.h);
    }
    fillRoundRect(c, body, radius, paint);
    Color border = disabled ? controlBorderDisabled : controlBorder;
    // Focus shows only on enabled states: the dark accent when pressed, a lighter blue when up.
    if (focused && !disabled) {
        border = down ? accentDark : rgb(120, 164, 236);
    }
    strokeRoundRect(c, body, radius, 1, border);
}

void button(Skin& skin, const char* key, bool tool) {
    // 6-pixel slices around a 4 by 10 middle give 16 by 22 cells; six states at stride 18.
    const double edge = 6, w = 2 * edge + 4, h = 2 * edge + 10;
    double stride = 0;
    const Box first = placeStates(skin, w, h, 6, stride);
    for (int s = 0; s < 6; ++s) {
        paintButton(skin.canvas, first.moved(s * stride, 0), ButtonState(s), tool);
    }
    // The enumerator's value times the stride, e.g. DEFOCUSED_UP (3) gives Vector2(54, 0).
    const auto offset = [&](ButtonState s) { return vec(int(s) * stride, 0); };
    skin.text << "    " << key << " = Button {\n        base = " << nineSlice(first, edge, edge, edge, edge)
              << ";\n        textOffset = " << vec(0, 0) << ";\n        enabled = Button::Focus { focused = Button::Pair { down = "
              << offset(FOCUSED_DOWN) << "; up = " << offset(FOCUSED_UP)
              << "; }; defocused = Button::Pair { down = " << offset(DEFOCUSED_DOWN) << "; up = " << offset(DEFOCUSED_UP)
              << "; }; };\n        disabled = Button::Pair { down = " << offset(DISABLED_DOWN)
              << "; up = " << offset(DISABLED_UP) << "; };\n    };\n";
}

// --- Check boxes and radio buttons --------------------------------------------------------------

void paintCheckable(Canvas& c, const Box& b, bool radio, bool checked, bool focused, bool disabled) {
    // For radio buttons a radius of the full width is clamped to half the box, giving a circle.
    const double radius = radio ? b.w : 3.5;
    const Box box = b.inset(0.5);
    if (checked) {
        const Color fillColor = disabled ? rgb(170, 196, 240) : (focused ? accentDark : accent);
        fillRoundRect(c, box, radius, Paint::solid(fillColor));
        const Color mark = disabled ? rgb(240, 244, 250) : white;
        if (radio) {
            const double cx = box.x + box.w / 2, cy = box.y + box.h / 2;
            // A 5 by 5 box whose radius of 3 is clamped to 2.5, so the dot is round.
            fillRoundRect(c, {cx - 2.5, cy - 2.5, 5, 5}, 3, Paint::solid(mark));
        } else {
            // Check mark in the 14-pixel box left by inset(0.5): down from the left to a low
            // point, then up to the upper right.
            strokePath(c, {{box.x + 3.5, box.y + 7.3}, {box.x + 6.0, box.y + 9.8}, {box.x + 10.6, box.y + 4.2}}, 1.8,
                       mark);
        }
    } else {
        fillRoundRect(c, box, radius, Paint::solid(disabled ? controlFillDisabled : white));
        const Color border = disabled ? controlBorderDisabled : (focused ? accent : controlBorder);
        strokeRoundRect(c, box, radius, 1, border);
        // Only unchecked, enabled, focused boxes get this halo, a translucent ring one pixel
        // outside the border.
        if (focused && !disabled) {
            strokeRoundRect(c, box.inset(-1), radius + 1, 1, accentSoft);
        }
    }
}

void checkable(Skin& skin, const char* key, bool radio) {
    const double size = 15;
    double stride = 0;
    const Box first = placeStates(skin, size, size, 6, stride);
    // Order: focused checked, focused unchecked, defocused checked, defocused unchecked, disabled
    // checked, disabled unchecked.
    for (int i = 0; i < 6; ++i) {
        // The index gives the state: even indexes are checked, 0 and 1 focused, 4 and 5 disabled,
        // matching the order above.
        paintCheckable(skin.canvas, first.moved(i * stride, 0), radio, i % 2 == 0, i < 2, i >= 4);
    }
    // Checkable records take a full rectangle per state rather than an offset from a base.
    const auto image = [&](int i) { return rect(first.x + i * stride, first.y, size, size); };
    skin.text << "    " << key << " = Checkable {\n        enabled = Checkable::Focus { focused = Checkable::Pair { checked = "
              << image(0) << "; unchecked = " << image(1) << "; }; defocused = Checkable::Pair { checked = " << image(2)
              << "; unchecked = " << image(3) << "; }; };\n        disabled = Checkable::Pair { checked = " << image(4)
              << "; unchecked = " << image(5) << "; };\n        textOffset = " << vec(5, 0) << ";\n    };\n";
}

// --- Sliders and scroll bars --------------------------------------------------------------------

void slider(Skin& skin) {
    const double barHeight = 5, barWidth = 10;
    double barStride = 0;
    // A 10 by 5 track, enabled then disabled; radius 2.5 rounds the ends, and the record's 3-pixel
    // ends keep them whole while the 4-pixel middle stretches.
    const Box bar = placeStates(skin, barWidth, barHeight, 2, barStride);
    fillRoundRect(skin.canvas, bar, 2.5, Paint::solid(track));
    fillRoundRect(skin.canvas, bar.moved(barStride, 0), 2.5, Paint::solid(trackDisabled));

    const double thumb = 15;
    double thumbStride = 0;
    // Focused, defocused, disabled; inset(1.5) leaves 12 by 12, the radius clamps to a circle, and
    // the enabled two get a shadow 0.7 pixel lower.
    const Box first = placeStates(skin, thumb, thumb, 3, thumbStride);
    for (int i = 0; i < 3; ++i) {
        const Box b = first.moved(i * thumbStride, 0).inset(1.5);
        const bool disabled = i == 2;
        if (!disabled) {
            shadow(skin.canvas, b.moved(0, 0.7), thumb, 1.5, 0.25);
        }
        fillRoundRect(skin.canvas, b, thumb, Paint::solid(disabled ? controlFillDisabled : white));
        // The focused thumb alone gets an accent border and a 4-pixel accent dot in its middle.
        strokeRoundRect(skin.canvas, b, thumb, 1, i == 0 ? accent : (disabled ? controlBorderDisabled : controlBorder));
        if (i == 0) {
            const double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
            fillRoundRect(skin.canvas, {cx - 2, cy - 2, 4, 4}, 2, Paint::solid(accent));
        }
    }
    skin.text << "    horizontalSlider = HSlider {\n        bar = HSlider::Bar { base = "
              << stretchH(bar.x, bar.y, barWidth, barHeight, 3, 3) << "; enabled = " << vec(0, 0)
              << "; disabled = " << vec(barStride, 0) << "; };\n        thumb = HSlider::Thumb { base = "
              << rect(first.x, first.y, thumb, thumb) << "; enabled = HSlider::Thumb::Focus { focused = " << vec(0, 0)
              << "; defocused = " << vec(thumbStride, 0) << "; }; disabled = " << vec(2 * thumbStride, 0)
              << "; };\n    };\n";
}

// Draws an arrow head pointing in direction (dx, dy) centred in the box.
void arrow(Canvas& c, const Box& b, double dx, double dy, const Color& color) {
    // The tip lies s/2 ahead of the centre, the two arm ends s/2 behind it and s to either side
    // along the perpendicular. For up (0, -1) the perpendicular is (1, 0) and the points are (cx +
    // 2.6, cy + 1.3), (cx, cy - 1.3), (cx - 2.6, cy + 1.3).
    const double cx = b.x + b.w / 2, cy = b.y + b.h / 2, s = 2.6;
    // Perpendicular of the direction.
    const double px = -dy, py = dx;
    strokePath(c, {{cx - dx * s * 0.5 + px * s, cy - dy * s * 0.5 + py * s}, {cx + dx * s * 0.5, cy + dy * s * 0.5},
                   {cx - dx * s * 0.5 - px * s, cy - dy * s * 0.5 - py * s}},
               1.3, color);
}

// Scroll bars: a sheet of the two buttons and the track, repeated for the focused state, and a
// thumb with its own two states. vertical selects the orientation.
void scrollBar(Skin& skin, bool vertical) {
    const double size = 15, trackLength = 10, thumbLength = 16;
    // Sheet layout along the bar's axis: first button, track, second button.
    const double sheetLong = size + trackLength + size;
    double sheetStride = 0;
    // States sit side by side whatever the orientation, so the stride is always horizontal: 17 for
    // vertical 15 by 40 sheets, 42 for horizontal 40 by 15 ones.
    const Box sheet = vertical ? placeStates(skin, size, sheetLong, 2, sheetStride)
                               : placeStates(skin, sheetLong, size, 2, sheetStride);
    // Turns a position and length along the bar's axis into a box the full bar thickness across.
    const auto along = [&](const Box& origin, double at, double length) {
        return vertical ? Box{origin.x, origin.y + at, size, length} : Box{origin.x + at, origin.y, length, size};
    };
    for (int state = 0; state < 2; ++state) {
        const Box s = sheet.moved(state * sheetStride, 0);
        // State 0 is focused with darker arrows; state 1 is defocused.
        const Color arrowColor = state == 0 ? rgb(70, 76, 84) : rgb(128, 134, 142);
        const Box all = along(s, 0, sheetLong);
        fillRoundRect(skin.canvas, all, 0, Paint::solid(rgb(241, 242, 244)));
        // A hairline along the side that faces the content.
        fillRoundRect(skin.canvas, vertical ? Box{all.x, all.y, 1, all.h} : Box{all.x, all.y, all.w, 1}, 0,
                      Paint::solid(rgb(222, 225, 229)));
        // The first button's arrow points up or left, the second's down or right.
        arrow(skin.canvas, along(s, 0, size), vertical ? 0 : -1, vertical ? -1 : 0, arrowColor);
        arrow(skin.canvas, along(s, size + trackLength, size), vertical ? 0 : 1, vertical ? 1 : 0, arrowColor);
    }
    double thumbStride = 0;
    const Box thumb = vertical ? placeStates(skin, size, thumbLength, 2, thumbStride)
                               : placeStates(skin, thumbLength, size, 2, thumbStride);
    for (int state = 0; state < 2; ++state) {
        const Box t = thumb.moved(state * thumbStride, 0);
        fillRoundRect(skin.canvas, t, 0, Paint::solid(rgb(241, 242, 244)));
        fillRoundRect(skin.canvas, vertical ? Box{t.x, t.y, 1, t.h} : Box{t.x, t.y, t.w, 1}, 0,
                      Paint::solid(rgb(222, 225, 229)));
        // The visible pill: 4 pixels in from the content side, 3 from the other, 1 from each end;
        // its radius of 4 is half its 8-pixel width, so its ends are round.
        const Box pill = vertical ? Box{t.x + 4, t.y + 1, size - 7, thumbLength - 2}
                                  : Box{t.x + 1, t.y + 4, thumbLength - 2, size - 7};
        fillRoundRect(skin.canvas, pill, 4, Paint::solid(state == 0 ? rgb(150, 157, 166) : rgb(194, 199, 206)));
    }
    // Thumb ends of 6 hold the 1-pixel margin and the pill's 4-pixel round end, so stretching
    // touches only its straight part.
    const double end = 6;
    if (vertical) {
        // Buttons and track are cut from the focused sheet, the track as its 10-pixel middle with
        // 3-pixel ends; the enabled offsets reach the defocused sheet one sheetStride right.
        skin.text << "    verticalScrollBar = VScrollBar {\n        topButton = " << rect(sheet.x, sheet.y, size, size)
                  << ";\n        bottomButton = " << rect(sheet.x, sheet.y + size + trackLength, size, size)
                  << ";\n        bar = VScrollBar::Bar { base = " << stretchV(sheet.x, sheet.y + size, size, trackLength, 3, 3)
                  << "; };\n        thumb = VScrollBar::Thumb { base = "
                  << stretchV(thumb.x, thumb.y, size, thumbLength, end, end)
                  << "; thumbEnabled = VScrollBar::Focus { focused = " << vec(0, 0) << "; defocused = "
                  << vec(thumbStride, 0) << "; }; };\n        enabled = VScrollBar::Focus { focused = " << vec(0, 0)
                  << "; defocused = " << vec(sheetStride, 0) << "; };\n    };\n";
    } else {
        skin.text << "    horizontalScrollBar = HScrollBar {\n        leftButton = " << rect(sheet.x, sheet.y, size, size)
                  << ";\n        rightButton = " << rect(sheet.x + size + trackLength, sheet.y, size, size)
                  << ";\n        bar = HScrollBar::Bar { base = " << stretchH(sheet.x + size, sheet.y, trackLength, size, 3, 3)
                  << "; };\n        thumb = HScrollBar::Thumb { base = "
                  << stretchH(thumb.x, thumb.y, thumbLength, size, end, end)
                  << "; thumbEnabled = HScrollBar::Focus { focused = " << vec(0, 0) << "; defocused = "
                  << vec(thumbStride, 0) << "; }; };\n        enabled = HScrollBar::Focus { focused = " << vec(0, 0)
                  << "; defocused = " << vec(sheetStride, 0) << "; };\n    };\n";
    }
}

// --- Fields, lists, panes, selection -----------------------------------------------------------

// Text boxes and canvases share these three images: focused, defocused, disabled.
struct FieldImages {
    // first is the focused image, with defocused and disabled following at stride; edge is the
    // nine-slice border width.
    Box first;
    double stride = 0;
    double edge = 4;
};

FieldImages fieldImages(Skin& skin) {
    FieldImages f;
    // 12 by 12 cells, 4-pixel slices around a 4-pixel middle, stride 14; borders are accent,
    // controlBorder and controlBorderDisabled in that order.
    f.first = placeStates(skin, 2 * f.edge + 4, 2 * f.edge + 4, 3, f.stride);
    for (int i = 0; i < 3; ++i) {
        const Box b = f.first.moved(i * f.stride, 0).inset(0.5);
        fillRoundRect(skin.canvas, b, 3, Paint::solid(i == 2 ? controlFillDisabled : white));
        strokeRoundRect(skin.canvas, b, 3, 1, i == 0 ? accent : (i == 1 ? controlBorder : controlBorderDisabled));
    }
    return f;
}

void textBoxAndCanvas(Skin& skin) {
    const FieldImages f = fieldImages(skin);
    // Text boxes and canvases point at the same three cells and differ only in padding.
    const std::string base = nineSlice(f.first, f.edge, f.edge, f.edge, f.edge);
    const std::string focus = "TextBox::Focus { focused = " + vec(0, 0) + "; defocused = " + vec(f.stride, 0) + "; }";
    skin.text << "    textBox = TextBox {\n        base = " << base << ";\n        textPad = " << pad(5, 2, 5, 2)
              << ";\n        enabled = " << focus << ";\n        disabled = " << vec(2 * f.stride, 0) << ";\n    };\n";
    skin.text << "    canvas = Canvas {\n        base = " << base << ";\n        pad = " << pad(3, 3, 3, 3)
              << ";\n        enabled = " << focus << ";\n        disabled = " << vec(2 * f.stride, 0) << ";\n    };\n";
}

void dropDownList(Skin& skin) {
    // A 6-pixel left end, 4 stretchable pixels and a 22-pixel right end for the arrows: 32 by 22
    // cells at stride 34.
    const double h = 22, left = 6, right = 22, w = left + 4 + right;
    double stride = 0;
    const Box first = placeStates(skin, w, h, 4, stride);
    // focused down, focused up, defocused, disabled.
    const ButtonState looks[4] = {FOCUSED_DOWN, FOCUSED_UP, DEFOCUSED_UP, DISABLED_UP};
    for (int i = 0; i < 4; ++i) {
        const Box b = first.moved(i * stride, 0);
        paintButton(skin.canvas, b, looks[i], false);
        const Color mark = i == 3 ? inkDisabled : (i < 2 ? accentDark : rgb(90, 96, 104));
        // The arrows centre at x + 20, one pixel left of the middle of the right end, with
        // chevrons above and below cy; the divider is 1 pixel wide at x + 10, 4 pixels short of
        // the top and bottom.
        const double cx = b.x + w - right / 2 - 1, cy = b.y + h / 2;
        strokePath(skin.canvas, {{cx - 3, cy - 1.5}, {cx, cy - 4.5}, {cx + 3, cy - 1.5}}, 1.3, mark);
        strokePath(skin.canvas, {{cx - 3, cy + 1.5}, {cx, cy + 4.5}, {cx + 3, cy + 1.5}}, 1.3, mark);
        fillRoundRect(skin.canvas, {b.x + w - right, b.y + 4, 1, h - 8}, 0, Paint::solid(rgb(214, 218, 224)));
    }
    // The 22-pixel right end keeps arrows and divider unstretched; textPad's right of 24 keeps
    // text clear of them.
    skin.text << "    dropDownList = DropDownList {\n        base = " << stretchH(first.x, first.y, w, h, left, right)
              << ";\n        textPad = " << pad(7, 2, right + 2, 2)
              << ";\n        enabled = DropDownList::Focus { focused = DropDownList::Pair { down = " << vec(0, 0)
              << "; up = " << vec(stride, 0) << "; }; defocused = " << vec(2 * stride, 0)
              << "; };\n        disabled = " << vec(3 * stride, 0) << ";\n    };\n";
}

void panes(Skin& skin) {
    const double edge = 5;
    double stride = 0;
    // Two 14 by 14 cells at stride 16 with 5-pixel slices; the simple frame is only a stroke, so
    // its inside stays transparent.
    const Box first = placeStates(skin, 2 * edge + 4, 2 * edge + 4, 2, stride);
    // Simple: a hairline frame. Ornate: a tinted group box.
    strokeRoundRect(skin.canvas, first.inset(0.5), 4, 1, rgb(214, 218, 223));
    const Box ornate = first.moved(stride, 0).inset(0.5);
    fillRoundRect(skin.canvas, ornate, 4, Paint::solid(rgb(237, 239, 242)));
    strokeRoundRect(skin.canvas, ornate, 4, 1, rgb(206, 210, 216));
    skin.text << "    simplePane = Pane {\n        frame = " << nineSlice(first, edge, edge, edge, edge)
              << ";\n        clientPad = " << pad(4, 4, 4, 4) << ";\n    };\n";
    skin.text << "    ornatePane = Pane {\n        frame = " << nineSlice(first.moved(stride, 0), edge, edge, edge, edge)
              << ";\n        clientPad = " << pad(5, 5, 5, 5) << ";\n    };\n";
}

void selection(Skin& skin) {
    const double edge = 4;
    // A single image needs no strip, so the shelf is asked directly.
    const Box b = skin.shelf.place(2 * edge + 4, 2 * edge + 4);
    fillRoundRect(skin.canvas, b, 3, Paint::vertical(rgb(70, 140, 250), accent, b.y, b.y + b.h));
    skin.text << "    selection = " << nineSlice(b, edge, edge, edge, edge) << ";\n";
}

// face is written only when asked for; channels go out as 0 to 1 fractions at default stream
// precision, with alpha fixed at 1.
std::string textStyle(double size, const Color& color, bool face) {
    std::ostringstream out;
    out << "TextStyle { ";
    if (face) {
        out << "face = \"arial.fnt\"; ";
    }
    out << "size = " << size << "; color = Color4(" << color.r << ", " << color.g << ", " << color.b << ", 1); }";
    return out.str();
}

std::string paintSkin(Skin& skin) {
    // Opens the block closed at the end; the calls below append records and take atlas space in
    // the same order, so inserting a call shifts every later image.
    skin.text << "GuiTheme {\n    format = 1;\n";
    skin.text << "    font = " << textStyle(11, ink, true) << ";\n";
    skin.text << "    disabledFont = " << textStyle(11, inkDisabled, false) << ";\n";
    skin.text << "    windowButtonStyle = \"osx\";\n";

    const std::string windowFonts = "        font = " + textStyle(12, ink, false) +
                                    ";\n        defocusedFont = " + textStyle(12, rgb(140, 146, 153), false) + ";\n";
    const std::string toolFonts = "        font = " + textStyle(10, ink, false) +
                                  ";\n        defocusedFont = " + textStyle(10, rgb(140, 146, 153), false) + ";\n";
    // WindowLook fields in order: title height, corner radius, title bar.
    window(skin, "window", {24, 7, true}, windowFonts);
    window(skin, "dialogWindow", {24, 7, true}, windowFonts);
    window(skin, "toolWindow", {18, 5, true}, toolFonts);
    window(skin, "drawer", {4, 3, false}, "");
    window(skin, "menu", {4, 5, false}, "");
    closeButton(skin);
    button(skin, "button", false);
    button(skin, "toolButton", true);
    checkable(skin, "checkBox", false);
    checkable(skin, "radioButton", true);
    slider(skin);
    scrollBar(skin, true);
    scrollBar(skin, false);
    textBoxAndCanvas(skin);
    dropDownList(skin);
    panes(skin);
    selection(skin);
    skin.text << "}\n";
    // Checked after all placements: the canvas discards pixels past its edge, so an overflow would
    // otherwise pass unnoticed.
    if (skin.shelf.usedHeight() > atlasHeight) {
        throw std::runtime_error("the skin images do not fit in the atlas");
    }
    return skin.text.str();
}

} // namespace

int main(int argc, char** argv) {
    std::string output;
    std::string atlasOutput;
    // A flag without its value, or any other word, ends the run with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (argument == "--atlas" && i + 1 < argc) {
            atlasOutput = argv[++i];
        } else {
            std::fprintf(stderr, "skinPainter: unknown argument '%s'\n", argument.c_str());
            return 2;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "usage: skinPainter --output skin.gtm [--atlas atlas.png]\n");
        return 2;
    }
    try {
        Skin skin;
        const std::string text = paintSkin(skin);
        // The atlas keeps only the rows in use, rounded up to a power of two.
        int height = 1;
        // E.g. a used height of 300 gives 512, while 256 stays 256.
        while (height < skin.shelf.usedHeight()) {
            height *= 2;
        }
        // Straight-alpha bytes for all 512 canvas rows; the resize keeps the first height rows and
        // drops the unused ones below.
        std::vector<uint8_t> pixels = skin.canvas.rgba8();
        pixels.resize(size_t(atlasWidth) * height * 4);
        const std::vector<uint8_t> png = assetWriting::encodePng(pixels, atlasWidth, height);
        // With --atlas the same PNG is also written as a file of its own.
        if (!atlasOutput.empty()) {
            assetWriting::writeFile(atlasOutput, png);
        }

        // A length-prefixed label, format number 1, the records text, then the PNG bytes to the
        // end.
        assetWriting::LittleEndianWriter payload;
        payload.lengthPrefixed("Tarrow GUI skin");
        payload.int32(1);
        payload.lengthPrefixed(text);
        payload.raw(png.data(), png.size());

        // The uncompressed payload size as int32, then the deflated payload.
        assetWriting::LittleEndianWriter file;
        file.int32(int32_t(payload.bytes.size()));
        const std::vector<uint8_t> stream = assetWriting::deflate(payload.bytes);
        file.raw(stream.data(), stream.size());
        assetWriting::writeFile(output, file.bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "skinPainter: %s\n", error.what());
        return 1;
    }
    return 0;
}
