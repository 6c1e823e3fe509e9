// The G-buffer: attachment points and GLSL declarations from a specification, field textures made
// and resized, the colour rectangle inside the guard bands, encoding uniforms, and a shader that
// writes three fields through the declarations into their own textures.
#include <GLTarrow/render/GBuffer.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/image/ImageFormat.h>

#include "../gpu/DeviceOnWindowTest.h"

#include <ArgsInspection.h>
#include <TestFrames.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using Field = GBuffer::Field;

// The fields are indexed by their enum value, so the order of the list does not matter. Every
// field left out keeps the default Specification's format, which the empty-specification test
// shows stores nothing.
GBuffer::Specification storing(std::initializer_list<std::pair<Field, const ImageFormat*>> fields) {
    GBuffer::Specification specification;
    for (const auto& [field, format] : fields) {
        specification.format[field] = format;
    }
    return specification;
}

/** Three colour fields and depth, the set the pass test draws into. */
GBuffer::Specification threeFields() {
    // This gives each kind of storage a field: RGBA8 colour, two-channel half-float motion, and
    // float depth.
    return storing({{GBuffer::CS_NORMAL, ImageFormat::RGBA8()},
                    {GBuffer::LAMBERTIAN, ImageFormat::RGBA8()},
                    {GBuffer::SS_POSITION_CHANGE, ImageFormat::RG16F()},
                    {GBuffer::DEPTH, ImageFormat::DEPTH32F()}});
}

using TarrowTest::uniform;

// fieldName returns the enumerator's own text, and null for numbers on either side of the enum's
// range.
TEST(GBufferGLTest, fieldNamesAndDefaultEncodings) {
    EXPECT_STREQ(GBuffer::fieldName(GBuffer::WS_NORMAL), "WS_NORMAL");
    EXPECT_STREQ(GBuffer::fieldName(GBuffer::SS_POSITION_CHANGE), "SS_POSITION_CHANGE");
    EXPECT_STREQ(GBuffer::fieldName(GBuffer::SVO_POSITION), "SVO_POSITION");
    EXPECT_EQ(GBuffer::fieldName(Field(16)), nullptr);
    EXPECT_EQ(GBuffer::fieldName(Field(-1)), nullptr) << "no name before the first field";
    const GBuffer::Specification specification;
    // An Encoding is (scale, bias), and a stored value decodes as stored * scale + bias, as the
    // decode lambda further down does. (2, -1) maps [0, 1] to [-1, 1], (64, -32) maps it to [-32,
    // 32], and (1, 0) leaves it unchanged.
    EXPECT_EQ(specification.encoding[GBuffer::TS_NORMAL], GBuffer::Encoding(2, -1));
    EXPECT_EQ(specification.encoding[GBuffer::SS_POSITION_CHANGE], GBuffer::Encoding(64, -32));
    EXPECT_EQ(specification.encoding[GBuffer::CS_Z], GBuffer::Encoding(1, 0));
}

TEST(GBufferGLTest, fieldsOutsideTheListHoldAndBindNothing) {
    // The last field is stored, so a number one past it finds nothing next to it either.
    const auto gbuffer = GBuffer::create(storing({{GBuffer::SVO_POSITION, ImageFormat::RGBA8()},
                                                  {GBuffer::WS_NORMAL, ImageFormat::RGBA8()},
                                                  {GBuffer::DEPTH, ImageFormat::DEPTH32F()}}));
    // resize allocates the stored fields. The ASSERT below shows textures do exist, so the nulls
    // for out-of-range numbers are not just an unallocated buffer.
    gbuffer->resize(8, 4);
    ASSERT_NE(gbuffer->texture(GBuffer::SVO_POSITION), nullptr);
    for (const int field : {-1, int(GBuffer::FIELD_COUNT)}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(gbuffer->texture(Field(field)), nullptr);
        Args args;
        // For out-of-range fields, both static binders must add no uniforms at all.
        GBuffer::bindReadArgs(args, Field(field), Texture::white(), GBuffer::Encoding(2, -1));
        GBuffer::bindWriteScaleBias(args, Field(field), GBuffer::Encoding(2, -1));
        EXPECT_EQ(args.uniformArgs().size(), 0);
    }
}

TEST(GBufferGLTest, declarationsAndAttachmentPointsFollowTheStoredFields) {
    const auto gbuffer = GBuffer::create(storing({{GBuffer::CS_NORMAL, ImageFormat::RGBA8()},
                                                  {GBuffer::DEPTH, ImageFormat::DEPTH24()}}));
    // Each stored colour field is redefined as gl_FragData[n], where n is its colour attachment
    // index, and gets a writeScaleBias vec2 uniform. DEPTH maps to gl_FragDepth and gets no
    // uniform. The whole string is compared byte for byte, including the leading newline.
    EXPECT_EQ(gbuffer->writeDeclarations(),
              "\n#ifdef CS_NORMAL\n#undef CS_NORMAL\n#endif\n#define CS_NORMAL gl_FragData[0]\n"
              "uniform vec2 CS_NORMAL_writeScaleBias;\n"
              "#ifdef DEPTH\n#undef DEPTH\n#endif\n#define DEPTH gl_FragDepth\n");
    // The read side defines each field name as an empty macro, so shaders can test for it with
    // #ifdef. Colour fields also get a readScaleBias uniform; DEPTH gets none.
    EXPECT_EQ(gbuffer->readDeclarations(),
              "\n#ifndef CS_NORMAL\n#define CS_NORMAL\n#endif\nuniform vec2 CS_NORMAL_readScaleBias;\n"
              "#ifndef DEPTH\n#define DEPTH\n#endif\n");
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::CS_NORMAL), GLenum(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::DEPTH), GLenum(GL_DEPTH_ATTACHMENT));
    // depthOnly is false because a colour field is stored alongside DEPTH.
    EXPECT_FALSE(gbuffer->depthOnly());

    gbuffer->setSpecification(threeFields());
    const String write = gbuffer->writeDeclarations();
    EXPECT_EQ(write,
              "\n#ifdef CS_NORMAL\n#undef CS_NORMAL\n#endif\n#define CS_NORMAL gl_FragData[0]\n"
              "uniform vec2 CS_NORMAL_writeScaleBias;\n"
              "#ifdef LAMBERTIAN\n#undef LAMBERTIAN\n#endif\n#define LAMBERTIAN gl_FragData[1]\n"
              "uniform vec2 LAMBERTIAN_writeScaleBias;\n"
              "#ifdef SS_POSITION_CHANGE\n#undef SS_POSITION_CHANGE\n#endif\n"
              "#define SS_POSITION_CHANGE gl_FragData[2]\n"
              "uniform vec2 SS_POSITION_CHANGE_writeScaleBias;\n"
              "#ifdef DEPTH\n#undef DEPTH\n#endif\n#define DEPTH gl_FragDepth\n");
    // The colour indices count stored colour fields only, so LAMBERTIAN and SS_POSITION_CHANGE
    // take attachments 1 and 2.
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::LAMBERTIAN), GLenum(GL_COLOR_ATTACHMENT1));
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::SS_POSITION_CHANGE), GLenum(GL_COLOR_ATTACHMENT2));
    // A field the specification does not store has attachment point 0, not a GL enum.
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::WS_NORMAL), 0u);

    // A field stored after DEPTH takes the next colour attachment: depth takes none.
    gbuffer->setSpecification(storing({{GBuffer::CS_NORMAL, ImageFormat::RGBA8()},
                                       {GBuffer::DEPTH, ImageFormat::DEPTH32F()},
                                       {GBuffer::TS_NORMAL, ImageFormat::RGBA8()},
                                       {GBuffer::SVO_POSITION, ImageFormat::RGBA16F()}}));
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::TS_NORMAL), GLenum(GL_COLOR_ATTACHMENT1));
    EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::SVO_POSITION), GLenum(GL_COLOR_ATTACHMENT2));
    EXPECT_NE(gbuffer->writeDeclarations().find("#define TS_NORMAL gl_FragData[1]\n"), std::string::npos);
    EXPECT_NE(gbuffer->writeDeclarations().find("#define SVO_POSITION gl_FragData[2]\n"), std::string::npos);

    struct DepthCase {
        const ImageFormat* format;
        GLenum point;
    };
    // The DEPTH attachment point follows its format. Depth with stencil gives
    // GL_DEPTH_STENCIL_ATTACHMENT, depth alone gives GL_DEPTH_ATTACHMENT, and a format with
    // neither gives 0. In every case a specification holding only DEPTH counts as depth-only.
    const DepthCase depthCases[] = {{ImageFormat::DEPTH24_STENCIL8(), GL_DEPTH_STENCIL_ATTACHMENT},
                                    {ImageFormat::DEPTH32F(), GL_DEPTH_ATTACHMENT},
                                    // No depth or stencil bits: no point, not the one of the last specification.
                                    {ImageFormat::RGBA8(), 0}};
    for (const DepthCase& c : depthCases) {
        gbuffer->setSpecification(storing({{GBuffer::DEPTH, c.format}}));
        EXPECT_EQ(gbuffer->attachmentPoint(GBuffer::DEPTH), c.point) << c.format->name();
        EXPECT_TRUE(gbuffer->depthOnly());
        EXPECT_EQ(gbuffer->writeDeclarations(), "\n#ifdef DEPTH\n#undef DEPTH\n#endif\n#define DEPTH gl_FragDepth\n");
    }
    // The last specification left DEPTH with attachment point 0. Resizing then makes no depth
    // texture and attaches nothing to the framebuffer.
    gbuffer->resize(8, 8);
    EXPECT_EQ(gbuffer->texture(GBuffer::DEPTH), nullptr);
    EXPECT_EQ(gbuffer->framebuffer()->numAttachments(), 0);
}

TEST(GBufferGLTest, theDefaultSpecificationStoresNothing) {
    // The second argument names the buffer; the framebuffer takes that name.
    const auto gbuffer = GBuffer::create(GBuffer::Specification(), "Empty");
    // depthOnly is true even though no depth is stored, because no colour field is stored either.
    EXPECT_TRUE(gbuffer->depthOnly());
    EXPECT_EQ(gbuffer->writeDeclarations(), "\n");
    EXPECT_EQ(gbuffer->readDeclarations(), "\n");
    EXPECT_FALSE(gbuffer->allocated());
    // Even with nothing to store, resize marks the buffer as allocated.
    gbuffer->resize(32, 16);
    EXPECT_TRUE(gbuffer->allocated());
    EXPECT_EQ(gbuffer->framebuffer()->numAttachments(), 0);
    EXPECT_EQ(gbuffer->framebuffer()->name(), "Empty");
}

TEST(GBufferGLTest, texturesAreMadeOnceResizedInPlaceAndRemadeForANewSpecification) {
    const auto gbuffer = GBuffer::create(threeFields(), "G");
    gbuffer->resize(16, 8);
    const auto normal = gbuffer->texture(GBuffer::CS_NORMAL);
    const auto motion = gbuffer->texture(GBuffer::SS_POSITION_CHANGE);
    const auto depth = gbuffer->texture(GBuffer::DEPTH);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(motion, nullptr);
    ASSERT_NE(depth, nullptr);
    // Each texture is named "<buffer name>/<field name>".
    EXPECT_EQ(normal->name(), "G/CS_NORMAL");
    EXPECT_EQ(normal->format(), ImageFormat::RGBA8());
    EXPECT_EQ(motion->format(), ImageFormat::RG16F());
    // The motion field's visualization range is -10 to 10, while depth uses the depth-buffer
    // visualization.
    EXPECT_EQ(motion->visualization().min, -10.0f);
    EXPECT_EQ(motion->visualization().max, 10.0f);
    EXPECT_EQ(depth->visualization(), Texture::Visualization::depthBuffer());
    EXPECT_EQ(gbuffer->texture(GBuffer::WS_POSITION), nullptr);
    // Colour attachment 1 holds LAMBERTIAN's texture, which matches its write declaration
    // gl_FragData[1].
    EXPECT_EQ(gbuffer->framebuffer()->texture(GL_COLOR_ATTACHMENT1), gbuffer->texture(GBuffer::LAMBERTIAN));

    // A resize to the same size keeps every texture. A resize to a new size changes the existing
    // textures' dimensions and keeps the same objects, and bounds follows the latest size.
    gbuffer->resize(16, 8);
    EXPECT_EQ(gbuffer->texture(GBuffer::CS_NORMAL), normal);
    gbuffer->resize(20, 10);
    EXPECT_EQ(gbuffer->texture(GBuffer::CS_NORMAL), normal) << "resized, not remade";
    EXPECT_EQ(normal->width(), 20);
    EXPECT_EQ(depth->height(), 10);
    EXPECT_EQ(gbuffer->bounds(), Rect2D::xywh(0, 0, 20, 10));
    // One dimension at a time.
    gbuffer->resize(20, 12);
    EXPECT_EQ(normal->height(), 12);
    EXPECT_EQ(depth->height(), 12);
    gbuffer->resize(24, 12);
    EXPECT_EQ(normal->width(), 24);
    EXPECT_EQ(gbuffer->bounds(), Rect2D::xywh(0, 0, 24, 12));
    // This restores 20 x 10 so the texture pointer comparisons below start from a known size.
    gbuffer->resize(20, 10);

    // The same specification again keeps everything; one changed encoding is another specification.
    gbuffer->setSpecification(threeFields());
    EXPECT_TRUE(gbuffer->allocated());
    GBuffer::Specification reencoded = threeFields();
    reencoded.encoding[GBuffer::LAMBERTIAN] = GBuffer::Encoding(2, 0);
    gbuffer->setSpecification(reencoded);
    EXPECT_FALSE(gbuffer->allocated());
    EXPECT_EQ(gbuffer->texture(GBuffer::CS_NORMAL), nullptr);
    gbuffer->resize(20, 10);
    ASSERT_NE(gbuffer->texture(GBuffer::CS_NORMAL), nullptr);
    EXPECT_NE(gbuffer->texture(GBuffer::CS_NORMAL), normal);
}

TEST(GBufferGLTest, writeAndReadArgumentsCarryTheEncodings) {
    GBuffer::Specification specification = threeFields();
    specification.encoding[GBuffer::LAMBERTIAN] = GBuffer::Encoding(4, 1);
    const auto gbuffer = GBuffer::create(specification);
    Args args;
    // Each write uniform is the inverse of its field's encoding, (1 / scale, -bias / scale), so
    // value * x + y stores (value - bias) / scale. For example, (64, -32) gives (1/64, 0.5), (2,
    // -1) gives (0.5, 0.5), and (4, 1) gives (0.25, -0.25).
    gbuffer->setShaderArgsWrite(args);
    const auto expectVector2 = [&](const String& name, float x, float y) {
        ASSERT_TRUE(args.uniformArgs().containsKey(name)) << name;
        const Args::Arg* arg = args.getArg(name);
        EXPECT_EQ(arg->type, GLenum(GL_FLOAT_VEC2)) << name;
        EXPECT_TRUE(arg->optional) << name;
        EXPECT_FLOAT_EQ(arg->floatValue(0), x) << name;
        EXPECT_FLOAT_EQ(arg->floatValue(1), y) << name;
    };
    expectVector2("SS_POSITION_CHANGE_writeScaleBias", 1.0f / 64.0f, 0.5f);
    expectVector2("CS_NORMAL_writeScaleBias", 0.5f, 0.5f);
    expectVector2("LAMBERTIAN_writeScaleBias", 0.25f, -0.25f);
    // DEPTH has no encoding uniform, and WS_NORMAL is not stored, so neither gets a write uniform.
    EXPECT_FALSE(args.uniformArgs().containsKey("DEPTH_writeScaleBias"));
    EXPECT_FALSE(args.uniformArgs().containsKey("WS_NORMAL_writeScaleBias"));

    Args read;
    const auto texture = Texture::createEmpty("t", 1, 1, ImageFormat::RGBA8(), Texture::DIM_2D,
                                              Texture::Settings::buffer());
    // Read arguments take the encoding as given, not inverted, and bind the texture as
    // "<field>_buffer".
    GBuffer::bindReadArgs(read, GBuffer::CS_NORMAL, texture, GBuffer::Encoding(2, -1));
    GBuffer::bindReadArgs(read, GBuffer::DEPTH, texture, GBuffer::Encoding(2, -1));
    GBuffer::bindReadArgs(read, GBuffer::CS_Z, nullptr, GBuffer::Encoding(2, -1));
    EXPECT_EQ(uniform(read, "CS_NORMAL_buffer").texture, texture);
    EXPECT_FLOAT_EQ(uniform(read, "CS_NORMAL_readScaleBias").floatValue(0), 2.0f);
    EXPECT_FLOAT_EQ(uniform(read, "CS_NORMAL_readScaleBias").floatValue(1), -1.0f);
    EXPECT_EQ(uniform(read, "DEPTH_buffer").texture, texture);
    // DEPTH binds its texture but no scale and bias.
    EXPECT_FALSE(read.uniformArgs().containsKey("DEPTH_readScaleBias"));
    // A null texture binds nothing at all for the field.
    EXPECT_FALSE(read.uniformArgs().containsKey("CS_Z_buffer"));
}

class GBufferDrawGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    // This reads a single texel of the field's texture through the fixture's device.
    Color4 texel(const GBuffer& gbuffer, Field field, int x, int y) {
        return gbuffer.texture(field)->readTexel(x, y, device.get());
    }
};

// The colour rectangle is the bounds inset by depthBand - colorBand on each side. In the first
// case 16 - 8 = 8 gives (8, 8) to (1312 - 8, 752 - 8) = (1304, 744). In the last case 0 - 4 = -4
// moves the edges out past the bounds.
TEST_F(GBufferDrawGLTest, theColourRectangleLeavesTheDifferenceOfTheGuardBands) {
    // A 1280 x 720 picture with a 16-pixel depth band around it.
    const auto gbuffer = GBuffer::create(storing({{GBuffer::DEPTH, ImageFormat::DEPTH24()}}));
    gbuffer->resize(1312, 752);
    struct Case {
        Vector2int16 depthBand;
        Vector2int16 colorBand;
        Rect2D expected;
    };
    const Case cases[] = {{Vector2int16(16, 16), Vector2int16(8, 8), Rect2D::xyxy(8, 8, 1304, 744)},
                          {Vector2int16(16, 16), Vector2int16(16, 16), Rect2D::xyxy(0, 0, 1312, 752)},
                          {Vector2int16(16, 8), Vector2int16(0, 0), Rect2D::xyxy(16, 8, 1296, 744)},
                          // A colour band wider than the depth band grows the rectangle outwards.
                          {Vector2int16(0, 0), Vector2int16(4, 2), Rect2D::xyxy(-4, -2, 1316, 754)}};
    for (const Case& c : cases) {
        // Only the bands matter here, so the camera is null and both time offsets are zero.
        gbuffer->prepare(device.get(), nullptr, 0, 0, c.depthBand, c.colorBand);
        EXPECT_EQ(gbuffer->depthGuardBandThickness(), c.depthBand);
        EXPECT_EQ(gbuffer->colorRect(), c.expected) << c.depthBand.x << ", " << c.colorBand.x;
    }
}

TEST_F(GBufferDrawGLTest, aShaderWritesEachFieldThroughItsDeclarationIntoItsOwnTexture) {
    const auto gbuffer = GBuffer::create(threeFields());
    gbuffer->resize(8, 4);
    // Something to clear: prepare must zero every field and reset depth.
    device->pushState(gbuffer->framebuffer());
    device->setColorClearValue(Color4(1, 1, 1, 1));
    device->setDepthClearValue(0.5f);
    device->clear();
    device->popState();
    // prepare stores the camera and both time offsets as given, and clears every field.
    gbuffer->prepare(device.get(), nullptr, 0.25f, -0.5f, Vector2int16(2, 2), Vector2int16(1, 0));
    EXPECT_EQ(gbuffer->camera(), nullptr);
    EXPECT_EQ(gbuffer->timeOffset(), 0.25f);
    EXPECT_EQ(gbuffer->velocityStartTimeOffset(), -0.5f);
    EXPECT_EQ(texel(*gbuffer, GBuffer::LAMBERTIAN, 0, 0), Color4(0, 0, 0, 0));

    // The field values in their natural ranges; the shader encodes them with the write uniforms.
    const auto shader = Shader::create(Shader::Specification()
        .setCode(Shader::VERTEX, "#version 330 compatibility\n"
                                 "void main() { gl_Position = ftransform(); }\n")
        .setCode(Shader::PIXEL, "#version 330 compatibility\n"
                                "void main() {\n"
                                "    CS_NORMAL = vec4(vec3(0.0, -1.0, 0.5) * CS_NORMAL_writeScaleBias.x + CS_NORMAL_writeScaleBias.y, 1.0);\n"
                                "    LAMBERTIAN = vec4(0.2, 0.4, 0.6, 1.0);\n"
                                "    SS_POSITION_CHANGE = vec4(vec2(3.0, -8.0) * SS_POSITION_CHANGE_writeScaleBias.x + SS_POSITION_CHANGE_writeScaleBias.y, 0.0, 1.0);\n"
                                "    DEPTH = 0.25;\n"
                                "}\n"));
    device->pushState(gbuffer->framebuffer());
    // The 2D state gives pixel coordinates for the rectangle. The ALWAYS depth test with depth
    // writes enabled lets DEPTH = 0.25 land whatever depth prepare left behind.
    device->push2D();
    device->setDepthWrite(true);
    device->setDepthTest(GL_ALWAYS);
    Args args;
    // The preamble puts the write declarations ahead of the shader code, so the field names
    // resolve to their gl_FragData slots and gl_FragDepth.
    args.preamble = gbuffer->writeDeclarations();
    gbuffer->setShaderArgsWrite(args);
    // The 4 x 4 rectangle covers columns 0 to 3 on all four rows of the 8 x 4 buffer, so columns 4
    // to 7 are left untouched.
    args.setRect(Rect2D::xywh(0, 0, 4, 4));
    device->apply(shader, args);
    device->popState();
    device->popState();

    // This decodes rgb with the specification's encoding, stored * scale + bias, and leaves alpha
    // as stored.
    const auto decode = [&](Field field, const Color4& stored) {
        const GBuffer::Encoding e = gbuffer->specification().encoding[field];
        return Color4(stored.r * e.scale + e.bias, stored.g * e.scale + e.bias, stored.b * e.scale + e.bias, stored.a);
    };
    const Color4 normal = decode(GBuffer::CS_NORMAL, texel(*gbuffer, GBuffer::CS_NORMAL, 1, 1));
    // The tolerance is 2/255 because RGBA8 rounds to steps of 1/255, and the decode scale of 2
    // doubles that error.
    EXPECT_NEAR(normal.r, 0.0f, 2.0f / 255.0f);
    EXPECT_NEAR(normal.g, -1.0f, 2.0f / 255.0f);
    EXPECT_NEAR(normal.b, 0.5f, 2.0f / 255.0f);
    const Color4 lambertian = texel(*gbuffer, GBuffer::LAMBERTIAN, 2, 3);
    EXPECT_NEAR(lambertian.r, 0.2f, 1.0f / 255.0f);
    EXPECT_NEAR(lambertian.b, 0.6f, 1.0f / 255.0f);
    const Color4 motion = decode(GBuffer::SS_POSITION_CHANGE,
                                 texel(*gbuffer, GBuffer::SS_POSITION_CHANGE, 3, 0));
    // The half-float motion channel is decoded with a scale of 64, so the allowed error is larger.
    EXPECT_NEAR(motion.r, 3.0f, 0.02f);
    EXPECT_NEAR(motion.g, -8.0f, 0.02f);
    EXPECT_NEAR(texel(*gbuffer, GBuffer::DEPTH, 0, 2).r, 0.25f, 1e-6f);

    // This saves the LAMBERTIAN field as an image for viewing; nothing is compared against it.
    TarrowTest::saveTestFrame(*gbuffer->texture(GBuffer::LAMBERTIAN)->toImage(ImageFormat::RGBA8()), "gbuffer-lambertian");

    // Outside the rectangle every field keeps its cleared value.
    EXPECT_EQ(texel(*gbuffer, GBuffer::LAMBERTIAN, 6, 1), Color4(0, 0, 0, 0));
    EXPECT_EQ(texel(*gbuffer, GBuffer::DEPTH, 6, 1).r, 1.0f);
}

} // namespace
} // namespace Tarrow
