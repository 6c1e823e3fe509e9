// GuiTheme: reading skin files, the atlas texture and the theme cache. The style records are read
// in GuiTheme_records.cpp.
#include <GLTarrow/gui/GuiTheme.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>

#include <mutex>

namespace Tarrow {

namespace {

using ThemeCache = Table<String, std::weak_ptr<GuiTheme>>;

// Never destroyed: it is made after the exit hook was registered, so at exit it would be gone
// before the hook empties it. It only holds weak pointers, so keeping it costs no GPU object.
ThemeCache& themeCache() {
    static auto* cache = new ThemeCache();
    return *cache;
}

std::weak_ptr<GuiTheme>& lastLoaded() {
    static std::weak_ptr<GuiTheme> theme;
    return theme;
}

// A length-prefixed string whose length is checked against the bytes left.
String readCheckedString(BinaryInput& input, const String& filename, const char* what) {
    // The bytes left are measured before the length field is read, so the check below subtracts
    // the field's own 4 bytes. For example, with 10 bytes left and a declared length of 7, only 6
    // bytes follow the field, and a ParseError is thrown.
    const int64_t remaining = input.length() - input.position();
    if (remaining < 4) {
        throw ParseError(filename, input.position(),
                         format("GuiTheme: \"%s\" ends before the length of its %s", filename.c_str(), what));
    }
    const int32_t length = input.readInt32();
    if (length < 0 || int64_t(length) > remaining - 4) {
        // Steps back over the length field so that the ParseError reports the position where the
        // field starts, not the position after it.
        input.skip(-4);
        throw ParseError(filename, input.position(),
                         format("GuiTheme: \"%s\" declares a %s of %d bytes, but only %lld bytes follow",
                                filename.c_str(), what, int(length), (long long)(remaining - 4)));
    }
    return input.readString(length);
}

} // namespace

// Only the default text style is filled here, from the fallbacks. The style records and the atlas
// image arrive later through loadTheme, so a freshly constructed theme has no image and texture()
// returns null for it.
GuiTheme::GuiTheme(const String& filename, const std::shared_ptr<TFont>& fallbackFont, float fallbackSize,
                   const Color4& fallbackColor, const Color4& fallbackOutlineColor)
    : m_filename(filename) {
    m_defaultTextStyle.font = fallbackFont;
    m_defaultTextStyle.size = fallbackSize;
    m_defaultTextStyle.color = fallbackColor;
    m_defaultTextStyle.outlineColor = fallbackOutlineColor;
}

GuiTheme::~GuiTheme() = default;

std::shared_ptr<GuiTheme> GuiTheme::fromFile(const String& filename, const std::shared_ptr<TFont>& fallbackFont,
                                             float fallbackSize, const Color4& fallbackColor,
                                             const Color4& fallbackOutlineColor) {
    ThemeCache& cache = themeCache();
    std::shared_ptr<GuiTheme> theme;
    // A cached entry whose theme every owner has released locks to null. It is removed so that the
    // reload below stores a fresh weak pointer under the same name.
    if (std::weak_ptr<GuiTheme>* entry = cache.getPointer(filename)) {
        theme = entry->lock();
        if (theme == nullptr) {
            cache.remove(filename);
        }
    }
    if (theme == nullptr) {
        // With no fallback font given, the font is loaded from the data file. It then becomes the
        // default text style's font for this theme.
        std::shared_ptr<TFont> font = fallbackFont;
        if (font == nullptr) {
            font = TFont::fromFile(System::findDataFile("arial.fnt"));
        }
        {
            // Only the existence check runs under FileSystem::mutex. Opening and parsing the file
            // happen after the lock is released.
            const std::lock_guard<TMutex> lock(FileSystem::mutex);
            if (!FileSystem::exists(filename)) {
                throw FileNotFound(filename, "Cannot find " + filename);
            }
        }
        BinaryInput input(filename, ENDIAN_LITTLE, true);
        theme = fromBinaryInput(filename, input, font, fallbackSize, fallbackColor, fallbackOutlineColor);
        // The cache holds a weak pointer only, so it never keeps a theme alive; the returned
        // shared_ptr is what owns it. Themes built directly through fromBinaryInput are never
        // entered in the cache.
        cache.set(filename, theme);
    }
    // Set on cache hits as well as on fresh loads, so lastThemeLoaded follows the latest fromFile
    // call rather than the latest parse.
    lastLoaded() = theme;
    return theme;
}

std::shared_ptr<GuiTheme> GuiTheme::fromBinaryInput(const String& filename, BinaryInput& payload,
                                                    const std::shared_ptr<TFont>& fallbackFont, float fallbackSize,
                                                    const Color4& fallbackColor, const Color4& fallbackOutlineColor) {
    std::shared_ptr<GuiTheme> theme(
        new GuiTheme(filename, fallbackFont, fallbackSize, fallbackColor, fallbackOutlineColor));
    theme->loadTheme(payload);
    return theme;
}

// The payload is read in this order: a length-prefixed header string, a 32-bit format version, a
// length-prefixed theme text parsed as Any and passed to deserialize, and then the atlas image in
// the remaining bytes. Running short at any step throws a ParseError at the current position.
void GuiTheme::loadTheme(BinaryInput& payload) {
    payload.setEndian(ENDIAN_LITTLE);
    readCheckedString(payload, m_filename, "header");
    if (payload.length() - payload.position() < 4) {
        throw ParseError(m_filename, payload.position(),
                         "GuiTheme: \"" + m_filename + "\" ends before its format version");
    }
    payload.readInt32();
    const String text = readCheckedString(payload, m_filename, "theme text");

    TextInput::Settings settings;
    settings.sourceName = m_filename;
    TextInput input(TextInput::FROM_STRING, text, settings);
    Any any;
    any.deserialize(input);
    deserialize(any);

    if (!payload.hasMore()) {
        throw ParseError(m_filename, payload.position(), "GuiTheme: \"" + m_filename + "\" has no atlas image");
    }
    m_image = Tarrow::Image::fromBinaryInput(payload);
    m_atlasWidth = m_image->width();
    m_atlasHeight = m_image->height();
    // Elements 0 and 5 are the x and y scale of the 4x4 texture matrix. They turn atlas pixel
    // coordinates into 0..1 coordinates, so skin source rectangles can stay in pixels. For a
    // 512x256 atlas, pixel x = 256 maps to 0.5.
    m_textureMatrix[0] = 1.0f / float(m_atlasWidth);
    m_textureMatrix[5] = 1.0f / float(m_atlasHeight);
}

// The atlas is uploaded on the first call, which needs a live GPU context; the CPU image is
// dropped after the upload. Later calls return the same texture. After the upload, m_atlasWidth
// and m_atlasHeight are the only record of the atlas size.
std::shared_ptr<Texture> GuiTheme::texture() const {
    if (m_texture == nullptr && m_image != nullptr) {
        Texture::Settings settings = Texture::Settings::video();
        // Nearest sampling without mipmaps maps each screen pixel to a single atlas texel, so
        // pieces packed side by side in the atlas do not blend into each other's edges.
        settings.interpolateMode = Texture::NEAREST_NO_MIPMAP;
        Texture::Preprocess preprocess;
        // Every preprocess value is neutral, so the image is uploaded unchanged.
        preprocess.modulate = Color4(1.0f, 1.0f, 1.0f, 1.0f);
        preprocess.gammaAdjust = 1.0f;
        preprocess.scaleFactor = 1.0f;
        preprocess.computeMinMaxMean = false;
        preprocess.computeNormalMap = false;
        m_texture = Texture::fromPixelTransferBuffer(m_filename, m_image->toPixelTransferBuffer(), ImageFormat::RGBA8(),
                                                     Texture::DIM_2D, settings, preprocess);
        m_image.reset();
    }
    return m_texture;
}

// Returns null once every owner of the last loaded theme has released it.
std::shared_ptr<GuiTheme> GuiTheme::lastThemeLoaded() {
    return lastLoaded().lock();
}

// This forgets only the weak entries. Themes still held elsewhere stay alive, but the next
// fromFile call for the same name parses the file again and yields a second, separate instance.
void GuiTheme::clearCache() {
    themeCache().clear();
}

// Only entries whose theme is still alive are counted. Expired entries stay in the table until
// fromFile meets them or clearCache runs, so the table can hold more entries than this returns.
int GuiTheme::cacheSize() {
    int live = 0;
    for (const auto& node : themeCache()) {
        live += node.value.expired() ? 0 : 1;
    }
    return live;
}

} // namespace Tarrow
