// A framed viewport onto a pane that may be larger than the viewport, with scroll bars.
#pragma once

#include <GLTarrow/gui/GuiContainer.h>

namespace Tarrow {

class GuiPane;
class GuiScrollBar;

/**
 The caller fills viewPane(); the pane draws it shifted by minus the scroll offsets and clipped to
 the inner area (inset by the theme's text-box inset, less the bars that are needed). The bars
 edit the pane's own offsets and are shown only when the view pane does not fit. Style 0 draws a
 text-box border around the viewport; any other style none.
*/
class GuiScrollPane : public GuiContainer {
public:
    GuiScrollPane(GuiContainer* parent, bool verticalScroll = true, bool horizontalScroll = false, int style = 0);
    ~GuiScrollPane() override;

    /** Rectangle and client rectangle; lays out the bars along the edges. */
    void setRect(const Rect2D& r) override;
    void findControlUnderMouse(const Vector2& point, GuiControl*& control) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool letsContentOutgrow() const override { return true; }

    /** Fits the view pane to its contents, and the scroll pane to the view pane where it is small enough. */
    virtual void pack();

    GuiPane* viewPane() const { return m_viewPane; }
    /** Null when the pane does not scroll that way. */
    GuiScrollBar* verticalScrollBar() const { return m_verticalScrollBar; }
    GuiScrollBar* horizontalScrollBar() const { return m_horizontalScrollBar; }
    float verticalOffset() const { return m_verticalOffset; }
    float horizontalOffset() const { return m_horizontalOffset; }
    void setVerticalOffset(float offset) { m_verticalOffset = offset; }
    void setHorizontalOffset(float offset) { m_horizontalOffset = offset; }
    int style() const { return m_style; }

    /** The area that shows the view pane, in the pane's own coordinates, for the current sizes. */
    Rect2D viewportBounds() const;
    /** Where the view pane's corner is drawn, in the pane's own coordinates: inset less the offsets. */
    Vector2 viewOrigin() const;
    /** Whether each bar is needed (and drawn) for the current sizes. */
    bool verticalBarNeeded() const;
    bool horizontalBarNeeded() const;

private:
    /** Thickness of the bars needed for a pane of size w × h: horizontal bar height, vertical bar width. */
    void neededBars(float width, float height, float& horizontalBar, float& verticalBar) const;
    float barWidth() const;
    float inset() const;
    /** Puts the view pane where the offsets and the inset say. */
    void placeViewPane() const;

    GuiPane* m_viewPane = nullptr;
    GuiScrollBar* m_verticalScrollBar = nullptr;
    GuiScrollBar* m_horizontalScrollBar = nullptr;
    int m_style;
    bool m_horizontalScroll;
    bool m_verticalScroll;
    float m_verticalOffset = 0.0f;
    float m_horizontalOffset = 0.0f;
};

} // namespace Tarrow
