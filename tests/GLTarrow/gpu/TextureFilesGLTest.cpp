// Textures loaded from image files: cube maps in each naming convention, the "<white>" name, bad
// and missing faces, colour plus alpha files, and the specification cache.
#include <GLTarrow/gpu/Texture.h>

#include <GLTarrow/gpu/ScaledTexture.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Vector3.h>

#include <ScopedCommonLog.h>
#include <TemporaryDirectory.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::TemporaryDirectory;

/**
 An image black but for its top row: left pixel (value, 0, 0), right pixel (0, value, 0), so
 mirroring shows. Square unless a height is given (cube faces must be square).
*/
void writeFace(const std::string& path, uint8_t value, int width = 2, int height = -1) {
    // A negative height (the default -1) means square, so writeFace(p, 100) writes 2 x 2 and
    // writeFace(p, 100, 4, 2) writes 4 x 2.
    height = height < 0 ? width : height;
    auto image = Image::create(width, height, ImageFormat::RGB8());
    // Every pixel is first made opaque black, so only the two top-row corners carry the value; in
    // a 2-wide image those two pixels are the whole top row.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(0, 0, 0, 255));
        }
    }
    // Red on the left and green on the right make a left-right swap visible after upload, since
    // the two swap places.
    image->set(Vector2int32(0, 0), Color4uint8(value, 0, 0, 255));
    image->set(Vector2int32(width - 1, 0), Color4uint8(0, value, 0, 255));
    image->save(path);
}

// Reads level 0 of one image of the texture back as RGBA8 bytes, row after row; target is
// GL_TEXTURE_2D or one cube face, while the bind uses the texture's own target.
std::vector<uint8_t> readFace(const Texture& texture, GLenum target) {
    GLint width = 0;
    GLint height = 0;
    glBindTexture(texture.openGLTextureTarget(), texture.openGLID());
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    // Four bytes per texel, so a 2 x 2 face gives the 16 bytes the tests compare against.
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    // Alignment 1 keeps rows unpadded in the vector; it is put back to 4, OpenGL's default pack
    // alignment, so later reads see the usual state.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(texture.openGLTextureTarget(), 0);
    return bytes;
}

// Unreal face suffixes in face order +x, -x, +y, -y, +z, -z, as in the Unreal case below; the
// tests that need just one naming convention name their files with these.
const char* const unrealSuffixes[6] = {"east", "west", "up", "down", "south", "north"};

TEST(TextureFilesGLTest, cubeMapsInEachConventionAreMirroredFaceByFace) {
    struct Case {
        const char* convention;
        const char* suffixes[6];
    };
    const Case cases[] = {
        {"Quake", {"bk", "ft", "up", "dn", "rt", "lf"}},
        {"Unreal", {"east", "west", "up", "down", "south", "north"}},
        {"Tarrow", {"+x", "-x", "+y", "-y", "+z", "-z"}},
        {"DirectX", {"PX", "NX", "PY", "NY", "PZ", "NZ"}},
        // Lower-case DirectX names are found once upper case is not.
        {"DirectX", {"px", "nx", "py", "ny", "pz", "nz"}},
    };
    // Each case gets a fresh directory, so only that convention's files are present when the
    // convention is detected.
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        for (int f = 0; f < 6; ++f) {
            // Face f gets value 40 * (f + 1): 40, 80, ..., 240, so a face loaded into the wrong
            // slot reads back with the wrong value.
            writeFace(directory / (std::string("sky_") + c.suffixes[f] + ".png"), uint8_t(40 * (f + 1)));
        }
        const std::string pattern = directory / "sky_*.png";
        String names[6];
        Texture::CubeMapInfo info;
        // names is filled in face order and info gets the detected convention; checking names[0]
        // shows that the first suffix maps to face 0.
        Texture::cubeMapFilenames(pattern, names, info);
        EXPECT_EQ(info.name, c.convention);
        EXPECT_EQ(names[0], directory / (std::string("sky_") + c.suffixes[0] + ".png"));

        // The expected name is the pattern's file name without its directory or extension.
        const auto texture = Texture::fromFile(pattern, nullptr, Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap());
        EXPECT_EQ(texture->name(), "sky_*") << c.convention;
        EXPECT_EQ(texture->width(), 2);
        for (int f = 0; f < 6; ++f) {
            // Mirrored left to right: the green pixel comes first.
            const uint8_t v = uint8_t(40 * (f + 1));
            // Cube-face targets are consecutive, so POSITIVE_X + f walks the six faces; for face 2
            // (v = 120) the first 8 bytes are {0,120,0,255, 120,0,0,255}, and the second row is
            // black.
            EXPECT_EQ(readFace(*texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f),
                      std::vector<uint8_t>({0, v, 0, 255, v, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}))
                << c.convention << " face " << f;
        }
    }
}

TEST(TextureFilesGLTest, conventionsAreTestedInOrderAndNamesNeedAPlaceholder) {
    TemporaryDirectory directory;
    // One Unreal-named and one Quake-named file sit side by side; the expected result shows which
    // convention wins.
    writeFace(directory / "sky_east.png", 10);
    writeFace(directory / "sky_lf.png", 20);
    EXPECT_EQ(Texture::determineCubeMapConvention(directory / "sky_*.png"), Texture::CUBE_UNREAL);
    // A Quake name and a Tarrow name together, with Quake expected.
    writeFace(directory / "sea_lf.png", 20);
    writeFace(directory / "sea_+x.png", 20);
    EXPECT_EQ(Texture::determineCubeMapConvention(directory / "sea_*.png"), Texture::CUBE_QUAKE);

    // A cube-map name with no "*" is refused with Image::Error carrying the name as given.
    try {
        Texture::fromFile(directory / "sky.png", nullptr, Texture::DIM_CUBE_MAP);
        ADD_FAILURE() << "a name without a placeholder was accepted";
    } catch (const Image::Error& error) {
        EXPECT_EQ(error.filename, directory / "sky.png");
        EXPECT_NE(error.reason.find("must contain \"*\""), std::string::npos) << error.reason;
    }
    try {
        // A pattern that matches no files raises FileNotFound carrying the pattern itself rather
        // than any face name.
        Texture::fromFile(directory / "land_*.png", nullptr, Texture::DIM_CUBE_MAP);
        ADD_FAILURE() << "a pattern without faces was accepted";
    } catch (const FileNotFound& error) {
        EXPECT_EQ(error.filename, directory / "land_*.png");
        EXPECT_NE(error.message.find("File not found"), std::string::npos);
    }
}

TEST(TextureFilesGLTest, badFacesAreErrorsOnTheCallerNamingTheFace) {
    struct Case {
        const char* what;
        int brokenFace;
        // MISSING writes no file for the broken face, GARBAGE writes text under a .png name, WIDER
        // writes that face 4 x 4, and ALL_OBLONG writes every face 4 x 2.
        enum { MISSING, GARBAGE, WIDER, ALL_OBLONG } fault;
    };
    const Case cases[] = {
        {"a missing face", 3, Case::MISSING},
        {"a face that is no image", 0, Case::GARBAGE},
        // The last face is decoded on the calling thread itself.
        {"a missing last face", 5, Case::MISSING},
        {"a face of another size", 4, Case::WIDER},
        // Alike but not square: OpenGL refuses such faces and the texture would stay empty.
        {"faces wider than high", 0, Case::ALL_OBLONG},
    };
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        for (int f = 0; f < 6; ++f) {
            const std::string name = directory / (std::string("sky_") + unrealSuffixes[f] + ".png");
            // For ALL_OBLONG every face is written alike, so brokenFace (0) only names the file
            // the error must report.
            if (c.fault == Case::ALL_OBLONG) {
                writeFace(name, 100, 4, 2);
            } else if (f != c.brokenFace) {
                writeFace(name, 100);
            } else if (c.fault == Case::GARBAGE) {
                directory.write(std::string("sky_") + unrealSuffixes[f] + ".png", "not a picture at all");
            } else if (c.fault == Case::WIDER) {
                writeFace(name, 100, 4);
            }
        }
        try {
            Texture::fromFile(directory / "sky_*.png", nullptr, Texture::DIM_CUBE_MAP);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const Image::Error& error) {
            // For each fault the error must name the one broken face file, e.g. sky_down.png for
            // the missing face 3.
            EXPECT_EQ(error.filename, directory / (std::string("sky_") + unrealSuffixes[c.brokenFace] + ".png"))
                << c.what;
        }
    }
}

TEST(TextureFilesGLTest, whiteNeedsNoFile) {
    // The name is matched without regard to case.
    for (const char* name : {"<white>", "<WHITE>"}) {
        // No file is read: the result is a single white, opaque texel.
        const auto flat = Texture::fromFile(name);
        EXPECT_EQ(flat->width(), 1) << name;
        EXPECT_EQ(readFace(*flat, GL_TEXTURE_2D), std::vector<uint8_t>({255, 255, 255, 255})) << name;
        // As a cube map, each of the six faces is one white texel.
        const auto cube = Texture::fromFile(name, nullptr, Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap());
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(readFace(*cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), std::vector<uint8_t>(4, 255)) << name << f;
        }
    }
}

TEST(TextureFilesGLTest, alphaComesFromASecondFileOfTheSameSize) {
    TemporaryDirectory directory;
    const std::string colorFile = directory / "color.png";
    // The colour file is 2 x 2 with red 200 at the top left, green 200 at the top right, and black
    // below.
    writeFace(colorFile, 200);
    // Grey levels 30, 90, 0, 250 at (0,0), (1,0), (0,1), (1,1) become the alpha values when read
    // as grey.
    auto grey = Image::create(2, 2, ImageFormat::L8());
    grey->set(Vector2int32(0, 0), Color4uint8(30, 30, 30, 255));
    grey->set(Vector2int32(1, 0), Color4uint8(90, 90, 90, 255));
    grey->set(Vector2int32(0, 1), Color4uint8(0, 0, 0, 255));
    grey->set(Vector2int32(1, 1), Color4uint8(250, 250, 250, 255));
    const std::string alphaFile = directory / "alpha.png";
    grey->save(alphaFile);

    // With the last argument false the alpha comes from the grey level, so each colour texel pairs
    // with the grey at its position: texel 0 is (200,0,0,30) and texel 3 is (0,0,0,250).
    const auto red = Texture::fromColorAndAlphaFiles(colorFile, alphaFile, nullptr, Texture::DIM_2D,
                                                     Texture::Settings::buffer(), Texture::Preprocess::none(), false);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->format(), ImageFormat::RGBA8());
    EXPECT_EQ(red->name(), colorFile);
    EXPECT_EQ(readFace(*red, GL_TEXTURE_2D), std::vector<uint8_t>({200, 0, 0, 30, 0, 200, 0, 90, 0, 0, 0, 0, 0, 0, 0, 250}));
    // An L8 image has no alpha of its own: it reads as opaque.
    const auto alpha = Texture::fromColorAndAlphaFiles(colorFile, alphaFile, nullptr, Texture::DIM_2D,
                                                       Texture::Settings::buffer(), Texture::Preprocess::none(), true);
    // With true, the alpha file's own alpha channel is used, so every alpha reads 255.
    EXPECT_EQ(readFace(*alpha, GL_TEXTURE_2D), std::vector<uint8_t>({200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));

    // A colour file with its own alpha has it replaced by the alpha file's grey level.
    auto translucent = Image::create(2, 2, ImageFormat::RGBA8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // Colours (10 + x, 20 + y, 40) with alpha 7; none of these alphas may survive the
            // load.
            translucent->set(Vector2int32(x, y), Color4uint8(uint8_t(10 + x), uint8_t(20 + y), 40, 7));
        }
    }
    const std::string translucentFile = directory / "translucent.png";
    translucent->save(translucentFile);
    const auto replaced = Texture::fromColorAndAlphaFiles(translucentFile, alphaFile, nullptr, Texture::DIM_2D,
                                                          Texture::Settings::buffer(), Texture::Preprocess::none(), false);
    ASSERT_NE(replaced, nullptr);
    // The colour channels are kept and each alpha 7 becomes 30, 90, 0 or 250.
    EXPECT_EQ(readFace(*replaced, GL_TEXTURE_2D),
              std::vector<uint8_t>({10, 20, 40, 30, 11, 20, 40, 90, 10, 21, 40, 0, 11, 21, 40, 250}));

    // Failures are logged and give no texture.
    const std::string wideFile = directory / "wide.png";
    // A width of 3 with no height makes a 3 x 3 image, a different size from the 2 x 2 colour
    // file.
    writeFace(wideFile, 1, 3);
    const std::string greyColor = directory / "grey.png";
    // The grey image doubles as a colour file for the last case.
    grey->save(greyColor);
    struct Case {
        std::string color;
        std::string alpha;
        std::string loggedName;
    };
    // The logged name is the alpha file when it is missing or of another size, and the colour file
    // when the colour file is grey.
    const Case cases[] = {
        {colorFile, directory / "missing.png", directory / "missing.png"},
        {colorFile, wideFile, wideFile},
        {greyColor, alphaFile, greyColor},
    };
    for (const Case& c : cases) {
        // The log is captured for this one call only, so a message from an earlier case cannot
        // satisfy the check.
        TarrowTest::ScopedCommonLog log;
        // Default arguments: a 2D load, with failure reported as a null result rather than a
        // throw.
        EXPECT_EQ(Texture::fromColorAndAlphaFiles(c.color, c.alpha), nullptr) << c.alpha;
        EXPECT_NE(log.contents().find("Loading \"" + c.loggedName + "\" failed."), std::string::npos) << log.contents();
    }
}

TEST(TextureFilesGLTest, colourAndAlphaCubeFacesOfAnotherSizeOrNotSquareAreLoggedFailures) {
    const struct {
        const char* what;
        int width[6];
        int height[6];
        const char* named;
    } cases[] = {
        // Face 2 (colour and its alpha alike) is smaller than face 0, at whose size every face is uploaded.
        {"a smaller face", {4, 4, 2, 4, 4, 4}, {4, 4, 2, 4, 4, 4}, "sky_up.png"},
        {"faces wider than high", {4, 4, 4, 4, 4, 4}, {2, 2, 2, 2, 2, 2}, "sky_east.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        for (int f = 0; f < 6; ++f) {
            // Colour and mask faces share each size, so any mismatch lies between faces and never
            // between a colour face and its own alpha.
            writeFace(directory / (std::string("sky_") + unrealSuffixes[f] + ".png"), 100, c.width[f], c.height[f]);
            writeFace(directory / (std::string("mask_") + unrealSuffixes[f] + ".png"), 50, c.width[f], c.height[f]);
        }
        TarrowTest::ScopedCommonLog log;
        EXPECT_EQ(Texture::fromColorAndAlphaFiles(directory / "sky_*.png", directory / "mask_*.png", nullptr,
                                                  Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap()),
                  nullptr);
        // The log names the face at fault: sky_up.png for the smaller face 2, or sky_east.png
        // (face 0) when every face is oblong.
        EXPECT_NE(log.contents().find("Loading \"" + directory / c.named + "\" failed."), std::string::npos)
            << log.contents();
    }
}

TEST(TextureFilesGLTest, createSharesTexturesOfEqualSpecificationsWhileTheyLive) {
    TemporaryDirectory directory;
    const std::string file = directory / "brick.png";
    writeFace(file, 77);
    Texture::Specification specification;
    specification.filename = file;
    specification.settings = Texture::Settings::buffer();

    // A weak_ptr observes the cached texture without keeping it alive.
    std::weak_ptr<Texture> first;
    {
        // Two calls with equal specifications return the very same object.
        const auto a = Texture::create(specification);
        const auto b = Texture::create(specification);
        EXPECT_EQ(a, b);
        first = a;

        // The sRGB preference changes the stored texture, so it is another cache entry.
        Texture::Specification srgb = specification;
        srgb.preferSRGBForAuto = true;
        const auto c = Texture::create(srgb);
        EXPECT_NE(c, a);
        EXPECT_EQ(a->format(), ImageFormat::RGB8());
        // The same file loads as RGB8 normally and as SRGB8 when sRGB is preferred.
        EXPECT_EQ(c->format(), ImageFormat::SRGB8());

        Texture::Specification uncached = specification;
        uncached.cachable = false;
        // With caching off, every call loads a new texture.
        EXPECT_NE(Texture::create(uncached), Texture::create(uncached));
    }
    // Once every shared_ptr is gone the texture is released, so the cache holds no strong
    // reference.
    EXPECT_TRUE(first.expired());
    const auto again = Texture::create(specification);
    ASSERT_NE(again, nullptr);
    // The reload is read from the file again; in 2D the red texel stays on the left, unlike the
    // mirrored cube faces.
    EXPECT_EQ(readFace(*again, GL_TEXTURE_2D), std::vector<uint8_t>({77, 0, 0, 255, 0, 77, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(TextureFilesGLTest, cubeFaceRotationsLookAlongTheirFaces) {
    // The view axes in OpenGL face order +x, -x, +y, -y, +z, -z, which is also face index order.
    const Vector3 axes[6] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0),
                             Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
    // The up vectors of OpenGL's cube-map faces: -y for the four side faces, +z looking up, -z looking down.
    const Vector3 ups[6] = {Vector3(0, -1, 0), Vector3(0, -1, 0), Vector3(0, 0, 1),
                            Vector3(0, 0, -1), Vector3(0, -1, 0), Vector3(0, -1, 0)};
    for (int f = 0; f < 6; ++f) {
        // A camera looks down its own -z axis, with +y up.
        const Vector3 view = Texture::cubeFaceRotation(f) * Vector3(0, 0, -1);
        EXPECT_NEAR(view.x, axes[f].x, 1e-5f) << f;
        EXPECT_NEAR(view.y, axes[f].y, 1e-5f) << f;
        EXPECT_NEAR(view.z, axes[f].z, 1e-5f) << f;
        // Each rotation must also take the camera's up to that face's up vector.
        const Vector3 up = Texture::cubeFaceRotation(f) * Vector3(0, 1, 0);
        EXPECT_NEAR(up.x, ups[f].x, 1e-5f) << f;
        EXPECT_NEAR(up.y, ups[f].y, 1e-5f) << f;
        EXPECT_NEAR(up.z, ups[f].z, 1e-5f) << f;
    }
    // The last face is the half turn about z alone.
    const Matrix3 last = Texture::cubeFaceRotation(5);
    // A half turn about z sends +x to -x.
    const Vector3 right = last * Vector3(1, 0, 0);
    EXPECT_NEAR(right.x, -1.0f, 1e-6f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);
}

TEST(TextureFilesGLTest, scaledTexturesReadTheirTextureAndConstant) {
    const auto fallback = Texture::fromFile("<white>");
    // In a table, the texture name and the constant are both read; the extra "ignored" field does
    // not make parsing fail.
    const ScaledTexture table(Any::fromString("{ texture = \"<white>\"; constant = 2.5; ignored = 1 }"), fallback);
    ASSERT_NE(table.texture, nullptr);
    // A texture named by a plain string is an environment cube map in sRGB.
    EXPECT_EQ(table.texture->dimension(), Texture::DIM_CUBE_MAP);
    EXPECT_EQ(table.texture->format(), ImageFormat::SRGB8());
    EXPECT_EQ(table.constant, 2.5f);

    // A bare number sets only the constant and keeps the fallback texture itself.
    const ScaledTexture number(Any(0.5), fallback);
    EXPECT_EQ(number.texture, fallback);
    EXPECT_EQ(number.constant, 0.5f);

    // A Texture::Specification gives a 2D texture, and the constant defaults to 1 when it is not
    // given.
    const ScaledTexture specified(
        Any::fromString("{ texture = Texture::Specification { filename = \"<white>\" } }"), fallback);
    EXPECT_EQ(specified.texture->dimension(), Texture::DIM_2D);
    EXPECT_EQ(specified.constant, 1.0f);

    // A boolean is neither a table nor a number and throws ParseError.
    EXPECT_THROW(ScaledTexture(Any(true), fallback), ParseError);
}

} // namespace
} // namespace Tarrow
