// The texture box as a control: its tool bar, layout, zoom and pan, the size caption, the texel
// read-out, drawing the frame and the captions, and opening the inspector.
#include <GLTarrow/gui/GuiTextureBox.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextureBoxInspector.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

constexpr float squareRootOfTwo = 1.4142135f;

/** The largest rectangle of aspect width : height centred in `bounds`. */
Rect2D largestCenteredSubRect(const Rect2D& bounds, float width, float height) {
    const float scale = std::min(bounds.width() / width, bounds.height() / height);
    const Vector2 size(width * scale, height * scale);
    return Rect2D::xywh(bounds.center() - size * 0.5f, size);
}

/** The size line's text as drawn: white on a black outline, larger than the caption. */
GuiText sizeCaptionText(const String& text) {
    // Both the stored size caption and captionLinesHeight go through this, so the height that
    // captionLinesHeight measures matches the text that render draws.
    return GuiText(text, nullptr, 14.0f, Color4(1.0f, 1.0f, 1.0f, 1.0f), Color4(0.0f, 0.0f, 0.0f, 1.0f));
}

} // namespace

// With embeddedMode the box shows the texel read-out, gets a tool bar and pans by dragging.
// Without it, a click opens an inspector instead.
GuiTextureBox::GuiTextureBox(GuiContainer* parent, const GuiText& caption, const std::shared_ptr<Texture>& texture,
                             bool embeddedMode)
    : GuiContainer(parent, caption), m_showInfo(embeddedMode), m_embeddedMode(embeddedMode) {
    // Runs before the box has a size, so the zoomToFit at the end of the constructor is the one
    // that fits the texture to the laid-out clip bounds.
    setTexture(texture);

    if (embeddedMode) {
        const std::shared_ptr<TFont> iconFont = TFont::fromFile(System::findDataFile("icon.fnt"));
        // Starts hidden; render shows it only while it is pinned or while its morph is active.
        m_toolbar = new GuiPane(this, GuiText(), Rect2D::xywh(100, 20, 100, 19), GuiTheme::PaneStyle::NONE);
        m_toolbar->setVisible(false);
        // Buttons join the pane in the order they are added, and each is forced to a 19 x 19
        // square.
        const auto tool = [&](const GuiText& text, void (GuiTextureBox::*action)()) {
            GuiButton* button = m_toolbar->addButton(text, Callback(this, action), GuiTheme::ButtonStyle::TOOL);
            button->setSize(19.0f, 19.0f);
            return button;
        };
        tool(GuiText(String(1, char(0xCD)), iconFont, 19.0f), &GuiTextureBox::saveFromToolbar);
        // The gap after the save button keeps it apart from the zoom buttons.
        tool(GuiText("L", iconFont, 19.0f), &GuiTextureBox::zoomIn)->moveBy(19.0f / 3.0f, 0.0f);
        tool(GuiText("fit", nullptr, 12.0f), &GuiTextureBox::zoomToFit);
        tool(GuiText("1:1", nullptr, 11.0f), &GuiTextureBox::zoomTo1);
        // The same magnifier at half size.
        tool(GuiText("L", iconFont, 9.5f), &GuiTextureBox::zoomOut);
        // pack sizes the pane to its buttons, and the width it measures is then set as the pane's
        // width. setRect reads that width to place the bar against the right edge.
        m_toolbar->pack();
        m_toolbar->setWidth(m_toolbar->rect().width());
    }

    // There is no caption strip above the canvas. In non-embedded mode render draws the caption
    // inside the view instead.
    setCaptionHeight(0.0f);
    setSize(384.0f, 240.0f);
    zoomToFit();
}

GuiTextureBox::~GuiTextureBox() {
    // The inspector edits m_settings in place: it must not outlive this box.
    if (const std::shared_ptr<GuiTextureBoxInspector> open = m_inspector.lock()) {
        open->detach();
        if (WidgetManager* manager = open->manager()) {
            // Removing the inspector from its manager closes it. An inspector with no manager is
            // already closed.
            manager->remove(open);
        }
    }
    // m_toolbar is created with new only in embedded mode; deleting a null pointer does nothing.
    delete m_toolbar;
}

Rect2D GuiTextureBox::viewRect(const Rect2D& bounds) const {
    if (!m_embeddedMode || m_toolbar == nullptr) {
        // A box without a tool bar uses all of `bounds`.
        return bounds;
    }
    // The tool bar overlaps the canvas by 5 pixels.
    return Rect2D::xywh(bounds.x0(), bounds.y0(), bounds.width(),
                        bounds.height() - (m_toolbar->rect().height() - 5.0f));
}

void GuiTextureBox::setRect(const Rect2D& r) {
    GuiContainer::setRect(r);
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    const Rect2D view = viewRect(r);
    // Without a theme, the whole view is the client area. The click area is the same rect.
    m_clipBounds = currentTheme != nullptr ? currentTheme->canvasToClientBounds(view, m_captionHeight) : view;
    m_clickRect = m_clipBounds;
    if (m_embeddedMode && m_toolbar != nullptr) {
        const Rect2D& bar = m_toolbar->rect();
        // Pinned, the bar sits 1 pixel above the bottom edge; unpinned, it sits one bar height
        // higher. For a 240-high box and a 19-high bar, y is 220 or 202.
        const float y = m_toolbarPinned ? r.height() - bar.height() - 1.0f : r.height() - 2.0f * bar.height();
        m_toolbar->setPosition(r.width() - bar.width() - 2.0f, y);
    }
}

void GuiTextureBox::setToolbarPinned(bool pinned) {
    m_toolbarPinned = pinned;
    // Running setRect again with the current rect moves the tool bar to its new height.
    setRect(m_rect);
}

void GuiTextureBox::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    // When the point misses, `control` is left untouched, so the caller's earlier pick stands.
    if (!m_enabled || !m_visible || !m_rect.contains(point)) {
        return;
    }
    // The box claims the point first. The tool bar may then replace it with one of its buttons,
    // using the point made relative to the client rect.
    control = this;
    if (m_embeddedMode && m_toolbar != nullptr) {
        m_toolbar->findControlUnderMouse(point - m_clientRect.min(), control);
    }
}

// A cube map is drawn unfolded at twice the face width, so 256 x 256 faces give an extent of 512 x
// 256. The texture must be set.
Vector2 GuiTextureBox::drawnExtent() const {
    const float w = float(m_texture->width());
    const float h = float(m_texture->height());
    return Vector2(m_texture->dimension() == Texture::DIM_CUBE_MAP ? 2.0f * w : w, h);
}

Rect2D GuiTextureBox::drawRect() const {
    // This guard keeps drawnExtent from reading a null texture.
    if (m_texture == nullptr || m_clipBounds.isEmpty()) {
        return Rect2D::empty();
    }
    const Vector2 extent = drawnExtent();
    const Vector2 centre = m_clipBounds.center();
    // The offset is in texel units and is scaled together with the extent. For a 100 x 50 texture
    // at zoom 2, offset (10, 0) and centre (200, 120), a is (120, 70) and b is (320, 170).
    const Vector2 a = centre + (extent * -0.5f + m_offset) * m_zoom;
    const Vector2 b = centre + (extent * 0.5f + m_offset) * m_zoom;
    // The corners are ordered with min and max, so the rect stays well formed whatever the sign of
    // the zoom.
    return Rect2D::xyxy(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

void GuiTextureBox::zoomToFit() {
    m_offset = Vector2(0.0f, 0.0f);
    // A texture without texels has no size to fit.
    if (m_texture == nullptr || m_texture->width() <= 0 || m_texture->height() <= 0 || m_clipBounds.isEmpty()) {
        m_zoom = 1.0f;
        return;
    }
    const float w = float(m_texture->width());
    const float h = float(m_texture->height());
    // The fit is 1 pixel in from each edge, which leaves room for the black frame that render
    // draws around the image.
    Rect2D inside = m_clipBounds.border(1.0f);
    const Vector2 centre = m_clipBounds.center();
    // Bounds under 2 pixels wide have no room for that inset. The rect collapses to the centre
    // line, which yields a zoom of 0.
    if (m_clipBounds.width() < 2.0f) {
        inside = Rect2D::xyxy(centre.x, inside.y0(), centre.x, inside.y1());
    }
    if (m_clipBounds.height() < 2.0f) {
        inside = Rect2D::xyxy(inside.x0(), centre.y, inside.x1(), centre.y);
    }
    const Rect2D fit = largestCenteredSubRect(inside, w, h);
    // For a 512 x 256 texture inside 380 x 230, the scales are 0.742 and 0.898. The fit is 380
    // wide, so the zoom is about 0.742.
    m_zoom = fit.width() / w;
}

void GuiTextureBox::zoomIn() {
    // The offset is kept, so the texel at the view centre stays there. Its position is -offset
    // whatever the zoom. Two steps in double the scale.
    m_zoom *= squareRootOfTwo;
}

void GuiTextureBox::zoomOut() {
    m_zoom /= squareRootOfTwo;
}

void GuiTextureBox::zoomTo1() {
    // Unlike zoomIn and zoomOut, this also undoes any panning.
    m_zoom = 1.0f;
    m_offset = Vector2(0.0f, 0.0f);
}

void GuiTextureBox::setSizeFromInterior(const Vector2& interiorSize) {
    // The frame around the interior is measured on a throwaway 100 x 100 rect and added to the
    // interior size. If that rect's client area is 90 x 80, an interior of 256 x 256 gives 268 x
    // 278. The extra 2 covers zoomToFit's 1-pixel inset on each side.
    const Rect2D r = Rect2D::xywh(0.0f, 0.0f, 100.0f, 100.0f);
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    const Rect2D view = viewRect(r);
    const Rect2D c = currentTheme != nullptr ? currentTheme->canvasToClientBounds(view, m_captionHeight) : view;
    setSize(100.0f - c.width() + interiorSize.x + 2.0f, 100.0f - c.height() + interiorSize.y + 2.0f);
}

float GuiTextureBox::captionLinesHeight(const GuiTheme& theme) const {
    // As render() places them; a line's height does not depend on its text.
    return theme.textBounds(sizeCaptionText("0")).y + theme.textBounds(m_caption).y + 2.0f;
}

void GuiTextureBox::setTexture(const std::shared_ptr<Texture>& texture) {
    // The same texture changes nothing: an open inspector stays and the zoom is kept.
    if (texture == m_texture) {
        return;
    }
    // Only the first texture is fitted. A replacement keeps the current zoom and pan.
    const bool hadTexture = m_texture != nullptr;
    m_texture = texture;
    // An inspector always shows the texture it was opened for.
    if (const std::shared_ptr<GuiTextureBoxInspector> open = m_inspector.lock()) {
        if (WidgetManager* manager = open->manager()) {
            manager->remove(open);
        }
    }
    if (texture != nullptr) {
        // The new texture's own visualisation replaces the box's settings. A null texture keeps
        // the old settings.
        setVisualization(texture->visualization());
        if (!hadTexture) {
            zoomToFit();
        }
    }
}

void GuiTextureBox::updateSizeCaption() {
    if (m_texture == nullptr) {
        return;
    }
    // The text is rebuilt only when the size or format differs from the last build.
    const Vector2int16 size(int16_t(m_texture->width()), int16_t(m_texture->height()));
    if (size == m_lastSize && m_texture->format() == m_lastFormat) {
        return;
    }
    m_lastSize = size;
    m_lastFormat = m_texture->format();
    // A square texture shows one number with a suffix character. Others show width x height, such
    // as "512x256".
    const String dimensions = m_texture->width() == m_texture->height()
                                  ? format("%d", m_texture->width()) + char(0xB2)
                                  : format("%dx%d", m_texture->width(), m_texture->height());
    // A texture with no format gets a caption that ends in a space.
    const String formatName = m_lastFormat != nullptr ? m_lastFormat->name() : String();
    m_sizeCaption = sizeCaptionText(dimensions + " " + formatName);
}

void GuiTextureBox::readBackAt(const Vector2& point, RenderDevice* renderDevice) {
    const Rect2D image = drawRect();
    // `point` is in the same space as m_clipBounds. A point off the image keeps the previous
    // read-out.
    if (m_texture == nullptr || !m_clipBounds.contains(point) || image.isEmpty() || !image.contains(point)) {
        return;
    }
    const float w = float(m_texture->width());
    const float h = float(m_texture->height());
    // This maps screen to texels. With an image at x0 = 120 that is 200 wide for a 100-wide
    // texture, x = 171 gives 51 * 0.5 = 25.5, which is texel 25.
    const Vector2 q((point.x - image.x0()) * (w / image.width()), (point.y - image.y0()) * (h / image.height()));
    const int x = int(std::floor(q.x));
    const int y = int(std::floor(q.y));
    // This catches the right and bottom edges, where the scaled position can reach the width or
    // height.
    if (x < 0 || y < 0 || x >= m_texture->width() || y >= m_texture->height()) {
        return;
    }
    const Vector2int16 texel{int16_t(x), int16_t(y)};
    // A texel is read back only when the pointer moves onto a different one, because each read
    // goes through the device.
    if (texel == m_readbackXY) {
        return;
    }
    m_readbackXY = texel;
    m_readbackTexel = m_texture->readTexel(x, y, renderDevice);
}

void GuiTextureBox::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    // Reading back and the size caption are state of the view, refreshed as it is drawn.
    GuiTextureBox& self = const_cast<GuiTextureBox&>(*this);

    if (m_embeddedMode) {
        // The bar is shown while pinned or while its morph animation runs.
        m_toolbar->setVisible(m_toolbarPinned || m_toolbar->morph().active());
        theme->pushClientRect(m_clientRect);
        m_toolbar->render(renderDevice, theme);
        theme->popClientRect();
        // In embedded mode the theme draws the caption with the canvas. The other branch draws it
        // later, over the image.
        theme->renderCanvas(viewRect(m_rect), m_enabled, focused(), m_caption, m_captionHeight);
    } else {
        theme->renderButtonBorder(viewRect(m_rect), mouseOver(), GuiTheme::ButtonStyle::TOOL);
    }
    if (m_texture == nullptr) {
        return;
    }

    // Theme drawing is paused while the device is used directly, and resumed after the frame
    // border at the end.
    theme->pauseRendering();
    // The object-to-world translation is the box's screen origin. Adding it moves the clip bounds
    // to screen space; subtracting it brings the mouse into box space.
    const Vector3& t = renderDevice->objectToWorldMatrix().translation;
    const Vector2 origin(t.x, t.y);
    const Rect2D onScreen = Rect2D::xywh(m_clipBounds.min() + origin, m_clipBounds.extent());
    // The clip is intersected, so the image never spills past the clip already set by the parents.
    renderDevice->setClip2D(renderDevice->clip2D().intersect(onScreen));

    const Rect2D image = drawRect();
    drawTexture(renderDevice, image);

    if (m_showInfo && m_window != nullptr && m_window->manager() != nullptr) {
        const OSWindow* osWindow = m_window->manager()->window();
        // While the mouse is hidden (hide count 1 or more), nothing is read back.
        if (osWindow != nullptr && osWindow->mouseHideCount() < 1) {
            Vector2 mouse;
            uint8_t buttons = 0;
            osWindow->getRelativeMouseState(mouse, buttons);
            self.readBackAt(mouse - origin, renderDevice);
        }
    }

    // This is refreshed even when the info is hidden, because the caption lines below and the
    // inspector's title use it.
    self.updateSizeCaption();

    if (!m_embeddedMode) {
        const GuiTheme::TextStyle& style = theme->defaultTextStyle();
        // Boxes whose smaller side is 128 pixels or less use 12-point text.
        const float size = std::min(m_clipBounds.width(), m_clipBounds.height()) > 128.0f ? 14.0f : 12.0f;
        const float t1 = theme->textBounds(m_sizeCaption).y;
        const float t2 = theme->textBounds(m_caption).y;
        const Color4 white(1.0f, 1.0f, 1.0f, 1.0f);
        const Color4 black(0.0f, 0.0f, 0.0f, 1.0f);
        if (style.font != nullptr) {
            // A dark backing under the two lines, as the overlays have: a thin outline alone is lost
            // over a light picture. It reaches from the view's left edge to 5 pixels past the longer line.
            const float textWidth = std::max(style.font->bounds(m_caption.text(), size).x,
                                             style.font->bounds(m_sizeCaption.text(), size).x);
            const Rect2D backing = Rect2D::xyxy(m_clipBounds.x0(), m_clipBounds.y1() - (t1 + t2) - 2.0f,
                                                std::min(m_clipBounds.x0() + 5.0f + textWidth + 5.0f, m_clipBounds.x1()),
                                                m_clipBounds.y1());
            // Blending lets the 0.55 alpha darken the picture rather than cover it.
            renderDevice->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
            Draw::fastRect2D(backing, renderDevice, Color4(0.0f, 0.0f, 0.0f, 0.55f));
            style.font->draw2D(renderDevice, m_caption.text(), Vector2(m_clipBounds.x0() + 5.0f, m_clipBounds.y1() - (t1 + t2)),
                               size, white, black);
            style.font->draw2D(renderDevice, m_sizeCaption.text(), Vector2(m_clipBounds.x0() + 5.0f, m_clipBounds.y1() - t1),
                               size, white, black);
        }
    }

    // A 1-pixel black frame is drawn last, over the edge of the image.
    Draw::rect2DBorder(image, renderDevice, Color4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f, 1.0f);
    theme->resumeRendering();
}

bool GuiTextureBox::onEvent(const TEvent& event) {
    if (!m_visible || !m_enabled) {
        return false;
    }
    switch (event.type) {
    case TEventType::MOUSE_BUTTON_DOWN:
        // Presses outside the clip bounds are left to other controls.
        if (!m_clipBounds.contains(event.mousePosition())) {
            return false;
        }
        if (m_embeddedMode) {
            // Drag start and starting offset are kept so each motion sets the offset from the
            // start, rather than adding up per-event steps.
            m_dragStart = event.mousePosition();
            m_dragging = true;
            m_offsetAtDragStart = m_offset;
        } else if (m_texture != nullptr) {
            // The inspector needs a texture for its view and its property rows.
            showInspector();
        }
        return true;
    case TEventType::MOUSE_BUTTON_UP:
        m_dragging = false;
        // A release always ends a drag, but it is consumed only inside the clip bounds.
        return m_clipBounds.contains(event.mousePosition());
    case TEventType::MOUSE_MOTION: {
        if (!m_dragging) {
            return false;
        }
        const Vector2 delta = event.mousePosition() - m_dragStart;
        // For a 384 x 240 box the limit is 624, so motion 624 pixels or more from the drag start
        // is ignored.
        const float limit = m_rect.width() + m_rect.height();
        if (delta.squaredLength() >= limit * limit) {
            // A jump that large is a stray event, not the hand moving.
            return false;
        }
        // Dividing by the zoom turns screen pixels into the texel units of m_offset. At zoom 2, a
        // 10-pixel drag pans by 5.
        m_offset = m_offsetAtDragStart + delta * (1.0f / m_zoom);
        return true;
    }
    default:
        return false;
    }
}

void GuiTextureBox::showInspector() {
    // Opening needs the manager to add the window to.
    if (m_texture == nullptr || m_window == nullptr || m_window->manager() == nullptr) {
        return;
    }
    WidgetManager* manager = m_window->manager();
    const std::shared_ptr<GuiWindow> window = m_window->sharedThis<GuiWindow>();
    std::shared_ptr<GuiTextureBoxInspector> open = m_inspector.lock();
    // One that was closed stays closed, even while someone still holds it.
    if (open == nullptr || open->manager() == nullptr) {
        // The title uses the size caption, which render may not have built yet.
        updateSizeCaption();
        // The inspector gets a pointer to this box's m_settings and edits it in place. That is why
        // the destructor removes any open inspector.
        open = GuiTextureBoxInspector::create(m_texture->name() + " (" + m_sizeCaption.text() + ")", m_texture,
                                             &m_settings, window);
        // The link is weak, so the box never keeps a closed inspector alive.
        m_inspector = open;
        manager->add(open);
    }
    // Focus is given whether the inspector is new or already open, which brings an open one
    // forward on a second click.
    manager->setFocusedWidget(open, true);
}

} // namespace Tarrow
