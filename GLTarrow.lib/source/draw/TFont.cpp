// TFont: reading font files, the font cache, measuring, word wrap and glyph layout. Drawing is
// in TFont_draw.cpp.
#include <GLTarrow/draw/TFont.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>

#include <cctype>
#include <mutex>

namespace Tarrow {

namespace {

int32_t nextPowerOfTwo(int64_t n) {
    int64_t p = 1;
    while (p < n) {
        p *= 2;
    }
    return int32_t(p);
}

bool isWhiteSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

TFont::TFont(const String& filename, BinaryInput& input) : m_name(filename) {
    // The header is not trusted: every count and size is checked against the data before the
    // sheet is read, so a bad file is an error naming it rather than a read past its end.
    const auto fail = [&](const String& what) {
        throw ParseError(filename, input.position(), "TFont::TFont(): \"" + filename + "\" " + what);
    };
    const auto require = [&](int64_t bytes, const char* what) {
        const int64_t remaining = input.length() - input.position();
        if (remaining < bytes) {
            fail(format("is truncated: %s needs %lld bytes at offset %lld, only %lld remain", what, (long long)bytes,
                        (long long)input.position(), (long long)remaining));
        }
    };

    require(4, "the format field");
    const int32_t fileFormat = input.readInt32();
    if (fileFormat == 1) {
        m_charCount = 128;
    } else {
        require(4, "the character count");
        m_charCount = input.readInt32();
        if (m_charCount != 128 && m_charCount != 256) {
            input.skip(-4);
            fail(format("declares %d characters; a font holds 128 or 256", int(m_charCount)));
        }
    }

    require(int64_t(m_charCount) * 2 + 4, "the advance widths, baseline and sheet width");
    m_advance.resize(size_t(m_charCount));
    for (int i = 0; i < m_charCount; ++i) {
        m_advance[i] = input.readUInt16();
    }
    m_baseline = input.readUInt16();
    const int32_t width = input.readUInt16();
    if (width < 16) {
        input.skip(-2);
        fail(format("has a sheet %d pixels wide; 16 cells need at least 16", int(width)));
    }
    m_cellWidth = m_cellHeight = width / 16;
    m_sheetWidth = nextPowerOfTwo(int64_t(16) * m_cellWidth);
    m_sheetHeight = nextPowerOfTwo(int64_t(m_cellHeight) * (m_charCount / 16));

    const int64_t sheetBytes = int64_t(m_sheetWidth) * int64_t(m_sheetHeight);
    require(sheetBytes, "the glyph sheet");
    const uint8_t* sheet = input.getCArray();
    m_sheet.resize(size_t(sheetBytes));
    System::memcpy(m_sheet.data(), sheet, size_t(sheetBytes));

    m_textureMatrix[0] = 1.0f / float(m_sheetWidth);
    m_textureMatrix[5] = 1.0f / float(m_sheetHeight);
    m_textureMatrix[10] = 1.0f;
    m_textureMatrix[15] = 1.0f;
}

TFont::~TFont() = default;

TFont::Cache& TFont::fontCache() {
    // Never destroyed, as the theme cache: the exit hook that empties it runs after the statics
    // made since its registration are gone.
    static auto* cache = new Cache();
    return *cache;
}

std::shared_ptr<TFont> TFont::lookupCache(const String& key) {
    Cache& cache = fontCache();
    std::weak_ptr<TFont>* entry = cache.getPointer(key);
    if (entry == nullptr) {
        return nullptr;
    }
    std::shared_ptr<TFont> font = entry->lock();
    if (font == nullptr) {
        cache.remove(key);
    }
    return font;
}

void TFont::clearCache() {
    fontCache().clear();
}

int TFont::cacheSize() {
    int live = 0;
    for (const auto& node : fontCache()) {
        live += node.value.expired() ? 0 : 1;
    }
    return live;
}

std::shared_ptr<TFont> TFont::fromFile(const String& filename) {
    {
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        if (!FileSystem::exists(filename)) {
            return nullptr;
        }
    }
    const String key = filenameBaseExt(filename);
    if (std::shared_ptr<TFont> cached = lookupCache(key)) {
        return cached;
    }
    BinaryInput input(filename, ENDIAN_LITTLE, true);
    std::shared_ptr<TFont> font = fromBinaryInput(filename, input);
    fontCache().set(key, font);
    return font;
}

std::shared_ptr<TFont> TFont::fromBinaryInput(const String& filename, BinaryInput& input) {
    return std::shared_ptr<TFont>(new TFont(filename, input));
}

uint8_t TFont::sheetAlpha(int x, int y) const {
    return m_sheet[size_t(y) * size_t(m_sheetWidth) + size_t(x)];
}

bool TFont::glyphIsBlank(int code) const {
    const int c = code & (m_charCount - 1);
    const int left = (c & 15) * m_cellWidth;
    const int top = (c >> 4) * m_cellHeight;
    for (int y = top; y < top + m_cellHeight; ++y) {
        for (int x = left; x < left + m_cellWidth; ++x) {
            if (sheetAlpha(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

float TFont::advanceOf(int code, float scale, Spacing spacing) const {
    if (spacing == MONOSPACED) {
        return 0.85f * float(advance('M')) * scale;
    }
    return float(advance(code)) * scale;
}

Vector2 TFont::bounds(const String& text, float size, Spacing spacing) const {
    const float scale = pixelScale(size);
    float width = 0.0f;
    for (char c : text) {
        width += advanceOf(static_cast<unsigned char>(c), scale, spacing);
    }
    return Vector2(width, 1.5f * size);
}

int TFont::wordWrapCut(float maxWidth, String& text, String& firstLine, float size, Spacing spacing) const {
    const float scale = pixelScale(size);
    const int length = int(text.size());

    // Scan until the end, a newline, or the first character that overflows (which is counted).
    // A negative width behaves as zero: every line then takes one character.
    const float limit = maxWidth < 0.0f ? 0.0f : maxWidth;
    float width = 0.0f;
    int count = 0;
    bool atNewline = false;
    while (count < length) {
        const char c = text[size_t(count)];
        width += advanceOf(static_cast<unsigned char>(c), scale, spacing);
        if (c == '\n') {
            atNewline = true;
            break;
        }
        ++count;
        if (width > limit) {
            break;
        }
    }

    if (count == length && !atNewline) {
        firstLine = text;
        text.clear();
        return int(firstLine.size());
    }
    if (atNewline) {
        firstLine = text.substr(0, size_t(count));
        text = trimWhitespace(text.substr(size_t(count)));
        return count;
    }

    // Overflow: back up to the last white space while the line stays wider than a quarter of
    // the width. Without such a space the word is cut where it overflowed (backing up further
    // would leave lines a quarter of the width wide). At least one character is always taken,
    // or a glyph wider than the whole width would never leave the text.
    const int overflowing = count - 1;
    int i = overflowing;
    while (i > 1 && !isWhiteSpace(text[size_t(i)]) && width > limit / 4.0f) {
        width -= advanceOf(static_cast<unsigned char>(text[size_t(i)]), scale, spacing);
        --i;
    }
    if (!isWhiteSpace(text[size_t(i)])) {
        i = overflowing;
    }
    if (i < 1) {
        i = 1;
    }
    firstLine = text.substr(0, size_t(i));
    text = trimWhitespace(text.substr(size_t(i)));
    return i;
}

Vector2 TFont::computeCharQuads(const String& text, float x, float y, float size, Spacing spacing,
                                Array<CharQuad>& quads) const {
    const float scale = pixelScale(size);
    const float cellScreenWidth = float(m_cellWidth) * scale;
    const float lineHeight = 1.5f * size;
    // One font pixel is left off at the top and at the bottom of each cell; the texel rectangle
    // leaves one row at the top and two at the bottom, so neighbouring rows never bleed in.
    const float inset = lineHeight / float(m_cellHeight);
    float pen = x;
    quads.clear(false);
    for (char character : text) {
        const int c = static_cast<unsigned char>(character) & (m_charCount - 1);
        if (c != ' ') {
            const float shift = spacing == MONOSPACED ? 0.0f : float(m_cellWidth - m_advance[c]) * scale / 2.0f;
            const int column = c & 15;
            const int row = c >> 4;
            CharQuad quad;
            quad.screenTopLeft = Vector2(pen - shift, y + inset);
            quad.screenBottomRight = Vector2(pen - shift + cellScreenWidth, y + lineHeight - inset);
            quad.texelTopLeft = Vector2(float(column * m_cellWidth), float(row * m_cellHeight + 1));
            quad.texelBottomRight = Vector2(float((column + 1) * m_cellWidth - 1), float((row + 1) * m_cellHeight - 2));
            quads.append(quad);
        }
        pen += advanceOf(c, scale, spacing);
    }
    return Vector2(pen - x, lineHeight);
}

Vector2 TFont::anchorOffset(const String& text, float size, Spacing spacing, HorizontalAnchor xAlign,
                            VerticalAnchor yAlign) const {
    Vector2 offset(0.0f, 0.0f);
    switch (xAlign) {
    case ANCHOR_RIGHT:
        offset.x = -bounds(text, size, spacing).x;
        break;
    case ANCHOR_CENTER:
        offset.x = -bounds(text, size, spacing).x / 2.0f;
        break;
    case ANCHOR_LEFT:
        break;
    }
    switch (yAlign) {
    case ANCHOR_BASELINE:
        offset.y = -float(m_baseline) * pixelScale(size);
        break;
    case ANCHOR_MIDDLE:
        offset.y = -0.75f * size;
        break;
    case ANCHOR_BOTTOM:
        offset.y = -1.5f * size;
        break;
    case ANCHOR_TOP:
        break;
    }
    return offset;
}

} // namespace Tarrow
