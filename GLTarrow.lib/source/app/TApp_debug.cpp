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
#include <map>
#include <utility>
#include <vector>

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

/** Lines start 3 pixels into the box, keep 3 from its right edge, and the box ends 2 below the last. */
constexpr float overlayMargin = 3.0f;
constexpr float overlayBottomMargin = 2.0f;
/** Pixels kept free between the overlay and the screen's edges or a window. */
constexpr float overlayGap = 2.0f;
/** Lines are still read with ease at seven eighths of their size (the key line at 7 pixels). */
constexpr float readableScale = 0.875f;

/** The size a text this wide at its full size is drawn at in this room: smaller, in tenths, when it would run past. */
float sizeInRoom(float fullWidth, float size, float room) {
    return fullWidth > room && room > 0.0f ? std::floor(size * room / fullWidth * 10.0f) / 10.0f : size;
}

/** One line's text with the width of each of its beginnings at its full size, for cutting it into pieces. */
struct MeasuredLine {
    TApp::OverlayLine line;
    /** prefix[i]: the width of the first i characters. */
    std::vector<float> prefix;
    /** Places where a piece may begin: each word's first character (after the first word). */
    std::vector<size_t> breaks;
    /** Of those, the ones between groups: after two blanks or more, or after a comma or semicolon. */
    std::vector<bool> strong;
};

MeasuredLine measure(const TApp::OverlayLine& line, const TFont& font) {
    MeasuredLine m;
    m.line = line;
    const String& text = line.text;
    m.prefix.resize(text.size() + 1, 0.0f);
    for (size_t i = 0; i < text.size(); ++i) {
        m.prefix[i + 1] = m.prefix[i] + font.bounds(String(1, text[i]), line.fullSize, TFont::PROPORTIONAL).x;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i - 1] == ' ') {
            size_t blanks = i;
            while (blanks > 0 && text[blanks - 1] == ' ') {
                --blanks;
            }
            if (blanks == 0) {
                continue; // blanks that open the line stay with its first word
            }
            m.breaks.push_back(i);
            m.strong.push_back(i - blanks >= 2 || text[blanks - 1] == ',' || text[blanks - 1] == ';');
        }
    }
    return m;
}

/** The width of characters [begin, end) without the blanks that close them. */
float pieceWidth(const MeasuredLine& m, size_t begin, size_t end) {
    while (end > begin && m.line.text[end - 1] == ' ') {
        --end;
    }
    return m.prefix[end] - m.prefix[begin];
}

/** The lines cut into pieces that each fit the room at a readable size, stacked from 0; empty when a word is too wide. */
Array<TApp::OverlayLine> wrapLines(const std::vector<MeasuredLine>& lines, float room) {
    Array<TApp::OverlayLine> pieces;
    float y = 0.0f;
    for (const MeasuredLine& m : lines) {
        const float size = m.line.fullSize;
        const auto fits = [&](size_t begin, size_t end) {
            return sizeInRoom(pieceWidth(m, begin, end), size, room) >= size * readableScale - 1e-4f;
        };
        size_t begin = 0;
        const size_t length = m.line.text.size();
        while (true) {
            size_t end = length;
            if (!fits(begin, length)) {
                // The longest piece that ends between two groups; else the longest that ends between words.
                size_t strongEnd = 0;
                size_t anyEnd = 0;
                for (size_t b = 0; b < m.breaks.size(); ++b) {
                    if (m.breaks[b] > begin && fits(begin, m.breaks[b])) {
                        anyEnd = m.breaks[b];
                        if (m.strong[b]) {
                            strongEnd = m.breaks[b];
                        }
                    }
                }
                end = strongEnd != 0 ? strongEnd : anyEnd;
                if (end == 0) {
                    pieces.clear();
                    return pieces;
                }
            }
            TApp::OverlayLine piece = m.line;
            piece.text = m.line.text.substr(begin, end - begin);
            piece.size = sizeInRoom(pieceWidth(m, begin, end), size, room);
            piece.position = Vector2(overlayMargin, overlayMargin + y);
            pieces.append(piece);
            y += m.line.advance;
            if (end == length) {
                break;
            }
            begin = end;
        }
    }
    return pieces;
}

/** The height of a box that holds these stacked pieces. */
float stackHeight(const Array<TApp::OverlayLine>& pieces) {
    float height = overlayMargin + overlayBottomMargin;
    for (const TApp::OverlayLine& piece : pieces) {
        height += piece.advance;
    }
    return height;
}

} // namespace

Array<TApp::OverlayLine> TApp::overlayLines() const {
    Array<OverlayLine> lines;
    const auto add = [&](const String& text, float size, float advance, const Color4& color, const Color4& outline) {
        OverlayLine line;
        line.text = text;
        line.fullSize = size;
        line.size = size;
        line.advance = advance;
        line.color = color;
        line.outline = outline;
        line.sourceLine = lines.size();
        lines.append(line);
    };
    const Color4 clear(0.0f, 0.0f, 0.0f, 0.0f);
    const Color4 white(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_showRenderingStats) {
        const RenderDevice* rd = m_renderDevice;
        const RenderDevice::Stats stats = rd->stats();
        add(overlayDescription(), 10.0f, 15.0f, white, clear);

        const Color4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
        const float fps = stats.smoothFrameRate;
        const int fpsRounded = int(fps + 0.5f);
        const int msRounded = fps > 0.0f ? int(1000.0f / fps + 0.5f) : 0;
        const double millions = std::trunc(stats.smoothTriangles * 0.00001 + 0.5) * 0.1;
        add(format("% 4d fps (% 3d ms)  % 5.1fM tris  GL Calls: %d/%d Maj;  %d/%d Min;  %d push; %d Surfaces; "
                   "%d Surface2Ds",
                   fpsRounded, msRounded, millions, stats.majorOpenGLStateChanges, stats.majorStateChanges,
                   stats.minorOpenGLStateChanges, stats.minorStateChanges, stats.pushStates, m_posed3D.size(),
                   m_posed2D.size()),
            10.0f, 15.0f, yellow, clear);

        const auto ms = [](const Stopwatch& watch) { return int(watch.smoothElapsedTime() * 1000.0 + 0.5); };
        add(format("Time:%4d ms Gfx,%4d ms Swap,%4d ms Sim,%4d ms Pose,%4d ms AI,%4d ms Net,%4d ms UI,%4d ms idle",
                   ms(m_graphicsWatch), ms(rd->swapBufferTimer()), ms(m_simulationWatch), ms(m_poseWatch),
                   ms(m_logicWatch), ms(m_networkWatch), ms(m_userInputWatch), ms(m_waitWatch)),
            10.0f, 15.0f, yellow, clear);

        add(debugKeyLine(), 8.0f, 10.0f, white, clear);
    }
    if (m_showDebugText) {
        const std::lock_guard<std::mutex> lock(m_debugTextLock);
        for (const String& text : m_debugText) {
            add(text, 10.0f, 15.0f, m_debugTextColor, m_debugTextOutlineColor);
        }
    }
    return lines;
}

TApp::OverlayLayout TApp::overlayLayout(const Array<OverlayLine>& lines) const {
    const float width = float(m_renderDevice->width());
    const float height = float(m_renderDevice->height());
    OverlayLayout layout;
    Array<Rect2D> windows;
    if (m_widgetManager != nullptr) {
        for (int i = 0; i < m_widgetManager->size(); ++i) {
            const GuiWindow* window = dynamic_cast<const GuiWindow*>((*m_widgetManager)[i].get());
            if (window != nullptr && window->visible() && !window->rect().isEmpty()) {
                windows.append(window->rect());
            }
        }
    }

    // Along the top edge, the whole width: where the lines go when nothing leaves them room.
    const float topLeft = std::min(overlayGap, width - overlayGap);
    const float topRight = std::max(overlayGap, width - overlayGap);
    if (m_overlayFont == nullptr) {
        float y = overlayMargin;
        for (const OverlayLine& line : lines) {
            layout.lines.append(line);
            layout.lines.last().position = Vector2(topLeft + overlayMargin, overlayGap + y);
            y += line.advance;
        }
        layout.bounds = Rect2D::xyxy(topLeft, overlayGap, topRight, overlayGap + stackHeight(lines));
        return layout;
    }
    std::vector<MeasuredLine> measured;
    for (const OverlayLine& line : lines) {
        measured.push_back(measure(line, *m_overlayFont));
    }

    // Edges a box may take: the screen's, less the gap, and each window's, a gap away. A free box can
    // always slide up until a window's bottom or the screen's top stops it, so the tops are enough.
    std::vector<float> lefts = {overlayGap};
    std::vector<float> rights = {width - overlayGap};
    std::vector<float> tops = {overlayGap};
    for (const Rect2D& w : windows) {
        lefts.push_back(w.x1() + overlayGap);
        rights.push_back(w.x0() - overlayGap);
        tops.push_back(w.y1() + overlayGap);
    }
    const auto isFree = [&](const Rect2D& box) {
        if (box.x0() < overlayGap || box.y0() < overlayGap || box.x1() > width - overlayGap ||
            box.y1() > height - overlayGap) {
            return false;
        }
        for (const Rect2D& w : windows) {
            if (w.x0() < box.x1() + overlayGap && box.x0() - overlayGap < w.x1() && w.y0() < box.y1() + overlayGap &&
                box.y0() - overlayGap < w.y1()) {
                return false;
            }
        }
        return true;
    };

    // The box with the fewest pieces (the least wrapped); of those the highest, then the widest, then
    // the leftmost. Whole lines, where they fit, make the box 60 pixels high and keep it along the top
    // edge or in the highest row that has the room.
    std::map<float, Array<OverlayLine>> wrapped;
    bool found = false;
    Rect2D best;
    int bestPieces = 0;
    for (const float left : lefts) {
        for (const float right : rights) {
            const float boxWidth = right - left;
            if (boxWidth <= 2.0f * overlayMargin) {
                continue;
            }
            auto it = wrapped.find(boxWidth);
            if (it == wrapped.end()) {
                it = wrapped.emplace(boxWidth, wrapLines(measured, boxWidth - 2.0f * overlayMargin)).first;
            }
            const Array<OverlayLine>& pieces = it->second;
            if (pieces.size() == 0 && lines.size() > 0) {
                continue;
            }
            const float boxHeight = stackHeight(pieces);
            for (const float top : tops) {
                const Rect2D box = Rect2D::xyxy(left, top, right, top + boxHeight);
                if (!isFree(box)) {
                    continue;
                }
                const bool better = !found || pieces.size() < bestPieces ||
                                    (pieces.size() == bestPieces &&
                                     (top < best.y0() || (top == best.y0() && (boxWidth > best.width() ||
                                                                               (boxWidth == best.width() &&
                                                                                left < best.x0())))));
                if (better) {
                    found = true;
                    best = box;
                    bestPieces = pieces.size();
                    layout.lines = pieces;
                }
            }
        }
    }
    if (!found) {
        // No free space holds them: along the top edge, over the windows, each line whole.
        const Array<OverlayLine> whole = wrapLines(measured, 1e9f);
        best = Rect2D::xyxy(topLeft, overlayGap, topRight, overlayGap + stackHeight(whole));
        layout.lines = whole;
        const float room = topRight - topLeft - 2.0f * overlayMargin;
        for (int i = 0; i < layout.lines.size(); ++i) {
            layout.lines[i].size = sizeInRoom(pieceWidth(measured[size_t(i)], 0, measured[size_t(i)].line.text.size()),
                                              layout.lines[i].fullSize, room);
        }
    }
    layout.bounds = best;
    for (OverlayLine& line : layout.lines) {
        if (m_showRenderingStats && line.sourceLine < 4) {
            // The statistics come first; the shade ends 2 pixels below their last piece.
            layout.shadedHeight = line.position.y + line.advance + overlayBottomMargin;
        }
        line.position += best.min();
    }
    return layout;
}

Rect2D TApp::overlayBounds() const {
    return overlayLayout(overlayLines()).bounds;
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
    // The lines take the counters before the overlay's own state changes add to them.
    const OverlayLayout layout = overlayLayout(overlayLines());

    rd->push2D();
    if (m_showRenderingStats) {
        rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
        const Rect2D& box = layout.bounds;
        Draw::fastRect2D(Rect2D::xyxy(box.x0(), box.y0(), box.x1(), box.y0() + layout.shadedHeight), rd,
                         Color4(0.0f, 0.0f, 0.0f, 0.3f));
    }
    const TFont& font = *m_overlayFont;
    font.configureRenderDevice(rd);
    for (const OverlayLine& line : layout.lines) {
        font.draw2DWithoutStateChange(rd, line.text, line.position, line.size, line.color, line.outline,
                                      TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP, TFont::PROPORTIONAL);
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
