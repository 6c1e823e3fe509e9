// Args' draw modes: GPU streams and index counts, CPU data, rectangles, compute settings, and the
// checks that refuse to mix them.
#include <GLTarrow/gpu/Args.h>

#include <GLTarrow/gpu/BufferTexture.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector3.h>

#include "ScopedDeviceCoordinates.h"
#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

// Only the length of the stream matters to these tests. It builds count Vector3 values in the
// given buffer, so numIndices can be checked against known lengths.
AttributeArray positions(const std::shared_ptr<VertexBuffer>& buffer, int count) {
    Array<Vector3> values;
    values.resize(size_t(count));
    return AttributeArray(values, buffer);
}

// An index stream of count ints in the given buffer. When set, its length overrides the attribute
// counts.
IndexStream indices(const std::shared_ptr<VertexBuffer>& buffer, int count) {
    Array<int> values;
    values.resize(size_t(count));
    return IndexStream(values, buffer);
}

TEST(ArgsGLTest, numIndicesFollowsTheDrawMode) {
    auto buffer = VertexBuffer::create(4096);
    Args empty;
    // -1 means nothing has been set that gives a count.
    EXPECT_EQ(empty.numIndices(), -1);
    EXPECT_FALSE(empty.hasStreamArgs());
    EXPECT_FALSE(empty.hasGPUIndexStream());
    EXPECT_FALSE(empty.hasRect());
    EXPECT_EQ(empty.numInstances(), 1);
    EXPECT_EQ(empty.patchVertices(), 3);
    EXPECT_EQ(empty.rectDepth(), -1.0f);

    Args explicitCount;
    explicitCount.setNumIndices(6);
    EXPECT_EQ(explicitCount.numIndices(), 6);

    Args streams;
    streams.setAttributeArray("position", positions(buffer, 10));
    streams.setAttributeArray("normal", positions(buffer, 8));
    streams.setNumIndices(100);
    EXPECT_TRUE(streams.hasStreamArgs());
    // The shortest attribute stream limits the draw, so the explicit 100 is ignored here.
    EXPECT_EQ(streams.numIndices(), 8) << "the shortest stream, not the explicit count";
    streams.setIndexStream(indices(buffer, 30));
    EXPECT_TRUE(streams.hasGPUIndexStream());
    // An index stream decides the count by its own length, 30, whatever the attribute lengths are.
    EXPECT_EQ(streams.numIndices(), 30);
    EXPECT_EQ(streams.streamArgs().size(), 2u);
    EXPECT_EQ(streams.indexStream().area(), buffer) << "the record shares the buffer";

    const float vertices[12] = {};
    const uint32_t cpuIndices[5] = {};
    Args cpu;
    // The arguments are name, data, components per vertex and vertex count. 3 * 4 = 12 floats
    // fills the array. The texture coordinates give 3 vertices, which is the smaller count.
    cpu.setCPUAttribute("gl_Vertex", vertices, 3, 4);
    cpu.setCPUAttribute("gl_TexCoord", vertices, 2, 3);
    EXPECT_TRUE(cpu.usesCPUAttributeArrays());
    EXPECT_EQ(cpu.numIndices(), 3);
    // A CPU index array overrides the attribute minimum, just as a GPU index stream does.
    cpu.setCPUIndexArray(cpuIndices, 5);
    EXPECT_EQ(cpu.numIndices(), 5);

    // The shortest stream or CPU attribute counts wherever it stands among the others.
    const char* const names[] = {"gl_Vertex", "gl_Normal", "gl_TexCoord"};
    for (int shortest = 0; shortest < 3; ++shortest) {
        Args gpu;
        Args cpuOnly;
        for (int i = 0; i < 3; ++i) {
            // The other counts are 3 + i, so the 2 sits first, in the middle and last in turn.
            // Code that compared only against the first or last attribute would fail one of these
            // cases.
            const int count = i == shortest ? 2 : 3 + i;
            gpu.setAttributeArray(names[i], positions(buffer, count));
            cpuOnly.setCPUAttribute(names[i], vertices, 3, count);
        }
        EXPECT_EQ(gpu.numIndices(), 2) << names[shortest] << " is the shortest stream";
        EXPECT_EQ(cpuOnly.numIndices(), 2) << names[shortest] << " is the shortest CPU attribute";
    }

    Args indexArrayOnly;
    // Even an index array of length zero switches the record to CPU mode and reports zero indices.
    indexArrayOnly.setCPUIndexArray(cpuIndices, 0);
    EXPECT_TRUE(indexArrayOnly.usesCPUAttributeArrays());
    EXPECT_EQ(indexArrayOnly.numIndices(), 0);
}

TEST(ArgsGLTest, modesWithoutIndicesRefuseToCountThem) {
    // While the hook exists, failed checks throw FailedCheck, so the tests can catch them and read
    // their expression and message.
    ThrowingFailureHook hook;
    const float nan = std::nanf("");
    Args rect;
    // Only the first corner is finite, and that is enough for hasRect.
    rect.setRect(Rect2D::xyxy(3, 5, nan, nan), 0.25f);
    EXPECT_TRUE(rect.hasRect()) << "one corner with two numbers is enough";
    EXPECT_EQ(rect.rect().x0(), 3.0f);
    EXPECT_EQ(rect.rect().y0(), 5.0f);
    EXPECT_EQ(rect.rectDepth(), 0.25f) << "the depth the rectangle is drawn at";
    Args grid;
    grid.setComputeGridDim(Vector3int32(4, 4, 1));
    EXPECT_TRUE(grid.hasComputeGrid());
    // A grid with no groups along any one axis launches nothing.
    for (const Vector3int32& flat : {Vector3int32(0, 4, 2), Vector3int32(4, 0, 2), Vector3int32(4, 2, 0)}) {
        Args flatGrid;
        flatGrid.setComputeGridDim(flat);
        EXPECT_FALSE(flatGrid.hasComputeGrid()) << flat.x << " x " << flat.y << " x " << flat.z;
    }
    Args indirect;
    // The second argument becomes the indirect offset.
    indirect.setIndirectBuffer(VertexBuffer::create(64), 16);
    EXPECT_TRUE(indirect.hasIndirectBuffer());
    EXPECT_EQ(indirect.indirectOffset(), 16);

    // Rectangle, compute-grid and indirect modes all refuse to count indices, with the same
    // message.
    for (const Args* args : {&rect, &grid, &indirect}) {
        try {
            args->numIndices();
            FAIL() << "counted indices of a mode that has none";
        } catch (const FailedCheck& failed) {
            EXPECT_EQ(failed.message, "Args::numIndices called when in a mode that doesn't use indices.");
        }
    }
    EXPECT_FALSE(Args().hasRect());
    Args halfNaN;
    // Each corner has a NaN: (0, NaN) and (NaN, 1).
    halfNaN.setRect(Rect2D::xyxy(0, nan, nan, 1));
    EXPECT_FALSE(halfNaN.hasRect()) << "each corner has a NaN";
}

TEST(ArgsGLTest, modesDoNotMix) {
    ThrowingFailureHook hook;
    auto buffer = VertexBuffer::create(1024);
    const float vertices[3] = {};

    {
        Args args;
        args.setRect(Rect2D::xywh(0, 0, 4, 4));
        try {
            args.setAttributeArray("position", positions(buffer, 3));
            FAIL() << "a stream was accepted after a rectangle";
        } catch (const FailedCheck& failed) {
            // One check covers CPU attributes, a compute grid and a rectangle, so this expression
            // and message appear whichever of them is set.
            EXPECT_EQ(failed.expression, "!usesCPUAttributeArrays() && !hasComputeGrid() && !hasRect()");
            EXPECT_EQ(failed.message, "Some CPU attribute pointer(s) already set when attempting to set GPU attribute "
                                      "stream position. Cannot mix standard and immediate modes.");
        }
        // After a rectangle, index streams and CPU attributes are refused as well.
        EXPECT_THROW(args.setIndexStream(indices(buffer, 3)), FailedCheck);
        EXPECT_THROW(args.setCPUAttribute("gl_Vertex", vertices, 3, 1), FailedCheck);
    }
    {
        Args args;
        args.setAttributeArray("position", positions(buffer, 3));
        try {
            args.setRect(Rect2D::xywh(0, 0, 4, 4));
            FAIL() << "a rectangle was accepted after a stream";
        } catch (const FailedCheck& failed) {
            EXPECT_EQ(failed.message, "Some CPU or GPU attributes already set when trying to setRect. Cannot mix rect "
                                      "mode with any other use of Args.");
        }
        EXPECT_THROW(args.setCPUAttribute("gl_Vertex", vertices, 3, 1), FailedCheck);
    }
    {
        Args args;
        args.setCPUAttribute("gl_Vertex", vertices, 3, 1);
        EXPECT_THROW(args.setAttributeArray("position", positions(buffer, 3)), FailedCheck);
        EXPECT_THROW(args.setRect(Rect2D::xywh(0, 0, 4, 4)), FailedCheck);
    }
    {
        Args args;
        args.setIndirectBuffer(buffer);
        // An indirect buffer blocks a rectangle.
        EXPECT_THROW(args.setRect(Rect2D::xywh(0, 0, 4, 4)), FailedCheck);
        // A compute grid can be added next to an indirect buffer without a failure, but the pair
        // still refuses an index stream.
        args.setComputeGridDim(Vector3int32(1, 1, 1));
        EXPECT_THROW(args.setIndexStream(indices(buffer, 3)), FailedCheck);
    }
    {
        // An index stream alone blocks a rectangle; made before a reset, it is no longer valid and no
        // longer blocks one.
        Args args;
        args.setIndexStream(indices(buffer, 3));
        EXPECT_THROW(args.setRect(Rect2D::xywh(0, 0, 4, 4)), FailedCheck);
        // The stream's buffer is released, so the record no longer counts it as a GPU index
        // stream.
        VertexBuffer::cleanupAll();
        EXPECT_FALSE(args.hasGPUIndexStream());
        args.setRect(Rect2D::xywh(0, 0, 4, 4));
        EXPECT_TRUE(args.hasRect());
    }
}

TEST(ArgsGLTest, texturesAndImages) {
    ThrowingFailureHook hook;
    auto texture = Texture::createEmpty("Args::texture", 4, 4, ImageFormat::RGBA8(), Texture::DIM_2D,
                                        Texture::Settings::buffer());
    Args args;
    args.setUniform("sampler", 2.5f);
    // The texture replaces the type and texture of the earlier float uniform. It keeps the count
    // of 1 and the value 2.5.
    args.setUniform("sampler", texture);
    const Args::Arg* sampler = args.getArg("sampler");
    EXPECT_EQ(sampler->type, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(sampler->texture, texture);
    EXPECT_EQ(sampler->count, 1) << "a texture leaves count and values alone";
    EXPECT_EQ(sampler->floatValue(0), 2.5f);

    args.setUniform("matrix", Matrix4::identity());
    // An image uniform over a matrix keeps two values: the unit number 2 and the access mode. It
    // also drops the values the matrix spilled into extraValues.
    args.setImageUniform("matrix", texture, GL_WRITE_ONLY, 2, true);
    const Args::Arg* image = args.getArg("matrix");
    EXPECT_EQ(image->type, GLenum(GL_IMAGE_2D));
    EXPECT_EQ(image->count, 2);
    EXPECT_EQ(image->intValue(0), 2);
    EXPECT_EQ(GLenum(image->intValue(1)), GLenum(GL_WRITE_ONLY));
    EXPECT_EQ(image->extraValues.size(), 0) << "the matrix's spilled values are dropped";
    EXPECT_TRUE(image->optional);
    EXPECT_EQ(image->texture, texture);

    // An image of a texture and an image of a buffer under one name: each keeps only its own.
    auto texels = BufferTexture::create("Args::texels", ImageFormat::R32F(), VertexBuffer::create(256));
    args.setImageUniform("image", texels, GL_READ_ONLY);
    EXPECT_EQ(args.getArg("image")->type, GLenum(GL_IMAGE_BUFFER));
    EXPECT_EQ(args.getArg("image")->bufferTexture, texels);
    // Switching the same name to a texture image clears the buffer texture, and switching back
    // clears the texture.
    args.setImageUniform("image", texture, GL_READ_WRITE, 0);
    EXPECT_EQ(args.getArg("image")->texture, texture);
    EXPECT_EQ(args.getArg("image")->bufferTexture, nullptr);
    args.setImageUniform("image", texels, GL_READ_ONLY);
    EXPECT_EQ(args.getArg("image")->texture, nullptr);
    EXPECT_EQ(args.getArg("image")->bufferTexture, texels);
    // A plain sampler uniform clears the buffer texture as well.
    args.setUniform("image", texture);
    EXPECT_EQ(args.getArg("image")->bufferTexture, nullptr) << "a sampler of the texture";

    struct Case {
        GLenum from;
        GLenum image;
    };
    const Case targets[] = {{GL_TEXTURE_1D, GL_IMAGE_1D},
                            {GL_TEXTURE_2D, GL_IMAGE_2D},
                            {GL_TEXTURE_3D, GL_IMAGE_3D},
                            {GL_TEXTURE_BUFFER, GL_IMAGE_BUFFER}};
    for (const Case& c : targets) {
        EXPECT_EQ(Args::imageTypeForTextureTarget(c.from), c.image) << c.from;
    }
    const Case samplers[] = {{GL_SAMPLER_1D, GL_IMAGE_1D},
                             {GL_SAMPLER_2D, GL_IMAGE_2D},
                             {GL_SAMPLER_3D, GL_IMAGE_3D},
                             {GL_SAMPLER_BUFFER, GL_IMAGE_BUFFER},
                             {GL_INT_SAMPLER_BUFFER, GL_INT_IMAGE_BUFFER},
                             {GL_UNSIGNED_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_IMAGE_BUFFER}};
    for (const Case& c : samplers) {
        EXPECT_EQ(Args::imageTypeForSamplerType(c.from), c.image) << c.from;
    }
    // Cube maps and rectangle textures have no image type here. The lookup fails its check with
    // this message.
    for (GLenum unsupported : {GLenum(GL_TEXTURE_CUBE_MAP), GLenum(GL_TEXTURE_RECTANGLE)}) {
        try {
            Args::imageTypeForTextureTarget(unsupported);
            FAIL() << unsupported;
        } catch (const FailedCheck& failed) {
            EXPECT_EQ(failed.message, "GL Image type unsupported");
        }
    }
    EXPECT_THROW(Args::imageTypeForSamplerType(GL_SAMPLER_CUBE), FailedCheck);
}

/**
 Draws the record's CPU data into an 8 x 8 target cleared to black and returns its RGBA8 pixels;
 state sets up the fixed-function pipeline just before the draw.
*/
std::vector<uint8_t> renderImmediately(const Args& args, const std::function<void()>& state = {}) {
    // The drawing and the readback both happen inside the ScopedDeviceCoordinates scope. The
    // window buffer is rebound only after that scope ends.
    const int size = 8;
    auto target = Texture::createEmpty("target", size, size, ImageFormat::RGBA8(), Texture::DIM_2D,
                                       Texture::Settings::buffer());
    auto framebuffer = Framebuffer::create(target);
    framebuffer->bind();
    std::vector<uint8_t> pixels(size * size * 4);
    {
        TarrowTest::ScopedDeviceCoordinates deviceCoordinates(size, size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The white current color makes unlit, untextured geometry read 255. The state callback
        // runs after this line, so it can change the color, texturing or lighting.
        glColor3f(1, 1, 1);
        if (state) {
            state();
        }
        args.renderImmediate();
        // glReadPixels starts at the bottom-left, so row 0 of the result is the bottom row of the
        // target.
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    Framebuffer::bindWindowBuffer();
    return pixels;
}

/** How many of the 8 x 8 pixels are white. */
int litPixels(const std::vector<uint8_t>& pixels, bool leftHalfOnly) {
    int lit = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Only the red byte is tested, so a pure red pixel also counts as lit. With
            // leftHalfOnly set, any lit pixel in columns 4 to 7 adds a failure.
            if (pixels[size_t((y * 8 + x) * 4)] == 255) {
                ++lit;
                EXPECT_TRUE(!leftHalfOnly || x < 4) << x << "," << y;
            }
        }
    }
    return lit;
}

TEST(ArgsGLTest, rendersCPUVerticesImmediately) {
    // The left half as a strip of four corners, with normals and texture coordinates along for the ride.
    const float corners[] = {-1, -1, 0, -1, -1, 1, 0, 1};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    Args strip;
    strip.setPrimitiveType(PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(strip.primitiveType(), PrimitiveType::TRIANGLE_STRIP);
    strip.setCPUAttribute("gl_Vertex", corners, 2, 4);
    strip.setCPUAttribute("gl_Normal", normals, 3, 4);
    strip.setCPUAttribute("gl_TexCoord", texCoords, 2, 4);
    EXPECT_EQ(litPixels(renderImmediately(strip), true), 32);
    // renderImmediate switches the client arrays off again after drawing.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    // Indexed: only the lower-left triangle of the same corners (below the diagonal from (-1, 1) to (0, -1)).
    const uint32_t lowerLeft[] = {0, 1, 2};
    Args indexed;
    EXPECT_EQ(indexed.primitiveType(), PrimitiveType::TRIANGLES);
    indexed.setCPUAttribute("gl_Vertex", corners, 2, 4);
    indexed.setCPUIndexArray(lowerLeft, 3);
    const int lit = litPixels(renderImmediately(indexed), true);
    EXPECT_GT(lit, 8);
    // The triangle covers about half of the 32 pixels. The bounds leave room for pixels along the
    // diagonal edge.
    EXPECT_LT(lit, 24);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The normals and texture coordinates reach the fixed-function pipeline vertex by vertex: a texture
// of a red and a green texel over the whole target shows red on the left and green on the right, and
// a light behind the normals leaves what they face away from it dark.
TEST(ArgsGLTest, immediateModePassesNormalsAndTextureCoordinatesPerVertex) {
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const float texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Texel 0 is opaque red and texel 1 is opaque green.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255};
    auto texture = Texture::fromMemory("Args::halves", texels, ImageFormat::RGBA8(), 2, 1, 1, ImageFormat::RGBA8(),
                                       Texture::DIM_2D, Texture::Settings::buffer());
    Args textured;
    textured.setPrimitiveType(PrimitiveType::TRIANGLE_STRIP);
    textured.setCPUAttribute("gl_Vertex", corners, 2, 4);
    textured.setCPUAttribute("gl_TexCoord", texCoords, 2, 4);
    const std::vector<uint8_t> halves = renderImmediately(textured, [&] {
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->openGLID());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // The current coordinate (0, 0) samples red. If the per-vertex coordinates were not used,
        // every column would come out red.
        glTexCoord2f(0.0f, 0.0f);
    });
    for (int x = 0; x < 8; ++x) {
        // Row 3 is a middle row. Columns 0 to 3 map to the red texel and columns 4 to 7 to the
        // green one.
        const size_t i = size_t((3 * 8 + x) * 4);
        EXPECT_EQ(halves[i], x < 4 ? 255 : 0) << "red at column " << x;
        EXPECT_EQ(halves[i + 1], x < 4 ? 0 : 255) << "green at column " << x;
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << "the texture coordinates' array is switched off again";

    // Normals away from a light along +z, with the current normal towards it.
    const float away[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    Args lit;
    lit.setPrimitiveType(PrimitiveType::TRIANGLE_STRIP);
    lit.setCPUAttribute("gl_Vertex", corners, 2, 4);
    lit.setCPUAttribute("gl_Normal", away, 3, 4);
    const std::vector<uint8_t> shaded = renderImmediately(lit, [] {
        // A w of 0 makes light 0 a directional light along +z.
        const float towardsViewer[] = {0, 0, 1, 0};
        const float white[] = {1, 1, 1, 1};
        const float black[] = {0, 0, 0, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
        // The current normal faces the light. Lit pixels would therefore mean the per-vertex
        // normals were ignored in favour of this one.
        glNormal3f(0.0f, 0.0f, 1.0f);
    });
    EXPECT_EQ(litPixels(shaded, false), 0) << "every pixel faces away from the light";
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY)) << "the normals' array is switched off again";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ArgsGLTest, immediateModeNeedsPositionsAndThreeComponentNormals) {
    ThrowingFailureHook hook;
    const float values[12] = {};
    Args noPositions;
    noPositions.setCPUAttribute("gl_Normal", values, 3, 4);
    try {
        // The record has normals but no gl_Vertex, so the draw is refused before anything is
        // drawn.
        noPositions.renderImmediate();
        FAIL() << "drew without positions";
    } catch (const FailedCheck& failed) {
        EXPECT_EQ(failed.message, "Cannot use immediate mode with gl_Vertex bound.");
    }
    Args flatNormals;
    flatNormals.setCPUAttribute("gl_Vertex", values, 3, 4);
    flatNormals.setCPUAttribute("gl_Normal", values, 2, 4);
    // Saving the client vertex array state first means any array enabled before the normals check
    // fails is restored by glPopClientAttrib. Otherwise it would stay enabled for later tests.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    try {
        flatNormals.renderImmediate();
        ADD_FAILURE() << "two-component normals were accepted";
    } catch (const FailedCheck& failed) {
        EXPECT_EQ(failed.message, "Normals must have 3 components in immediate mode.");
    }
    glPopClientAttrib();
}

} // namespace
} // namespace Tarrow
