// TConsole drawing: the translucent panel, the scroll-back lines wrapped to its width, the command
// line and its cursor.
#include <GLTarrow/draw/TConsole.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <Tarrow/core/Array.h>

namespace Tarrow {

// Drawing changes state (the key repeat and the placed panel in m_rect), so this const entry point
// casts away const to reach renderPanel.
void TConsole::render(RenderDevice* rd) const {
    // Drawing is where a held key repeats (once per frame) and where the panel is placed.
    const_cast<TConsole*>(this)->renderPanel(rd);
}

void TConsole::renderPanel(RenderDevice* rd) {
    // Repeats are applied before anything is drawn, so the input line and cursor shown this frame
    // already include them.
    processKeyRepeat();
    const bool showCursor = cursorVisible();

    const float rowHeight = m_settings.rowHeight;
    // For example, 10 visible rows of 20 pixels give a 204-pixel panel; m_rect then runs from 2
    // pixels in at the left and right, and from height - 206 to height - 2 vertically.
    const float panelHeight = float(m_settings.visibleRows) * rowHeight + 4.0f;
    const float width = float(rd->width());
    const float height = float(rd->height());
    m_rect = Rect2D::xyxy(2.0f, height - panelHeight - 2.0f, width - 2.0f, height - 2.0f);

    rd->push2D();
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    // A fully transparent panel colour skips the fill entirely.
    if (m_settings.panelColor.a > 0.0f) {
        Draw::fastRect2D(m_rect, rd, m_settings.panelColor);
    }

    if (m_scrollOffset > 0) {
        // Marks that the newest lines are scrolled out of view below.
        const float y = m_rect.y1() - rowHeight + 1.0f - 0.3f;
        rd->setLineWidth(1.0f);
        rd->setColor(Color4(1.0f, 1.0f, 1.0f, 1.0f));
        rd->beginPrimitive(PrimitiveType::LINES);
        rd->sendVertex(Vector2(m_rect.x0() - 0.3f, y));
        rd->sendVertex(Vector2(m_rect.x1() - 0.3f, y));
        rd->endPrimitive();
    }

    if (m_font != nullptr) {
        m_font->configureRenderDevice(rd);
        // Glyphs are 3 pixels smaller than a row, which leaves a gap between rows.
        const float size = rowHeight - 3.0f;
        const Color4 none(0.0f, 0.0f, 0.0f, 0.0f);
        const auto draw = [&](const String& text, const Vector2& position, float textSize, const Color4& color,
                              TFont::HorizontalAnchor xAlign, TFont::VerticalAnchor yAlign) {
            return m_font->draw2DWithoutStateChange(rd, text, position, textSize, color, none, xAlign, yAlign,
                                                    TFont::PROPORTIONAL);
        };

        // The page hints appear only once the buffer has at least as many lines as the panel has
        // rows.
        if (m_buffer.size() >= m_settings.visibleRows) {
            const Color4 hint(1.0f, 1.0f, 1.0f, 0.7f);
            draw("pgup ^", Vector2(m_rect.x1() - 2.0f, m_rect.y0()), 0.75f * size, hint, TFont::ANCHOR_RIGHT,
                 TFont::ANCHOR_TOP);
            draw("pgdn v", Vector2(m_rect.x1() - 2.0f, m_rect.y1()), 0.75f * size, hint, TFont::ANCHOR_RIGHT,
                 TFont::ANCHOR_BOTTOM);
        }

        const Rect2D inner = Rect2D::xyxy(m_rect.x0() + 2.0f, m_rect.y0() + 1.0f, m_rect.x1() - 2.0f, m_rect.y1() - 1.0f);
        // A line wider than the panel takes as many rows as it needs, so no part of it runs off
        // the edge; rows fill upwards from the newest line.
        const int bufferRows = m_settings.visibleRows - 1;
        int row = 0;
        Array<String> pieces;
        for (int line = m_buffer.size() - m_scrollOffset - 1; line >= 0 && row < bufferRows; --line) {
            const Text& entry = m_buffer[line];
            String rest = entry.text;
            // Trailing line breaks are stripped so they are not taken as text of the line.
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) {
                rest.pop_back();
            }
            pieces.clear(false);
            // The do-while yields at least one piece, so an empty line still takes a row.
            do {
                String piece;
                m_font->wordWrapCut(inner.width(), rest, piece, size);
                pieces.append(piece);
            } while (!rest.empty());
            // Pieces go last to first because rows count upwards. Row 0 is drawn at inner.y1() - 2
            // * rowHeight, one row above the command line.
            for (int k = pieces.size() - 1; k >= 0 && row < bufferRows; --k, ++row) {
                draw(pieces[k], Vector2(inner.x0(), inner.y1() - float(row + 2) * rowHeight), size, entry.color,
                     TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP);
            }
        }

        // The command line's top edge is one row above the inner bottom, so it fills the bottom
        // row.
        const Vector2 commandLine(inner.x0(), inner.y1() - rowHeight);
        draw(m_inputLine, commandLine, size, m_settings.inputTextColor, TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP);
        if (showCursor) {
            // The cursor sits after the text before m_cursor; with "help" and m_cursor 3, only
            // "hel" is measured.
            const float cursorX = m_font->bounds(m_inputLine.substr(0, size_t(m_cursor)), size).x;
            draw("_", commandLine + Vector2(cursorX, 0.0f), size, m_settings.inputTextColor, TFont::ANCHOR_LEFT,
                 TFont::ANCHOR_TOP);
        }
        // Must come before popState, pairing with configureRenderDevice above.
        m_font->restoreRenderDevice(rd);
    }
    rd->popState();
}

} // namespace Tarrow
