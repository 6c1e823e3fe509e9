// Measures for sizing the developer tool windows from what their controls need with the window's
// skin, rather than from pixel sizes that fit one skin only.
#pragma once

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>

#include <algorithm>
#include <initializer_list>

namespace Tarrow::toolWindowLayout {

/** Height of the expand arrow's pane and the gap above it: the arrow sits under the controls it shows. */
constexpr float expandArrowRow = 10.0f + 2.0f;

/** The control's rectangle in its window's client coordinates. */
inline Rect2D inClient(const GuiControl* control) {
    Vector2 offset(0.0f, 0.0f);
    for (const GuiContainer* c = control->parent(); c != nullptr; c = c->parent()) {
        offset += c->clientRect().min();
    }
    return Rect2D::xyxy(control->rect().min() + offset, control->rect().max() + offset);
}

/** The window size whose client area is clientWidth wide and clientHeight high, with the window's skin. */
inline Vector2 windowSizeFor(const GuiWindow& window, float clientWidth, float clientHeight) {
    return window.theme()->clientToWindowBounds(Rect2D::xywh(0.0f, 0.0f, clientWidth, clientHeight), window.style()).extent();
}

/** The client area's width of a window size with the window's skin. */
inline float clientWidthOf(const GuiWindow& window, const Vector2& size) {
    return window.theme()->windowToClientBounds(Rect2D::xywh(Vector2(0.0f, 0.0f), size), window.style()).width();
}

/**
 The size of a state: at least `least`, and tall enough for a client area that reaches down to
 contentBottom (client coordinates) with the expand arrow's row under it.
*/
inline Vector2 stateSize(const GuiWindow& window, const Vector2& least, float contentBottom) {
    const float needed = windowSizeFor(window, 0.0f, contentBottom + expandArrowRow).y;
    return Vector2(least.x, std::max(least.y, needed));
}

/**
 Moves the tab pane down so that its tab bar (buttons or list) starts at `top` or lower: a collapsed
 window whose client area ends at `top` then shows no sliver of the tabs under its expand arrow.
*/
inline void keepTabsBelow(GuiTabPane* tabs, float top) {
    const float tabsTop = std::min(inClient(tabs->tabButtonPane()).y0(), inClient(tabs->tabDropDown()).y0());
    if (tabsTop < top) {
        tabs->moveBy(0.0f, top - tabsTop);
    }
}

/** Narrows the control so that it ends at the right edge of a client area clientWidth wide. */
inline void fitRight(GuiControl* control, float clientWidth) {
    const float overflow = inClient(control).x1() - clientWidth;
    if (overflow > 0.0f) {
        control->setWidth(control->rect().width() - overflow);
    }
}

/**
 Where to open a window of `size` near `wanted`: the nearest corner at which it lies inside `screen`
 and overlaps none of `others`; on a screen too full for that, the corner at which it covers the
 least area of them (the nearest of equals), so that it hides as little as it can; `wanted` itself
 when no corner lies inside the screen. Even then a corner clear of `keepClear` (the tool bar, the
 way back to every tool) wins over one that covers it. The corners tried line the window up with the
 screen's edges and, `gap` pixels off, with each other window's edges.
*/
inline Vector2 freeCorner(const Vector2& wanted, const Vector2& size, const Array<Rect2D>& others, const Rect2D& screen,
                          float gap, const Rect2D& keepClear = Rect2D()) {
    Array<float> xs;
    Array<float> ys;
    for (const float x : {wanted.x, screen.x0(), screen.x1() - size.x}) {
        xs.append(x);
    }
    for (const float y : {wanted.y, screen.y0(), screen.y1() - size.y}) {
        ys.append(y);
    }
    for (const Rect2D& o : others) {
        xs.append(o.x1() + gap);
        xs.append(o.x0() - gap - size.x);
        ys.append(o.y1() + gap);
        ys.append(o.y0() - gap - size.y);
    }
    const auto covered = [&](const Rect2D& r) {
        float area = 0.0f;
        for (const Rect2D& o : others) {
            area += std::max(0.0f, std::min(r.x1(), o.x1()) - std::max(r.x0(), o.x0())) *
                    std::max(0.0f, std::min(r.y1(), o.y1()) - std::max(r.y0(), o.y0()));
        }
        return area;
    };
    Vector2 best = wanted;
    bool bestBlocks = true;
    float bestCovered = -1.0f;
    float bestDistance = 0.0f;
    for (const float x : xs) {
        for (const float y : ys) {
            const Rect2D r = Rect2D::xywh(x, y, size.x, size.y);
            if (r.x0() < screen.x0() || r.y0() < screen.y0() || r.x1() > screen.x1() || r.y1() > screen.y1()) {
                continue;
            }
            const bool blocks = !keepClear.isEmpty() && !r.intersect(keepClear).isEmpty();
            const float area = covered(r);
            const float distance = (r.min() - wanted).squaredLength();
            const bool better = bestCovered < 0.0f || (bestBlocks && !blocks) ||
                                (blocks == bestBlocks &&
                                 (area < bestCovered || (area == bestCovered && distance < bestDistance)));
            if (better) {
                best = r.min();
                bestBlocks = blocks;
                bestCovered = area;
                bestDistance = distance;
            }
        }
    }
    return best;
}

} // namespace Tarrow::toolWindowLayout
