// Bitmap fonts from ".fnt" files: a sheet of 16 glyph cells per row in one alpha texture, an
// advance width per character and a baseline. Measures, wraps and draws strings.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class BinaryInput;
class CoordinateFrame;
class RenderDevice;
class Texture;

/**
 A font file is a compressed binary file (a 32-bit length, then one zlib stream), little-endian:
 int32 format (1: 128 characters and no count follows; else an int32 character count N follows),
 N uint16 advance widths, uint16 baseline, uint16 sheet width W (cell size W / 16), then the glyph
 sheet of one alpha byte per pixel. The sheet is the smallest power of two >= 16 cells wide and
 the smallest power of two >= N / 16 cells high; code c sits in column c % 16, row c / 16.

 Layout: for a text size s a line is 1.5 s high and one font pixel measures 1.5 s / cellHeight().
 Character codes wrap modulo charCount(). Sizes are in pixels in 2-D and in world units in 3-D.

 Reading a font needs no OpenGL context; the glyph texture is made on the first draw, on the
 thread that owns the context.
*/
class TFont : public ReferenceCountedObject {
public:
    enum HorizontalAnchor : int32_t {
        /** The text ends at x. */
        ANCHOR_RIGHT = 0,
        /** The text starts at x. */
        ANCHOR_LEFT = 1,
        /** The text is centred on x. */
        ANCHOR_CENTER = 2
    };

    enum VerticalAnchor : int32_t {
        ANCHOR_TOP = 0,
        ANCHOR_BASELINE = 1,
        ANCHOR_MIDDLE = 2,
        ANCHOR_BOTTOM = 3
    };

    enum Spacing : int32_t {
        /** Each character advances by its own width. */
        PROPORTIONAL = 0,
        /** Every character advances by 0.85 times the width of 'M'. */
        MONOSPACED = 1
    };

    /** One glyph quad of a laid-out string: screen and texel rectangles, top-left and bottom-right corners. */
    struct CharQuad {
        Vector2 screenTopLeft;
        Vector2 screenBottomRight;
        Vector2 texelTopLeft;
        Vector2 texelBottomRight;
    };

    ~TFont() override;

    /**
     The font in the file, shared with every other request for the same base name (with
     extension) while one is alive. Null when the file does not exist. A malformed file raises
     ParseError naming the file; an unreadable compressed file raises BinaryInput's String.
    */
    static std::shared_ptr<TFont> fromFile(const String& filename);

    /**
     Reads a font from an open stream (its position at the format field) without the cache.
     filename names the font in messages and in its texture.
    */
    static std::shared_ptr<TFont> fromBinaryInput(const String& filename, BinaryInput& input);

    /** Drops every entry of the font cache; the fonts themselves live on with their owners. */
    static void clearCache();

    /** Live entries in the font cache. */
    static int cacheSize();

    const String& name() const { return m_name; }
    int charCount() const { return m_charCount; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    int baseline() const { return m_baseline; }

    /** Advance width of a character in font pixels (the code wraps modulo charCount()). */
    int advance(int code) const { return m_advance[code & (m_charCount - 1)]; }

    /** Size of the glyph sheet (and of its texture) in pixels. */
    int sheetWidth() const { return m_sheetWidth; }
    int sheetHeight() const { return m_sheetHeight; }

    /** Alpha of a sheet pixel, 0 to 255; x and y must lie inside the sheet. */
    uint8_t sheetAlpha(int x, int y) const;

    /** Whether the glyph cell of the code holds no pixel with alpha above zero. */
    bool glyphIsBlank(int code) const;

    /** (width, height) of the text: the sum of the advances, spaces included, and 1.5 x size. */
    Vector2 bounds(const String& text, float size = 12.0f, Spacing spacing = PROPORTIONAL) const;

    /**
     Cuts the first line off text, at most maxWidth wide at the given size: at a newline, else at
     the last white space that leaves the line wider than maxWidth / 4, else inside the word where
     it overflows. The cut always takes at least one character, so repeated cuts always empty the
     text. The rest left in text loses its surrounding white space. Returns the length of firstLine.
    */
    int wordWrapCut(float maxWidth, String& text, String& firstLine, float size = 12.0f,
                    Spacing spacing = PROPORTIONAL) const;

    /**
     Lays out the text with its top-left at (x, y), one quad per non-space character; the glyph
     is centred in its advance box. Returns the extent (pen advance, 1.5 x size).
    */
    Vector2 computeCharQuads(const String& text, float x, float y, float size, Spacing spacing,
                             Array<CharQuad>& quads) const;

    /** The offset that an anchor pair applies to the top-left corner of a text. */
    Vector2 anchorOffset(const String& text, float size, Spacing spacing, HorizontalAnchor xAlign,
                         VerticalAnchor yAlign) const;

    /** The glyph sheet as an alpha texture, made on first use (needs the OpenGL context). */
    std::shared_ptr<Texture> texture() const;

    /**
     Draws the text with its own state changes, all undone before it returns. Returns the extent
     (width, 1.5 x size); a text of spaces draws nothing and reports a width of 0. An outline
     colour with alpha above 0.05 draws the text four more times, shifted by one pixel diagonally.
    */
    Vector2 draw2D(RenderDevice* rd, const String& text, const Vector2& position, float size = 12.0f,
                   const Color4& color = Color4(0.0f, 0.0f, 0.0f, 1.0f), const Color4& outline = Color4(0.0f, 0.0f, 0.0f, 0.0f),
                   HorizontalAnchor xAlign = ANCHOR_LEFT, VerticalAnchor yAlign = ANCHOR_TOP,
                   Spacing spacing = PROPORTIONAL) const;

    /**
     Sets the device up for drawing many strings with draw2DWithoutStateChange; undo with
     restoreRenderDevice, inside the caller's own pushState / popState.
    */
    void configureRenderDevice(RenderDevice* rd) const;
    Vector2 draw2DWithoutStateChange(RenderDevice* rd, const String& text, const Vector2& position, float size,
                                     const Color4& color, const Color4& outline, HorizontalAnchor xAlign,
                                     VerticalAnchor yAlign, Spacing spacing) const;
    void restoreRenderDevice(RenderDevice* rd) const;

    /**
     Draws the text cut into lines at most maxWidth wide (see wordWrapCut), each 0.8 of a line
     height below the last, between configureRenderDevice and restoreRenderDevice. An infinite
     width draws one line. Returns (widest line, sum of the line heights).
    */
    Vector2 draw2DWordWrap(RenderDevice* rd, float maxWidth, const String& text, const Vector2& position, float size,
                           const Color4& color, const Color4& outline, HorizontalAnchor xAlign, VerticalAnchor yAlign,
                           Spacing spacing) const;

    /**
     Draws the text in the frame's x-y plane, x to the right and y down, the anchor at the frame's
     origin. Returns (the pen's final x, 1.5 x size).
    */
    Vector2 draw3D(RenderDevice* rd, const String& text, const CoordinateFrame& frame, float size = 1.0f,
                   const Color4& color = Color4(0.0f, 0.0f, 0.0f, 1.0f), const Color4& outline = Color4(0.0f, 0.0f, 0.0f, 0.0f),
                   HorizontalAnchor xAlign = ANCHOR_LEFT, VerticalAnchor yAlign = ANCHOR_TOP,
                   Spacing spacing = PROPORTIONAL) const;

    /** draw3D at a position in the current object space, turned to face the camera. */
    Vector2 draw3DBillboard(RenderDevice* rd, const String& text, const Vector3& position, float size = 1.0f,
                            const Color4& color = Color4(0.0f, 0.0f, 0.0f, 1.0f),
                            const Color4& outline = Color4(0.0f, 0.0f, 0.0f, 0.0f), HorizontalAnchor xAlign = ANCHOR_CENTER,
                            VerticalAnchor yAlign = ANCHOR_MIDDLE, Spacing spacing = PROPORTIONAL) const;

protected:
    TFont(const String& filename, BinaryInput& input);

private:
    using Cache = Table<String, std::weak_ptr<TFont>>;
    static Cache& fontCache();

    /** The cached font for key, or null; an expired entry is removed. */
    static std::shared_ptr<TFont> lookupCache(const String& key);

    /** Screen units per font pixel at a text size. */
    float pixelScale(float size) const { return 1.5f * size / float(m_cellHeight); }

    /** Advance of one character in screen units. */
    float advanceOf(int code, float scale, Spacing spacing) const;

    String m_name;
    int32_t m_charCount = 128;
    Array<int32_t> m_advance;
    int32_t m_cellWidth = 0;
    int32_t m_cellHeight = 0;
    int32_t m_baseline = 0;
    int32_t m_sheetWidth = 0;
    int32_t m_sheetHeight = 0;
    /** The glyph sheet as read, one alpha byte per pixel, rows from the top. */
    Array<uint8_t> m_sheet;
    /** Made from m_sheet on the first draw. */
    mutable std::shared_ptr<Texture> m_texture;
    /** diag(1 / sheet width, 1 / sheet height, 1, 1): glyph texture coordinates are given in texels. */
    float m_textureMatrix[16] = {};
};

} // namespace Tarrow
