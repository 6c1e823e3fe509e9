// Textures from image files: the specification cache, single files, six-file cube maps in four
// naming conventions (faces decoded in parallel), colour plus alpha files, and cube face rotations.
#include <GLTarrow/gpu/Texture.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/TThread.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/ThreadSet.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector3.h>

#include <array>
#include <exception>
#include <mutex>

namespace Tarrow {

namespace {

// Float values of π/2 and π, used for face rotations and image quarter turns.
constexpr float quarterTurn = 1.5707964f;
constexpr float halfTurn = 3.1415927f;

/** A decoded face, or the exception its decoding raised on the loader thread. */
struct ImageSlot {
    // Exactly one of the two fields is set once a loader has finished, or the image is set
    // directly for white faces.
    std::shared_ptr<Image> image;
    std::exception_ptr error;
};

// Decodes one file into its own slot. Whatever the decoder throws is kept for the calling thread,
// which rethrows it after every loader has finished: an exception must not end a thread's work.
class ImageLoaderThread : public TThread {
public:
    // The filename also names the thread. The slot must outlive the thread, which fromFile ensures
    // by waiting for completion before reading any slot.
    ImageLoaderThread(const String& filename, ImageSlot* slot) : TThread(filename), m_filename(filename), m_slot(slot) {}

protected:
    void threadMain() override {
        try {
            m_slot->image = Image::fromFile(m_filename);
        } catch (...) {
            m_slot->error = std::current_exception();
        }
    }

private:
    String m_filename;
    ImageSlot* m_slot;
};

std::shared_ptr<Image> whiteImage() {
    // A 1x1 opaque white RGBA8 image stands in for faces named "<white>" and for unnamed cube
    // faces.
    auto buffer = CPUPixelTransferBuffer::create(1, 1, ImageFormat::RGBA8());
    const uint8_t white[4] = {255, 255, 255, 255};
    buffer->setData(white);
    return Image::fromPixelTransferBuffer(buffer);
}

bool isWhite(const String& filename) {
    // The comparison is case-insensitive, so "<WHITE>" matches too.
    return toLower(filename) == "<white>";
}

void splitFilenameAtWildCard(const String& filename, String& before, String& after) {
    // The last '*' is the split point. For example, "sky_*.png" gives "sky_" and ".png".
    const size_t star = filename.rfind('*');
    if (star == String::npos) {
        throw Image::Error("Cube map filenames must contain \"*\" as a placeholder for {up,lf,rt,bk,ft,dn} or "
                           "{up,north,south,east,west,down}",
                           filename);
    }
    before = filename.substr(0, star);
    after = filename.substr(star + 1);
}

bool fileExists(const String& filename) {
    // The lock is held only for the single existence check.
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    return FileSystem::exists(filename);
}

void applyFace(Image& image, const Texture::CubeMapInfo::Face& face) {
    // Flips are applied before the rotation, so a face with both is mirrored and then turned.
    if (face.flipX) {
        image.flipHorizontal();
    }
    if (face.flipY) {
        image.flipVertical();
    }
    if (face.rotations > 0) {
        // Rotations counts quarter turns. For example, 2 turns the image by π.
        image.rotate(face.rotations * double(quarterTurn));
    }
}

// Every face is uploaded with the first face's size and format, so a face that differs would be
// read past its end or misread: faces of another format are brought to RGBA8 together, and faces
// of another size are refused. OpenGL takes only square cube faces; others would leave an empty
// texture behind a successful load.
void makeFacesAlike(Array<std::shared_ptr<Image>>& images, const String faceFilenames[6]) {
    // Only the first face is checked for squareness; the size check below then forces every other
    // face to match it.
    if (images.size() > 0 && images[0]->width() != images[0]->height()) {
        throw Image::Error(Tarrow::format("Cube map faces must be square, but this one is %d x %d", images[0]->width(),
                                          images[0]->height()),
                           faceFilenames[0]);
    }
    // The flag is computed before any conversion, so either every face already shares one format
    // or all of them end as RGBA8.
    bool sameFormat = true;
    for (int f = 1; f < images.size(); ++f) {
        sameFormat = sameFormat && images[f]->format() == images[0]->format();
    }
    for (int f = 0; f < images.size(); ++f) {
        if (images[f]->width() != images[0]->width() || images[f]->height() != images[0]->height()) {
            throw Image::Error(Tarrow::format("Cube map face is %d x %d, but the first face is %d x %d", images[f]->width(),
                                      images[f]->height(), images[0]->width(), images[0]->height()),
                               faceFilenames[f]);
        }
        // Faces already in RGBA8 are left alone. A face whose conversion fails makes the load
        // throw.
        if (!sameFormat && images[f]->format() != ImageFormat::RGBA8() && !images[f]->convertToRGBA8()) {
            throw Image::Error("Cube map faces have different formats and this one cannot become RGBA8",
                               faceFilenames[f]);
        }
    }
}

using TextureCache = Table<Texture::Specification, std::weak_ptr<Texture>>;

// Entries are weak, so a cached texture dies with its last user and its entry is dropped on the
// next lookup.
TextureCache& textureCache() {
    static TextureCache cache;
    return cache;
}

} // namespace

const Texture::CubeMapInfo& Texture::cubeMapConventionInfo(CubeMapConvention convention) {
    // The convention value indexes the table directly, so anything outside the enum range is
    // refused first.
    alwaysAssert(convention >= 0 && convention < CUBE_CONVENTION_COUNT, "Texture::cubeMapConventionInfo(): no such convention");
    static const std::array<CubeMapInfo, CUBE_CONVENTION_COUNT> table = [] {
        struct Names {
            const char* name;
            const char* suffixes[6];
        };
        // The rows are indexed by the convention's value, so their order must follow the enum's.
        // Within a row, suffix f names the file for cube face f.
        static constexpr Names names[CUBE_CONVENTION_COUNT] = {
            {"Quake", {"bk", "ft", "up", "dn", "rt", "lf"}},
            {"Unreal", {"east", "west", "up", "down", "south", "north"}},
            {"Tarrow", {"+x", "-x", "+y", "-y", "+z", "-z"}},
            {"DirectX", {"PX", "NX", "PY", "NY", "PZ", "NZ"}},
        };
        // Only name and suffixes are filled in; every other face field keeps CubeMapInfo's own
        // defaults.
        std::array<CubeMapInfo, CUBE_CONVENTION_COUNT> infos;
        for (int c = 0; c < CUBE_CONVENTION_COUNT; ++c) {
            infos[c].name = names[c].name;
            for (int f = 0; f < 6; ++f) {
                infos[c].face[f].suffix = names[c].suffixes[f];
            }
        }
        // The lambda runs once, on the first call, and later calls reuse the table.
        return infos;
    }();
    return table[convention];
}

Texture::CubeMapConvention Texture::determineCubeMapConvention(const String& pattern) {
    String before;
    String after;
    splitFilenameAtWildCard(pattern, before, after);
    // Only one face per convention is probed, in the order Unreal, Quake, this library's own,
    // DirectX. The first match wins.
    if (fileExists(before + "east" + after)) {
        return CUBE_UNREAL;
    }
    if (fileExists(before + "lf" + after)) {
        return CUBE_QUAKE;
    }
    if (fileExists(before + "+x" + after)) {
        return CUBE_TARROW;
    }
    // DirectX names are accepted in either case.
    if (fileExists(before + "PX" + after) || fileExists(before + "px" + after)) {
        return CUBE_DIRECTX;
    }
    // Thrown when no probe finds a file, before any image is decoded.
    throw FileNotFound(pattern, "File not found: no cube map face matches \"" + pattern + "\"");
}

void Texture::cubeMapFilenames(const String& pattern, String faceFilenames[6], CubeMapInfo& info) {
    String before;
    String after;
    splitFilenameAtWildCard(pattern, before, after);
    const CubeMapConvention convention = determineCubeMapConvention(pattern);
    info = cubeMapConventionInfo(convention);
    // Names are case-sensitive here: faces found as "px" are all named in lower case.
    if (convention == CUBE_DIRECTX && !fileExists(before + "PX" + after)) {
        for (CubeMapInfo::Face& face : info.face) {
            face.suffix = toLower(face.suffix);
        }
    }
    // The names follow the convention's face order, which is the cube face target order fromMemory
    // uploads in.
    for (int f = 0; f < 6; ++f) {
        faceFilenames[f] = before + info.face[f].suffix + after;
    }
}

Matrix3 Texture::cubeFaceRotation(int face) {
    Matrix3 rotation;
    switch (face) {
    case 0:
        rotation = Matrix3::fromAxisAngle(Vector3::unitY(), quarterTurn);
        break;
    case 1:
        rotation = Matrix3::fromAxisAngle(Vector3::unitY(), -quarterTurn);
        break;
    case 2:
        // The top and bottom faces use yaw 180 with pitch -90 and +90 degrees.
        rotation = CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 180, -90, 0).rotation;
        break;
    case 3:
        rotation = CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 180, 90, 0).rotation;
        break;
    case 4:
        rotation = Matrix3::fromAxisAngle(Vector3::unitY(), halfTurn);
        break;
    case 5:
        rotation = Matrix3::identity();
        break;
    default:
        // An index outside 0..5 asserts.
        alwaysAssert(false, "");
        break;
    }
    // Every face is also turned half a turn about Z, applied after the face's own rotation.
    return Matrix3::fromAxisAngle(Vector3::unitZ(), halfTurn) * rotation;
}

std::shared_ptr<Texture> Texture::create(const Specification& specification) {
    TextureCache& cache = textureCache();
    if (specification.cachable) {
        // A live entry is returned without reloading. An expired entry is removed and the texture
        // is loaded again.
        if (std::weak_ptr<Texture>* entry = cache.getPointer(specification)) {
            if (std::shared_ptr<Texture> texture = entry->lock()) {
                return texture;
            }
            cache.remove(specification);
        }
    }

    std::shared_ptr<Texture> texture;
    // A non-empty alpha filename selects the colour-plus-alpha path, which ignores
    // preferSRGBForAuto and reads the alpha image's red channel.
    if (!specification.alphaFilename.empty()) {
        texture = fromColorAndAlphaFiles(specification.filename, specification.alphaFilename,
                                         specification.desiredFormat, specification.dimension, specification.settings,
                                         specification.preprocess, false);
    } else {
        texture = fromFile(specification.filename, specification.desiredFormat, specification.dimension,
                           specification.settings, specification.preprocess, specification.preferSRGBForAuto);
    }

    if (specification.cachable) {
        // A null result from the colour-plus-alpha path is also stored. Its empty weak reference
        // is dropped and retried on the next lookup.
        cache.set(specification, texture);
    }
    return texture;
}

std::shared_ptr<Texture> Texture::fromFile(const String& filename, const ImageFormat* desiredFormat,
                                           Dimension dimension, const Settings& settings, const Preprocess& preprocess,
                                           bool preferSRGBForAuto) {
    const int faces = (dimension == DIM_CUBE_MAP) ? 6 : 1;
    // Only the first name is set; the other five stay empty unless a cube pattern fills them.
    String faceFilenames[6] = {filename};
    CubeMapInfo info;
    // Names starting with "<" are not patterns. A cube made from "<white>" has face 0 white and
    // faces 1 to 5 empty, which also become white.
    if (dimension == DIM_CUBE_MAP && !beginsWith(filename, "<")) {
        cubeMapFilenames(filename, faceFilenames, info);
    }

    Array<std::shared_ptr<Image>> images;
    images.resize(size_t(faces));
    // 2D and 3D images decode on the calling thread. Rectangle textures and cube maps go through
    // the thread set.
    if (dimension == DIM_2D || dimension == DIM_3D) {
        images[0] = isWhite(faceFilenames[0]) ? whiteImage() : Image::fromFile(faceFilenames[0]);
    } else {
        ImageSlot slots[6];
        auto threads = ThreadSet::create();
        for (int f = 0; f < faces; ++f) {
            if (faceFilenames[f].empty() || isWhite(faceFilenames[f])) {
                slots[f].image = whiteImage();
            } else {
                threads->insert(std::make_shared<ImageLoaderThread>(faceFilenames[f], &slots[f]));
            }
        }
        threads->start(CALLING_THREAD);
        // Every slot is written before this returns, so the slots on the stack can be read safely
        // afterwards.
        threads->waitForCompletion();
        for (int f = 0; f < faces; ++f) {
            if (slots[f].error) {
                // The first failed face in face order is rethrown; any later failures are dropped.
                std::rethrow_exception(slots[f].error);
            }
            images[f] = slots[f].image;
        }
    }

    Array<std::shared_ptr<CPUPixelTransferBuffer>> buffers;
    MipsAndFaces bytes;
    bytes.append(Array<const void*>());
    for (int f = 0; f < faces; ++f) {
        // A missing or empty image is reported under its face's filename.
        if (!images[f] || images[f]->width() <= 0 || images[f]->height() <= 0) {
            throw Image::Error("Image not found", faceFilenames[f]);
        }
        if (dimension == DIM_CUBE_MAP) {
            applyFace(*images[f], info.face[f]);
        }
    }
    if (dimension == DIM_CUBE_MAP) {
        // Runs after the flips and rotations, so sizes are compared as they will be uploaded.
        makeFacesAlike(images, faceFilenames);
    }
    for (int f = 0; f < faces; ++f) {
        buffers.append(images[f]->toPixelTransferBuffer());
        // The buffers own the bytes the pointers refer to and live until fromMemory has uploaded
        // them.
        bytes[0].append(buffers[f]->buffer());
    }

    // The texture is named after the file's base name, and its size and format come from face 0.
    return fromMemory(FilePath::base(filename), bytes, buffers[0]->format(), buffers[0]->width(),
                      buffers[0]->height(), 1, desiredFormat, dimension, settings, preprocess, preferSRGBForAuto);
}

std::shared_ptr<Texture> Texture::fromColorAndAlphaFiles(const String& colorFilename, const String& alphaFilename,
                                                         const ImageFormat* desiredFormat, Dimension dimension,
                                                         const Settings& settings, const Preprocess& preprocess,
                                                         bool useAlphaChannel) {
    const int faces = (dimension == DIM_CUBE_MAP) ? 6 : 1;
    String colorNames[6] = {colorFilename};
    String alphaNames[6] = {alphaFilename};
    CubeMapInfo colorInfo;
    CubeMapInfo alphaInfo;
    if (dimension == DIM_CUBE_MAP) {
        // Colour and alpha patterns are resolved separately, so they may follow different naming
        // conventions.
        cubeMapFilenames(colorFilename, colorNames, colorInfo);
        cubeMapFilenames(alphaFilename, alphaNames, alphaInfo);
    }

    Array<std::shared_ptr<CPUPixelTransferBuffer>> buffers;
    MipsAndFaces bytes;
    bytes.append(Array<const void*>());
    try {
        for (int f = 0; f < faces; ++f) {
            // Faces load one after another on the calling thread.
            std::shared_ptr<Image> color = Image::fromFile(colorNames[f]);
            std::shared_ptr<Image> alpha = Image::fromFile(alphaNames[f]);
            if (dimension == DIM_CUBE_MAP) {
                applyFace(*color, colorInfo.face[f]);
                applyFace(*alpha, alphaInfo.face[f]);
            }
            // The alpha image is read at the colour image's coordinates.
            if (alpha->width() != color->width() || alpha->height() != color->height()) {
                throw Image::Error(Tarrow::format("The alpha image is %d x %d, but the colour image \"%s\" is %d x %d",
                                          alpha->width(), alpha->height(), colorNames[f].c_str(), color->width(),
                                          color->height()),
                                   alphaNames[f]);
            }
            if (dimension == DIM_CUBE_MAP && f == 0 && color->width() != color->height()) {
                throw Image::Error(Tarrow::format("Cube map faces must be square, but this one is %d x %d",
                                                  color->width(), color->height()),
                                   colorNames[f]);
            }
            // Every face is uploaded at the first face's size: a smaller face would be read past its end.
            if (f > 0 && (color->width() != buffers[0]->width() || color->height() != buffers[0]->height())) {
                throw Image::Error(Tarrow::format("Cube map face is %d x %d, but the first face is %d x %d",
                                                  color->width(), color->height(), buffers[0]->width(),
                                                  buffers[0]->height()),
                                   colorNames[f]);
            }
            // Only RGB8 and RGBA8 colour images are accepted, whatever the dimension.
            if (color->format() != ImageFormat::RGBA8() && color->format() != ImageFormat::RGB8()) {
                throw Image::Error("Cannot load monochrome cube maps", colorNames[f]);
            }
            const int width = color->width();
            const int height = color->height();
            std::shared_ptr<Image> combined = color;
            // An RGBA8 colour image is written in place. An RGB8 one is copied into a new RGBA8
            // image.
            if (color->format() != ImageFormat::RGBA8()) {
                combined = Image::create(width, height, ImageFormat::RGBA8());
            }
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Bytes throughout: a round trip through floats could lose one step.
                    Color4uint8 a;
                    alpha->get(Vector2int32(x, y), a);
                    Color4uint8 c;
                    color->get(Vector2int32(x, y), c);
                    // Without useAlphaChannel, the alpha image's red channel becomes the alpha,
                    // which suits greyscale alpha files.
                    c.a = useAlphaChannel ? a.a : a.r;
                    combined->set(Vector2int32(x, y), c);
                }
            }
            // Converting the image keeps the face's bytes owned by buffers until the upload.
            buffers.append(combined->toPixelTransferBuffer());
            bytes[0].append(buffers.last()->buffer());
        }
    } catch (const Image::Error& error) {
        Log::common()->printf("\n**************************\n\nLoading \"%s\" failed. %s\n", error.filename.c_str(),
                              error.reason.c_str());
        // Only Image::Error is turned into a logged null result; any other exception reaches the
        // caller.
        return nullptr;
    }

    // The name is the colour filename as given, not its base name.
    return fromMemory(colorFilename, bytes, ImageFormat::RGBA8(), buffers[0]->width(), buffers[0]->height(), 1,
                      desiredFormat, dimension, settings, preprocess, false);
}

} // namespace Tarrow
