// A curve editor: a float spline from time 0..1 to value 0..1 drawn over a grid, whose control
// points the user drags, adds by pressing near the curve and deletes with Delete or Backspace.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Spline.h>

namespace Tarrow {

/**
 The box edits the spline it is given in place (it does not own it) and fires no events: a program
 reads the spline whenever it needs it. It keeps the control times increasing, at least 0.01 apart
 and in the time range, and the values in the value range; a spline the program changed is brought
 back into range every tenth render of any function box. Event positions are in the parent's
 client coordinates, like the rectangle. Picking and events check that the program left the time
 and control arrays of equal length.
*/
class GuiFunctionBox : public GuiControl {
public:
    /** The spline needs at least one control point. Clamps its values and orders its times at once. */
    GuiFunctionBox(GuiContainer* parent, const GuiText& caption, Spline<float>* spline);

    /** Also lays out the canvas and the plot inside it. */
    void setRect(const Rect2D& r) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    /**
     Keeps the times increasing by at least 0.01 and in [min time, max time] (NaN becomes min
     time). With index >= 0 that point was just moved and pushes its neighbours away first.
    */
    void clampTimes(int index);
    /** Every value into [min value, max value]; NaN becomes min value. */
    void clampValues();

    /**
     The control point within 10 pixels of `point`, else a new point on the curve at the nearest
     of 100 samples when one lies within 10 pixels, else -1. Adds nothing while the point count is
     fixed. A spline the program emptied gets its first point this way.
    */
    int findOrAddControlPoint(const Vector2& point);

    /**
     With a fixed point count the user can only drag points: presses away from them and the delete
     keys do nothing (a curve with a set number of handles, like a tone curve with its presets).
    */
    void setFixedPointCount(bool fixed) { m_fixedPointCount = fixed; }
    bool fixedPointCount() const { return m_fixedPointCount; }

    /** Where point (time, value) is drawn, in the parent's client coordinates. */
    Vector2 toPixel(float time, float value) const;

    Spline<float>* spline() const { return m_spline; }
    /** The selected control point, -1 for none. */
    int selected() const { return m_selected; }
    bool dragging() const { return m_dragging; }
    const Rect2D& canvasBounds() const { return m_canvasBounds; }
    /** The canvas shrunk by 4 pixels: where time and value span their ranges. */
    const Rect2D& plotBounds() const { return m_plotBounds; }
    float minTime() const { return m_minTime; }
    float maxTime() const { return m_maxTime; }
    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }

private:
    /** Canvas and plot bounds and the scale of a pixel, from the rectangle and the theme. */
    void layout();
    void drawGrid(RenderDevice* renderDevice) const;
    void drawSpline(RenderDevice* renderDevice) const;
    void drawControlPoints(RenderDevice* renderDevice) const;

    int m_selected = -1;
    Color4 m_curveColor = Color4(1.0f, 0.0f, 0.0f, 1.0f);
    Color4 m_controlPointColor = Color4(0.0f, 0.0f, 0.0f, 1.0f);
    Color4 m_gridColor = Color4(0.9f, 0.9f, 0.9f, 1.0f);
    float m_minTime = 0.0f;
    float m_maxTime = 1.0f;
    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
    float m_timePerPixel = 0.0f;
    float m_valuePerPixel = 0.0f;
    bool m_dragging = false;
    Vector2 m_dragStart = Vector2(0.0f, 0.0f);
    float m_dragStartTime = 0.0f;
    float m_dragStartValue = 0.0f;
    Spline<float>* m_spline;
    Rect2D m_plotBounds;
    Rect2D m_canvasBounds;
    bool m_fixedPointCount = false;
};

} // namespace Tarrow
