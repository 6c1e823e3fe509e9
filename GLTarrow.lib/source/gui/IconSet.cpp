// Icon-set files: the header and entry table, the atlas image, and the process-wide cache.
#include <GLTarrow/gui/IconSet.h>

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>

namespace Tarrow {

namespace {

using IconSetCache = Table<String, std::weak_ptr<IconSet>>;

IconSetCache& iconSetCache() {
    // Built on first use. It holds weak pointers only, so a set is freed when its last user lets
    // go, and fromFile then reads the file again.
    static IconSetCache cache;
    return cache;
}

// Bytes of an entry besides its name: the length field and four floats.
constexpr int64_t entryFixedBytes = 4 + 16;

} // namespace

IconSet::~IconSet() = default;

std::shared_ptr<IconSet> IconSet::fromFile(const String& filename) {
    IconSetCache& cache = iconSetCache();
    // The key is the filename string as given, so two spellings of one path are cached separately.
    if (std::weak_ptr<IconSet>* entry = cache.getPointer(filename)) {
        if (std::shared_ptr<IconSet> live = entry->lock()) {
            return live;
        }
        // An expired entry is dropped before the file is read again.
        cache.remove(filename);
    }
    BinaryInput input(filename, ENDIAN_LITTLE);
    std::shared_ptr<IconSet> set = fromBinaryInput(filename, input);
    cache.set(filename, set);
    return set;
}

// The file holds a string header, a float version, an int32 count, then one entry per icon (an
// int32 name length, the name, and x, y, width, height floats), and then the atlas image.
std::shared_ptr<IconSet> IconSet::fromBinaryInput(const String& filename, BinaryInput& input) {
    // Counts and lengths are checked against what is left, so a damaged file is an error naming it
    // rather than a huge allocation or a read past its end.
    const auto fail = [&](const String& what) {
        throw ParseError(filename, input.position(), "IconSet::fromFile(): \"" + filename + "\": " + what);
    };
    const auto remaining = [&]() { return input.length() - input.position(); };

    const String header = input.readString();
    if (header != "ICON") {
        fail("Corrupt icon file");
    }
    // The 8 bytes are the 4-byte version and the 4-byte count.
    if (remaining() < 8) {
        fail("Corrupt icon file: the version and icon count are missing");
    }
    const float version = input.readFloat32();
    if (version != 1.0f) {
        // Stepping back makes the error's position point at the version field rather than past it.
        input.skip(-4);
        fail("Unsupported icon file version");
    }
    const int32_t count = input.readInt32();
    // Measured before stepping back onto the field, so the message counts only what follows it.
    const int64_t afterCount = remaining();
    // Example: a count of 3 needs at least 60 bytes after it. Names can still run out, so each
    // entry is checked again.
    if (count < 0 || int64_t(count) * entryFixedBytes > afterCount) {
        input.skip(-4);
        fail(format("declares %d icons, which do not fit in the %lld bytes that follow", int(count),
                    (long long)afterCount));
    }

    std::shared_ptr<IconSet> set(new IconSet());
    set->m_name = filename;
    set->m_icon.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (remaining() < entryFixedBytes) {
            fail(format("icon %d of %d is cut short", i, int(count)));
        }
        const int32_t length = input.readInt32();
        // 16 bytes are held back for the entry's four floats: with 30 bytes left after the length,
        // the name may have at most 14.
        const int64_t forName = remaining() - 16;
        if (length < 0 || int64_t(length) > forName) {
            input.skip(-4);
            fail(format("icon %d has a name of %d bytes, but only %lld bytes follow", i, int(length),
                        (long long)forName));
        }
        Entry& entry = set->m_icon[i];
        entry.filename = input.readString(length);
        const float x = input.readFloat32();
        const float y = input.readFloat32();
        const float width = input.readFloat32();
        const float height = input.readFloat32();
        // The width and height are turned into corners, so the rect spans (x,y) to (x+width,
        // y+height).
        entry.sourceRect = Rect2D::xyxy(x, y, x + width, y + height);
        // The name-to-index map lets get(filename) find an icon without a scan.
        set->m_index.set(entry.filename, i);
    }

    if (!input.hasMore()) {
        fail("the atlas image is missing");
    }
    set->m_image = Image::fromBinaryInput(input);
    // The atlas size is kept here because m_image is released once the texture is made.
    set->m_atlasWidth = set->m_image->width();
    set->m_atlasHeight = set->m_image->height();
    return set;
}

int IconSet::getIndex(const String& filename) const {
    const int* index = m_index.getPointer(filename);
    // An unknown name gives index 0, the first icon, not a failure.
    return index != nullptr ? *index : 0;
}

IconSet::Icon IconSet::get(int index) {
    // The assertion also fires for every index when the set has no icons.
    alwaysAssert(index >= 0 && index < m_icon.size(),
                 format("IconSet::get(): index %d outside the %d icons", index, int(m_icon.size())));
    Icon icon;
    icon.iconSet = sharedThis<IconSet>();
    icon.texture = texture();
    icon.sourceRect = m_icon[index].sourceRect;
    return icon;
}

IconSet::Icon IconSet::get(const String& filename) {
    // An empty set returns an icon that only names its set, rather than reaching get(0) and its
    // assertion.
    if (m_icon.size() == 0) {
        Icon none;
        none.iconSet = sharedThis<IconSet>();
        return none;
    }
    return get(getIndex(filename));
}

std::shared_ptr<Texture> IconSet::texture() {
    // The texture is built once, on first request, and the CPU image is released after upload.
    // Later calls return the same texture.
    if (m_texture == nullptr && m_image != nullptr) {
        Texture::Settings settings;
        settings.interpolateMode = Texture::BILINEAR_NO_MIPMAP;
        settings.wrapMode = WrapMode::CLAMP;
        m_texture = Texture::fromPixelTransferBuffer(m_name, m_image->toPixelTransferBuffer(), ImageFormat::AUTO(),
                                                     Texture::DIM_2D, settings);
        m_image.reset();
    }
    return m_texture;
}

} // namespace Tarrow
