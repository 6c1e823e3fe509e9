// TApp's debug services: debug shapes and labels with their lifetimes, the debug text, the
// statistics overlay, and titles drawn at once over the frame.
#include <GLTarrow/app/TApp.h>

#include <GLTarrow/draw/AxesShape.h>
#include <GLTarrow/draw/BoxShape.h>
#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/Table.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tarrow {

const Box& Shape::box() const {
    static const Box none;
    return none;
}

const CoordinateFrame& Shape::frame() const {
    static const CoordinateFrame identity;
    return identity;
}

void BoxShape::render(RenderDevice* rd, const CoordinateFrame& frame, const Color4& solidColor,
                      const Color4& wireColor) {
    const CoordinateFrame saved = rd->objectToWorldMatrix();
    rd->setObjectToWorldMatrix(saved * frame);
    Draw::box(m_box, rd, solidColor, wireColor);
    rd->setObjectToWorldMatrix(saved);
}

Vector3 BoxShape::center() const {
    return m_box.center();
}

Sphere BoxShape::boundingSphere() const {
    float radius = 0.0f;
    for (int i = 0; i < 8; ++i) {
        radius = std::max(radius, (m_box.corner(i) - m_box.center()).length());
    }
    return Sphere(m_box.center(), radius);
}

AABox BoxShape::boundingAABox() const {
    AABox bounds;
    m_box.bounds(bounds);
    return bounds;
}

void AxesShape::render(RenderDevice* rd, const CoordinateFrame& frame, const Color4&, const Color4&) {
    const CoordinateFrame saved = rd->objectToWorldMatrix();
    rd->setObjectToWorldMatrix(saved * frame);
    Draw::axes(m_frame, rd, Color4(1, 0, 0, 1), Color4(0, 1, 0, 1), Color4(0, 0, 1, 1), 1.0f);
    rd->setObjectToWorldMatrix(saved);
}

int32_t debugDraw(const std::shared_ptr<Shape>& shape, float displayTime, const Color4& solidColor,
                  const Color4& wireColor, const CoordinateFrame& frame) {
    TApp* app = TApp::current();
    if (app == nullptr) {
        return 0;
    }
    TApp::DebugShape entry;
    entry.shape = shape;
    entry.solidColor = solidColor;
    entry.wireColor = wireColor;
    entry.frame = frame;
    // 0 lives for this frame only; so does a negative time, whose end is already past.
    entry.endTime = displayTime != 0.0f ? System::time() + displayTime : 0.0;
    entry.id = app->m_nextDebugId++;
    app->m_debugShapes.append(entry);
    return entry.id;
}

void TApp::expireDebugShapes() {
    for (int i = 0; i < m_debugShapes.size();) {
        if (m_frameStartTime >= m_debugShapes[i].endTime) {
            m_debugShapes.fastRemove(i);
        } else {
            ++i;
        }
    }
    for (int i = 0; i < m_debugLabels.size();) {
        if (m_frameStartTime >= m_debugLabels[i].endTime) {
            m_debugLabels.fastRemove(i);
        } else {
            ++i;
        }
    }
}

void TApp::addDebugText(const String& line) {
    const std::lock_guard<std::mutex> lock(m_debugTextLock);
    m_debugText.append(line);
}

void TApp::drawDebugShapes() {
    RenderDevice* rd = m_renderDevice;
    rd->setObjectToWorldMatrix(CoordinateFrame());
    if (m_debugShapes.size() > 0) {
        rd->setPolygonOffset(-1.0f);
        for (const DebugShape& entry : m_debugShapes) {
            entry.shape->render(rd, entry.frame, entry.solidColor, entry.wireColor);
        }
        rd->setPolygonOffset(0.0f);
    }

    for (const DebugLabel& label : m_debugLabels) {
        const String text = label.text.text();
        if (text.empty()) {
            continue;
        }
        std::shared_ptr<TFont> font;
        Color4 color(0.0f, 0.0f, 0.0f, 1.0f);
        if (label.text.numElements() > 0) {
            font = label.text.element(0).font;
            if (label.text.element(0).color.a >= 0.0f) {
                color = label.text.element(0).color;
            }
        }
        if (font == nullptr) {
            static const std::shared_ptr<TFont> labelFont = TFont::fromFile(System::findDataFile("arial.fnt"));
            font = labelFont;
        }
        font->draw3DBillboard(rd, text, label.position, label.size, color, Color4(0, 0, 0, 0),
                              TFont::HorizontalAnchor(label.xAlign), TFont::VerticalAnchor(label.yAlign),
                              TFont::PROPORTIONAL);
    }
}

String TApp::overlayDescription() const {
    static const String description = m_renderDevice->cardDescription() + "   " + System::version() + " (Optimized)";
    return description;
}

namespace {

/** The overlay's box: its four lines, from 2 pixels below its top, with 2 to spare. */
constexpr float overlayHeight = 60.0f;
/** Pixels kept free between the overlay and the screen's edges or a window. */
constexpr float overlayGap = 2.0f;
/** Lines are still read with ease at seven eighths of their size (the key line at 7 pixels). */
constexpr float readableScale = 0.875f;

} // namespace

Rect2D TApp::overlayBounds() const {
    const float width = float(m_renderDevice->width());
    const float height = float(m_renderDevice->height());
    const Rect2D topBand = Rect2D::xyxy(std::min(overlayGap, width - overlayGap), overlayGap,
                                        std::max(overlayGap, width - overlayGap), overlayGap + overlayHeight);
    Array<Rect2D> windows;
    if (m_widgetManager != nullptr) {
        for (int i = 0; i < m_widgetManager->size(); ++i) {
            const GuiWindow* window = dynamic_cast<const GuiWindow*>((*m_widgetManager)[i].get());
            if (window != nullptr && window->visible() && !window->rect().isEmpty()) {
                windows.append(window->rect());
            }
        }
    }
    // Wide enough for the widest of the lines that do not change, read at a size still easy on the eye.
    float needed = 0.0f;
    if (m_overlayFont != nullptr) {
        needed = std::max(m_overlayFont->bounds(overlayDescription(), 10.0f * readableScale, TFont::PROPORTIONAL).x,
                          m_overlayFont->bounds(debugKeyLine(), 8.0f * readableScale, TFont::PROPORTIONAL).x) +
                 6.0f;
    }

    // Rows to try, from the top down: along the top edge, just below each window and just above it.
    Array<float> tops;
    tops.append(overlayGap);
    for (const Rect2D& w : windows) {
        tops.append(w.y1() + overlayGap);
        tops.append(w.y0() - overlayGap - overlayHeight);
    }
    std::sort(tops.begin(), tops.end());

    // In each row the widest stretch that no window reaches into; the first, from the top, that is
    // wide enough wins. On a screen with no such stretch, the widest one of all.
    Rect2D widest;
    for (const float top : tops) {
        const float bottom = top + overlayHeight;
        if (top < overlayGap || bottom > height - overlayGap) {
            continue;
        }
        Array<std::pair<float, float>> blocked;
        for (const Rect2D& w : windows) {
            if (w.y0() < bottom + overlayGap && w.y1() > top - overlayGap) {
                blocked.append(std::make_pair(w.x0() - overlayGap, w.x1() + overlayGap));
            }
        }
        std::sort(blocked.begin(), blocked.end());
        float left = overlayGap;
        const auto consider = [&](float right) {
            const float room = right - left;
            if (room > 0.0f && (widest.isEmpty() || room > widest.width())) {
                widest = Rect2D::xyxy(left, top, right, bottom);
            }
        };
        for (const std::pair<float, float>& b : blocked) {
            consider(std::min(b.first, width - overlayGap));
            left = std::max(left, b.second);
        }
        consider(width - overlayGap);
        if (!widest.isEmpty() && widest.y0() == top && widest.width() >= needed) {
            return widest;
        }
    }
    // No window leaves a stretch free anywhere: along the top edge, over them.
    return widest.isEmpty() ? topBand : widest;
}

float TApp::overlayTextSize(const String& text, float size) const {
    if (m_overlayFont == nullptr) {
        return size;
    }
    // Lines start 3 pixels into the box and keep 3 pixels from its right edge.
    const float room = overlayBounds().width() - 6.0f;
    const float width = m_overlayFont->bounds(text, size, TFont::PROPORTIONAL).x;
    return width > room && room > 0.0f ? std::floor(size * room / width * 10.0f) / 10.0f : size;
}

float TApp::consoleLift() const {
    if (m_widgetManager == nullptr || m_console == nullptr || m_osWindow == nullptr) {
        return 0.0f;
    }
    const float height = float(m_osWindow->height());
    const TConsole::Settings& look = m_console->settings();
    const float panelTop = height - (float(look.visibleRows) * look.rowHeight + 4.0f) - 2.0f;
    float lift = 0.0f;
    // Windows docked on the bottom edge whose top lies within the panel's height (the tool bar):
    // the panel goes above them. Taller ones, such as a panel down a side, it is drawn over.
    for (int i = 0; i < m_widgetManager->size(); ++i) {
        const GuiWindow* window = dynamic_cast<const GuiWindow*>((*m_widgetManager)[i].get());
        if (window != nullptr && window->visible() && !window->rect().isEmpty() && window->rect().y1() >= height - 2.0f &&
            window->rect().y0() > panelTop) {
            lift = std::max(lift, height - window->rect().y0());
        }
    }
    return lift;
}

void TApp::renderDebugInfo() {
    const bool anyText = m_showDebugText && m_debugText.size() > 0;
    if (m_overlayFont == nullptr || (!m_showRenderingStats && !anyText)) {
        return;
    }
    RenderDevice* rd = m_renderDevice;
    // Read before the overlay's own state changes add to them.
    const RenderDevice::Stats stats = rd->stats();

    rd->push2D();
    const Rect2D box = overlayBounds();
    if (m_showRenderingStats) {
        rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
        Draw::fastRect2D(box, rd, Color4(0.0f, 0.0f, 0.0f, 0.3f));
    }

    const TFont& font = *m_overlayFont;
    font.configureRenderDevice(rd);
    const float left = box.x0() + 3.0f;
    Vector2 pos(left, box.y0() + 3.0f);
    const Color4 clear(0.0f, 0.0f, 0.0f, 0.0f);
    const auto line = [&](const String& text, float size, const Color4& color, const Color4& outline) {
        font.draw2DWithoutStateChange(rd, text, pos, overlayTextSize(text, size), color, outline, TFont::ANCHOR_LEFT,
                                      TFont::ANCHOR_TOP, TFont::PROPORTIONAL);
    };

    if (m_showRenderingStats) {
        line(overlayDescription(), 10.0f, Color4(1, 1, 1, 1), clear);
        pos.y += 15.0f;

        const Color4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
        const float fps = stats.smoothFrameRate;
        const int fpsRounded = int(fps + 0.5f);
        const int msRounded = fps > 0.0f ? int(1000.0f / fps + 0.5f) : 0;
        const double millions = std::trunc(stats.smoothTriangles * 0.00001 + 0.5) * 0.1;
        line(format("% 4d fps (% 3d ms)  % 5.1fM tris  GL Calls: %d/%d Maj;  %d/%d Min;  %d push; %d Surfaces; "
                    "%d Surface2Ds",
                    fpsRounded, msRounded, millions, stats.majorOpenGLStateChanges, stats.majorStateChanges,
                    stats.minorOpenGLStateChanges, stats.minorStateChanges, stats.pushStates, m_posed3D.size(),
                    m_posed2D.size()),
             10.0f, yellow, clear);
        pos = Vector2(left, pos.y + 15.0f);

        const auto ms = [](const Stopwatch& watch) { return int(watch.smoothElapsedTime() * 1000.0 + 0.5); };
        line(format("Time:%4d ms Gfx,%4d ms Swap,%4d ms Sim,%4d ms Pose,%4d ms AI,%4d ms Net,%4d ms UI,%4d ms idle",
                    ms(m_graphicsWatch), ms(rd->swapBufferTimer()), ms(m_simulationWatch), ms(m_poseWatch),
                    ms(m_logicWatch), ms(m_networkWatch), ms(m_userInputWatch), ms(m_waitWatch)),
             10.0f, yellow, clear);
        pos = Vector2(left, pos.y + 15.0f);

        line(debugKeyLine(), 8.0f, Color4(1, 1, 1, 1), clear);
        pos = Vector2(left, pos.y + 10.0f);
    }

    {
        const std::lock_guard<std::mutex> lock(m_debugTextLock);
        for (const String& text : m_debugText) {
            line(text, 10.0f, m_debugTextColor, m_debugTextOutlineColor);
            pos.y += 15.0f;
        }
    }

    font.restoreRenderDevice(rd);
    rd->popState();
}

void TApp::drawTitle(const String& title, const String& subtitle, const Any& table, const Color3& textColor,
                     const Color4& backgroundColor) {
    RenderDevice* rd = m_renderDevice;
    rd->push2D();
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    const Rect2D viewport = rd->viewport();
    Draw::fastRect2D(viewport, rd, backgroundColor);

    const std::shared_ptr<TFont> font =
        m_debugWindow != nullptr ? m_debugWindow->theme()->defaultTextStyle().font : m_overlayFont;
    if (font != nullptr) {
        const float W = viewport.isEmpty() ? 0.0f : viewport.width();
        const float H = viewport.isEmpty() ? 0.0f : viewport.height();
        const Vector2 c = viewport.center();
        const Color4 color(textColor, 1.0f);

        // A text with no width (empty, or blanks only) is drawn at the largest size rather than
        // divided by zero.
        const auto fitted = [&](const String& text, float largest, float fraction) {
            const float unitWidth = font->bounds(text, 1.0f).x;
            return unitWidth > 0.0f ? std::min(largest, W / unitWidth * fraction) : largest;
        };
        const float ts = fitted(title, 30.0f, 0.8f);
        font->draw2D(rd, title, c, ts, color, backgroundColor, TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE,
                     TFont::PROPORTIONAL);
        float ss = 0.0f;
        if (!subtitle.empty()) {
            ss = fitted(subtitle, 22.5f, 0.6f);
            font->draw2D(rd, subtitle, Vector2(c.x, c.y + font->bounds(title, ts).y), ss, color, backgroundColor,
                         TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE, TFont::PROPORTIONAL);
        }

        if (!table.isNil()) {
            table.verifyType(Any::TABLE);
            const float top = c.y + font->bounds(title, ts).y + (ss > 0.0f ? font->bounds(subtitle, ss).y : 0.0f);
            const float rowHeight = font->bounds("l", 20.0f).y;
            // At least one row per column, so every entry has a place even on a tiny window.
            const int rows = std::max(1, int((H - top) / rowHeight));
            Array<String> keys;
            table.table().getKeys(keys);
            const int columns = keys.size() / rows + 1;
            const float equalsWidth = font->bounds("==", 20.0f).x;
            const float step = font->bounds("==", 20.0f).y;
            for (int column = 0; column < columns; ++column) {
                const int first = column * rows;
                const int last = std::min(keys.size(), first + rows);
                float keyWidth = 0.0f;
                for (int k = first; k < last; ++k) {
                    keyWidth = std::max(keyWidth, font->bounds(keys[k], 20.0f).x);
                }
                const float x = (2.0f * column + 1.0f) * W / (2.0f * columns);
                float y = top;
                for (int k = first; k < last; ++k) {
                    font->draw2D(rd, keys[k], Vector2(x - (equalsWidth + keyWidth), y), 20.0f, color,
                                 backgroundColor, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE, TFont::PROPORTIONAL);
                    font->draw2D(rd, " = ", Vector2(x, y), 20.0f, color, backgroundColor, TFont::ANCHOR_CENTER,
                                 TFont::ANCHOR_MIDDLE, TFont::PROPORTIONAL);
                    font->draw2D(rd, table[keys[k]].unparse(), Vector2(x + equalsWidth, y), 20.0f, color,
                                 backgroundColor, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE, TFont::PROPORTIONAL);
                    y += step;
                }
            }
        }
    }
    rd->popState();
    rd->swapBuffers();
}

String TApp::debugKeyLine() const {
    const bool devWindow = m_developerWindow != nullptr;
    const char* escape = m_escapeKeyAction == ESCAPE_QUITS           ? "ESC: QUIT      "
                         : m_escapeKeyAction == ESCAPE_OPENS_CONSOLE ? "ESC: CONSOLE   "
                                                                     : "               ";
    const char* debugCamera =
        m_cameraManipulator != nullptr && m_debugController != nullptr ? "F2: DEBUG CAMERA  " : "                  ";
    // Screenshots, movies and the scene clock belong to the developer tools, and only work when they do.
    const bool capture = devWindow && m_developerWindow->captureDialog() != nullptr &&
                         m_developerWindow->captureDialog()->enabled();
    const bool sceneClock = devWindow && m_developerWindow->sceneEditor() != nullptr;
    return format("%s     %s     %s     %s     %s     %s     %s     %s", escape, debugCamera,
                  capture ? "F4: SCREENSHOT  " : "                ", "F5: RELOAD SHADERS ",
                  capture ? "F6: MOVIE     " : "              ", "F8: RENDER CUBEMAP",
                  sceneClock ? "F9: START/STOP TIME " : "                    ",
                  devWindow ? "F11: DEV WINDOW" : "               ");
}

void TApp::createDeveloperHUD() {
    // A second call replaces the tools: everything the first one put among the widgets leaves.
    if (m_developerWindow != nullptr) {
        const std::shared_ptr<DeveloperWindow> previous = std::move(m_developerWindow);
        const std::shared_ptr<VideoRecordDialog>& capture = previous->captureDialog();
        if (capture->recording()) {
            capture->stopRecording();
        }
        if (m_activeVideoRecordDialog == capture.get()) {
            m_activeVideoRecordDialog = nullptr;
        }
        const std::shared_ptr<UprightSplineManipulator>& previousPath = previous->cameraWindow()->pathManipulator();
        if (m_cameraManipulator != nullptr && m_cameraManipulator == previousPath) {
            setCameraManipulator(m_debugController);
        }
        // The bar takes the camera window and the capture dialog with it.
        removeWidget(previous);
        removeWidget(previous->profiler());
        if (previous->sceneEditor() != nullptr) {
            removeWidget(previous->sceneEditor());
        }
        removeWidget(previousPath);
    }

    const std::shared_ptr<UprightSplineManipulator> pathManipulator = UprightSplineManipulator::create(m_debugCamera);
    addWidget(pathManipulator, true);

    const std::shared_ptr<TFont> font = TFont::fromFile(System::findDataFile("arial.fnt"));
    const std::shared_ptr<GuiTheme> theme = GuiTheme::fromFile(System::findDataFile("osx-10.7.gtm"), font, 11.0f,
                                                               Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));

    const Pointer<std::shared_ptr<Manipulator>> manipulator(this, &TApp::cameraManipulator,
                                                            &TApp::setCameraManipulator);
    const Pointer<bool> debugWindowVisible(m_debugWindow, &GuiWindow::visible, &GuiWindow::setVisible);

    m_developerWindow = DeveloperWindow::create(this, m_debugController, pathManipulator, manipulator, m_debugCamera,
                                                scene(), m_film, theme, m_console, debugWindowVisible,
                                                &m_showRenderingStats, &m_showDebugText,
                                                m_settings.screenshotDirectory);
    addWidget(m_developerWindow, true);
}

void TApp::drawMessage(const String& message) {
    drawTitle(message, "", Any(), Color3(0.0f, 0.0f, 0.0f), Color4(1.0f, 1.0f, 1.0f, 0.8f));
}

} // namespace Tarrow
