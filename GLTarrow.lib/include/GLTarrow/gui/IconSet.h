// Icon atlases from ".icn" files: many small images in one texture, each known by the file name it
// was packed from ("16x16/actions/list-add.png"), shared by every window that opens the same file.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Rect2D.h>

#include <memory>

namespace Tarrow {

class BinaryInput;
class Image;
class Texture;

/**
 An ".icn" file is little-endian and uncompressed: "ICON" and a NUL, a float32 version (1.0), an
 int32 icon count n, then n entries (an int32 length L, L bytes of name of which the text before
 the first NUL counts, four float32 x, y, width, height in atlas pixels), and after the last entry
 a complete image file, the atlas.

 Reading needs no OpenGL context: the atlas texture is made on the first icon or texture request,
 on the thread that owns the context.
*/
class IconSet : public ReferenceCountedObject {
public:
    /** One icon packed into the atlas. */
    class Entry {
    public:
        String filename;
        /** Texels of the atlas, y down. */
        Rect2D sourceRect;
    };

    /** What a caption needs to show an icon; it keeps the set (and so its texture) alive. */
    class Icon {
    public:
        std::shared_ptr<IconSet> iconSet;
        std::shared_ptr<Texture> texture;
        Rect2D sourceRect;
    };

    ~IconSet() override;

    /**
     The set in the file, shared with every other request under the same name (exactly as given)
     while one is alive. Throws ParseError naming the file for a file that is not an icon set or is
     cut short, the BinaryInput's String for a missing file, and Image::Error for a bad atlas.
    */
    static std::shared_ptr<IconSet> fromFile(const String& filename);

    /** Reads a set from an open stream at its header, without the cache; filename names it in errors. */
    static std::shared_ptr<IconSet> fromBinaryInput(const String& filename, BinaryInput& input);

    int size() const { return m_icon.size(); }
    const Entry& entry(int index) const { return m_icon[index]; }

    /** The icon's index, 0 when no icon has that name. */
    int getIndex(const String& filename) const;

    /** The icon at index, which must lie in 0 .. size() - 1. */
    Icon get(int index);

    /**
     The icon of that name; an unknown name gives the first icon. A set without icons answers an
     icon without texture, which makes an empty caption.
    */
    Icon get(const String& filename);

    /** The atlas, made on first use (needs the OpenGL context). */
    std::shared_ptr<Texture> texture();

    /** Width and height of the atlas image. */
    int atlasWidth() const { return m_atlasWidth; }
    int atlasHeight() const { return m_atlasHeight; }

private:
    IconSet() = default;

    String m_name;
    std::shared_ptr<Texture> m_texture;
    /** The decoded atlas until the texture takes it over. */
    std::shared_ptr<Image> m_image;
    int m_atlasWidth = 0;
    int m_atlasHeight = 0;
    Table<String, int> m_index;
    Array<Entry> m_icon;
};

} // namespace Tarrow
