// Universal surfaces: geometry records and their shader streams, material queries, gathering world
// triangles, uploading separate arrays, and the passes drawn and read back: a Lambertian quad under
// a directional light, a shadow cast through the shadow map, the G-buffer's face normal and motion.
#include <GLTarrow/render/UniversalSurface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Projection.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "gbufferTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Tarrow {
namespace {

constexpr float pi = 3.1415927f;

/** A square of side 2 * half in its z = 0 plane facing +z, centred at the origin. */
struct Quad {
    CPUVertexArray vertices;
    Array<int> indices = {0, 1, 2, 0, 2, 3};
    std::shared_ptr<UniversalSurface::GPUGeom> geometry;

    explicit Quad(float half) {
        const Vector2 corners[] = {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)};
        for (const Vector2& c : corners) {
            CPUVertexArray::Vertex v;
            v.position = Vector3(c.x * half, c.y * half, 0);
            v.normal = Vector3(0, 0, 1);
            v.tangent = Vector4(1, 0, 0, 1);
            v.texCoord0 = (c + Vector2(1, 1)) * 0.5f;
            vertices.vertex.append(v);
        }
        geometry = UniversalSurface::GPUGeom::create();
        vertices.copyToGPU(geometry->vertex, geometry->normal, geometry->packedTangent, geometry->texCoord0,
                           geometry->texCoord1);
        geometry->index = IndexStream(indices, VertexBuffer::create(sizeof(int) * 6));
        geometry->boxBounds = AABox(Vector3(-half, -half, 0), Vector3(half, half, 0));
        geometry->sphereBounds = Sphere(Vector3(), half * std::sqrt(2.0f));
    }

    std::shared_ptr<UniversalSurface> surface(const String& name, const CoordinateFrame& frame,
                                              const std::shared_ptr<UniversalMaterial>& material,
                                              const CoordinateFrame* previous = nullptr) const {
        UniversalSurface::CPUGeom cpu;
        cpu.index = &indices;
        cpu.vertexArray = &vertices;
        return UniversalSurface::create(name, frame, previous != nullptr ? *previous : frame, material, geometry, cpu);
    }
};

std::shared_ptr<Light> readLight(const String& text) {
    AnyTableReader reader(Any::fromString(text));
    return Light::create("light", nullptr, reader);
}

String macro(const Args& args, const String& name) {
    String value;
    return args.getMacro(name, value) ? value : String("<unset>");
}

TEST(UniversalSurfaceGLTest, geometryRecordsBindTheStreamsTheyHave) {
    const auto empty = UniversalSurface::GPUGeom::create();
    EXPECT_FALSE(empty->twoSided);
    EXPECT_TRUE(empty->boxBounds.isEmpty());
    EXPECT_EQ(empty->sphereBounds.radius, 0.0f);

    const Quad quad(1);
    Args plain;
    quad.geometry->setShaderArgs(plain);
    EXPECT_TRUE(plain.streamArgs().containsKey("tarrow_Vertex"));
    EXPECT_TRUE(plain.streamArgs().containsKey("tarrow_TexCoord0"));
    EXPECT_FALSE(plain.streamArgs().containsKey("tarrow_TexCoord1")) << "no second texture coordinates";
    EXPECT_EQ(macro(plain, "USE_BONES"), "0");

    // Bones: NUM_BONES is half the texture's width, rounded down; without the arrays no bones at all.
    for (const int width : {6, 7}) {
        auto skinned = UniversalSurface::GPUGeom::create(quad.geometry);
        EXPECT_EQ(skinned->vertex.area(), quad.geometry->vertex.area()) << "the copy shares the buffers";
        skinned->boneTexture = Texture::createEmpty("bones", width, 4, ImageFormat::RGBA32F(), Texture::DIM_2D,
                                                    Texture::Settings::buffer());
        Args withoutArrays;
        skinned->setShaderArgs(withoutArrays);
        EXPECT_EQ(macro(withoutArrays, "USE_BONES"), "0");

        CPUVertexArray boned = quad.vertices;
        boned.hasBones = true;
        for (int i = 0; i < 4; ++i) {
            boned.boneIndices.append(CPUVertexArray::BoneIndices{0, 0, 0, 0});
            boned.boneWeights.append(Vector4(1, 0, 0, 0));
        }
        boned.copyToGPU(skinned->vertex, skinned->normal, skinned->packedTangent, skinned->texCoord0,
                        skinned->texCoord1, skinned->boneIndices, skinned->boneWeights);
        Args args;
        skinned->setShaderArgs(args);
        EXPECT_EQ(macro(args, "USE_BONES"), "1");
        EXPECT_EQ(macro(args, "NUM_BONES"), "3");
        EXPECT_TRUE(args.streamArgs().containsKey("tarrow_BoneWeights"));
    }
}

TEST(UniversalSurfaceGLTest, materialQueriesDecideTransmissionCoverageAndDepthWrites) {
    const Quad quad(1);
    UniversalMaterial::Specification glass;
    glass.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
    UniversalMaterial::Specification almostOpaque;
    almostOpaque.setLambertian(Color4(1, 1, 1, 0.999f));
    const auto opaque = quad.surface("opaque", CoordinateFrame(), UniversalMaterial::createDiffuse(Color3(0.5f)));
    const auto transmissive = quad.surface("glass", CoordinateFrame(), UniversalMaterial::create("glass", glass));
    const auto partial = quad.surface("partial", CoordinateFrame(), UniversalMaterial::create("partial", almostOpaque));
    EXPECT_FALSE(opaque->hasTransmission());
    EXPECT_TRUE(transmissive->hasTransmission());
    EXPECT_FALSE(opaque->hasPartialCoverage());
    EXPECT_TRUE(partial->hasPartialCoverage());
    EXPECT_TRUE(opaque->depthWriteHint(1e6f));
    EXPECT_FALSE(transmissive->depthWriteHint(0));
    EXPECT_EQ(opaque->resolve(), opaque->material());

    UniversalMaterial::Specification hinted;
    hinted.setLambertian(Color4(0.2f, 0.2f, 0.2f, 1));
    hinted.setDepthWriteHintDistance(10);
    const auto near = quad.surface("hinted", CoordinateFrame(), UniversalMaterial::create("hinted", hinted));
    EXPECT_TRUE(near->depthWriteHint(9));
    EXPECT_FALSE(near->depthWriteHint(10));

    Array<std::shared_ptr<Surface>> all = {opaque, transmissive};
    Array<std::shared_ptr<Surface>> universal;
    UniversalSurface::extractUniversal(all, universal);
    EXPECT_EQ(all.size(), 0);
    EXPECT_EQ(universal.size(), 2);
}

TEST(UniversalSurfaceGLTest, worldTrianglesShareVerticesPerArrayAndFrame) {
    Quad quad(1);
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const CoordinateFrame moved(Vector3(10, 0, 0));
    const auto a = quad.surface("a", CoordinateFrame(), material);
    const auto b = quad.surface("b", CoordinateFrame(), material);
    const auto c = quad.surface("c", moved, material);
    CPUVertexArray gathered;
    Array<SurfaceTriangle> triangles;
    a->getTrisHomogenous({a, b, c}, gathered, triangles, false);
    EXPECT_EQ(gathered.size(), 8) << "a and b share one block; c's frame needs another";
    ASSERT_EQ(triangles.size(), 6);
    EXPECT_EQ(triangles[2].index[0], triangles[0].index[0]) << "b indexes a's block";
    EXPECT_EQ(triangles[4].index[0], 4u);
    EXPECT_EQ(gathered.vertex[4].position, Vector3(9, -1, 0));
    EXPECT_FLOAT_EQ(triangles[0].area, 2.0f);
    EXPECT_EQ(triangles[5].surface(), c);

    quad.geometry->twoSided = true;
    CPUVertexArray withPrevious;
    Array<SurfaceTriangle> twoSided;
    a->getTrisHomogenous({a}, withPrevious, twoSided, true);
    EXPECT_FLOAT_EQ(twoSided[0].area, -2.0f);
    EXPECT_EQ(withPrevious.prevPosition.size(), 4);
}

TEST(UniversalSurfaceGLTest, separateArraysUploadInterleavedAndRewriteOnlyTheirOwnViews) {
    MeshAlg::Geometry geometry;
    Array<Vector2> texCoords;
    for (int i = 0; i < 3; ++i) {
        geometry.vertexArray.append(Vector3(float(i), 0, 0));
        geometry.normalArray.append(Vector3(0, 0, 1));
        texCoords.append(Vector2(float(i), 1));
    }
    const Array<Vector4> noTangents;
    UniversalSurface::CPUGeom cpu;
    cpu.geometry = &geometry;
    cpu.packedTangent = &noTangents;
    cpu.texCoord0 = &texCoords;

    AttributeArray vertex, normal, tangent, texCoord0, texCoord1;
    cpu.copyVertexDataToGPU(vertex, normal, tangent, texCoord0, texCoord1, VertexBuffer::USAGE_STREAM);
    ASSERT_TRUE(vertex.valid());
    EXPECT_EQ(vertex.stride(), 32u) << "position, normal and texture coordinate per record";
    EXPECT_EQ(normal.offset(), vertex.offset() + 12);
    EXPECT_EQ(texCoord0.offset(), vertex.offset() + 24);
    EXPECT_EQ(tangent.size(), 0);
    EXPECT_EQ(vertex.area()->totalSize(), 24u * 3 + 8 * 3 + 16);
    const auto first = vertex.area();

    // The same counts: the same views, rewritten in place.
    geometry.vertexArray[2] = Vector3(5, 5, 5);
    cpu.copyVertexDataToGPU(vertex, normal, tangent, texCoord0, texCoord1, VertexBuffer::USAGE_STREAM);
    EXPECT_EQ(vertex.area(), first);
    Vector3 read;
    glBindBuffer(GL_ARRAY_BUFFER, first->openGLName());
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(vertex.offset() + 64), sizeof(Vector3), &read);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(read, Vector3(5, 5, 5));

    // More vertices than the views describe: a new buffer, never a write past the old one.
    geometry.vertexArray.append(Vector3(7, 0, 0));
    geometry.normalArray.append(Vector3(0, 0, 1));
    texCoords.append(Vector2(0, 0));
    cpu.copyVertexDataToGPU(vertex, normal, tangent, texCoord0, texCoord1, VertexBuffer::USAGE_STREAM);
    EXPECT_NE(vertex.area(), first);
    EXPECT_EQ(vertex.size(), 4);

    // Arrays that describe something else (here: another array's bytes) are never written through.
    AttributeArray foreign(Array<Vector3>{Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(),
                                          Vector3(), Vector3(), Vector3(), Vector3()},
                           VertexBuffer::create(1024));
    AttributeArray n2 = foreign, t2 = foreign, c2 = foreign;
    const auto foreignArea = foreign.area();
    cpu.copyVertexDataToGPU(foreign, n2, t2, c2, texCoord1, VertexBuffer::USAGE_STREAM);
    EXPECT_NE(foreign.area(), foreignArea);
}

/** Renders into a float colour target with depth, under a camera at the origin looking down -z. */
class UniversalSurfaceDrawGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        color = Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D,
                                     Texture::Settings::buffer());
        depth = Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                     Texture::Settings::buffer());
        framebuffer = Framebuffer::create(color, depth);
    }

    void beginFrame() {
        device->pushState(framebuffer);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
    }

    float red(int x, int y) { return color->readTexel(x, y, device.get()).r; }

    /**
     A G-buffer of that specification holding two quads 5 m ahead: the left one still, the right one
     moved 1 unit to the right since the previous frame.
    */
    std::shared_ptr<GBuffer> stillAndMovingQuads(const GBuffer::Specification& specification) {
        const auto gbuffer = GBuffer::create(specification);
        gbuffer->resize(64, 64);
        const auto camera = Camera::create("camera");
        gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
        const Quad quad(2);
        const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
        const CoordinateFrame still(Vector3(-4, 0, -5));
        const CoordinateFrame movingPrevious(Vector3(2, 0, -5));
        Array<std::shared_ptr<Surface>> surfaces = {quad.surface("still", still, material),
                                                    quad.surface("moving", CoordinateFrame(Vector3(3, 0, -5)), material,
                                                                 &movingPrevious)};
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());
        return gbuffer;
    }

    void save(const char* path) {
        const auto picture = Image::create(64, 64, ImageFormat::RGB8());
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color4 c = color->readTexel(x, y, device.get());
                picture->set(Vector2int32(x, 63 - y), Color4(c.r, c.g, c.b, 1));
            }
        }
        picture->save(path);
    }

    std::shared_ptr<Texture> color;
    std::shared_ptr<Texture> depth;
    std::shared_ptr<Framebuffer> framebuffer;
};

TEST_F(UniversalSurfaceDrawGLTest, aLambertianQuadUnderADirectionalLightMatchesTheAnalyticRadiance) {
    const Quad quad(10);
    const auto floor = quad.surface("floor", CoordinateFrame(Vector3(0, 0, -5)),
                                    UniversalMaterial::createDiffuse(Color3(0.8f, 0.4f, 0.2f)));
    LocalLightingEnvironment environment;
    // 60 degrees from the quad's normal, biradiance 2.
    environment.lightArray.append(readLight("Light { castsShadows = false; bulbPower = Color3(2, 2, 2); "
                                            "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 60) }"));
    beginFrame();
    floor->render(device.get(), environment);
    device->popState();
    save("/tmp/universal-lambertian.png");
    const float expected = 0.8f / pi * 2.0f * 0.5f;
    EXPECT_NEAR(red(32, 32), expected, 0.003f);
    EXPECT_NEAR(color->readTexel(10, 50, device.get()).g, expected * 0.5f, 0.003f) << "uniform across the quad";

    // A light whose effect cannot reach the quad is dropped for it: the quad stays black.
    LocalLightingEnvironment faraway;
    faraway.lightArray.append(readLight("Light { type = \"OMNI\"; castsShadows = false; "
                                        "frame = CFrame::fromXYZYPRDegrees(0, 0, 500) }"));
    beginFrame();
    floor->render(device.get(), faraway);
    device->popState();
    EXPECT_EQ(red(32, 32), 0.0f);
}

TEST_F(UniversalSurfaceDrawGLTest, spotConesAndPointLightsShadeWhereTheirLightReaches) {
    const Quad quad(10);
    const auto floor = quad.surface("floor", CoordinateFrame(Vector3(0, 0, -5)),
                                    UniversalMaterial::createDiffuse(Color3(0.8f, 0.8f, 0.8f)));
    // Lights at the camera looking down -z at the floor 5 units away; with the 90 degree view 64
    // pixels wide, a pixel is 5/32 units there. Pixel (42, 42) lies 23.8 degrees off the axis on the
    // diagonal, inside a square cone of half angle 20 but outside a round one; pixel (50, 32) is 29
    // degrees off the axis, outside both.
    const String common = "castsShadows = false; bulbPower = Color3(50, 50, 50); attenuation = [0, 0, 1]";
    struct Case {
        const char* name;
        String light;
        bool diagonalLit;
        bool sideLit;
    };
    const Case cases[] = {
        {"round-spot", "Light { type = \"SPOT\"; spotHalfAngleDegrees = 20; " + common + " }", false, false},
        {"square-spot", "Light { type = \"SPOT\"; spotHalfAngleDegrees = 20; spotSquare = true; " + common + " }",
         true, false},
        {"omni", "Light { type = \"OMNI\"; " + common + " }", true, true},
    };
    // Biradiance 50 / d^2 arriving at cos(theta) = 5 / d, with d the distance from the light.
    const auto expected = [](float x, float y) {
        const float d2 = x * x + y * y + 25.0f;
        return 0.8f / pi * 50.0f / d2 * 5.0f / std::sqrt(d2);
    };
    const float unit = 5.0f / 32.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalLightingEnvironment environment;
        environment.lightArray.append(readLight(c.light));
        beginFrame();
        floor->render(device.get(), environment);
        device->popState();
        EXPECT_NEAR(red(32, 32), expected(0.5f * unit, 0.5f * unit), 0.002f);
        const float diagonal = expected(10.5f * unit, 10.5f * unit);
        EXPECT_NEAR(red(42, 42), c.diagonalLit ? diagonal : 0.0f, 0.002f);
        const float side = expected(18.5f * unit, 0.5f * unit);
        EXPECT_NEAR(red(50, 32), c.sideLit ? side : 0.0f, 0.002f);
        save((std::string("/tmp/universal-") + c.name + ".png").c_str());
    }
}

TEST_F(UniversalSurfaceDrawGLTest, anOccluderCastsItsShadowThroughTheShadowMap) {
    const Quad floorQuad(10);
    const Quad occluderQuad(1);
    const auto material = UniversalMaterial::createDiffuse(Color3(0.8f, 0.8f, 0.8f));
    const auto floor = floorQuad.surface("floor", CoordinateFrame(Vector3(0, 0, -5)), material);
    // Lit from 45 degrees to the right, the occluder's shadow falls 2 units to the left: on the centre.
    const auto occluder = occluderQuad.surface("occluder", CoordinateFrame(Vector3(2, 0, -3)), material);
    const auto light = readLight("Light { bulbPower = Color3(2, 2, 2); shadowMapSize = Vector2int16(512, 512); "
                                 "shadowMapBias = 0.1; frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 45) }");
    const Array<std::shared_ptr<Surface>> casters = {floor, occluder};

    AABox bounds;
    bool anyInfinite = false;
    Surface::getBoxBounds(casters, bounds, false, anyInfinite, true);
    CoordinateFrame lightFrame;
    Matrix4 lightProjection;
    const auto map = light->shadowMap();
    ShadowMap::computeMatrices(light, bounds, lightFrame, map->projection(), lightProjection, 12, 12);
    map->updateDepth(device.get(), lightFrame, lightProjection, casters);

    LocalLightingEnvironment environment;
    environment.lightArray.append(light);
    beginFrame();
    floor->render(device.get(), environment);
    device->popState();
    save("/tmp/universal-shadow.png");
    const float lit = 0.8f / pi * 2.0f * std::cos(pi / 4);
    EXPECT_NEAR(red(12, 32), lit, 0.01f) << "lit floor to the left of the shadow";
    EXPECT_LT(red(32, 32), lit * 0.1f) << "the occluder's shadow";
}

TEST_F(UniversalSurfaceDrawGLTest, theGBufferHoldsTheFaceNormalAndScreenMotion) {
    GBuffer::Specification specification;
    specification.format[GBuffer::WS_FACE_NORMAL] = ImageFormat::RGBA8();
    specification.format[GBuffer::SS_POSITION_CHANGE] = ImageFormat::RG16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = stillAndMovingQuads(specification);

    const auto normal = gbuffer->texture(GBuffer::WS_FACE_NORMAL);
    const Color4 stored = normal->readTexel(12, 32, device.get());
    EXPECT_NEAR(stored.r * 2 - 1, 0.0f, 0.01f);
    EXPECT_NEAR(stored.b * 2 - 1, 1.0f, 0.01f);

    const auto motion = gbuffer->texture(GBuffer::SS_POSITION_CHANGE);
    const auto decode = [&](int x, int y) {
        const Color4 s = motion->readTexel(x, y, device.get());
        return Vector2(s.r * 64 - 32, s.g * 64 - 32);
    };
    EXPECT_NEAR(decode(12, 32).x, 0.0f, 0.05f);
    // At depth 5 with a 90-degree view 64 pixels wide, 1 unit is 32 / 5 = 6.4 pixels.
    EXPECT_NEAR(decode(51, 32).x, 6.4f, 0.1f);
    EXPECT_NEAR(decode(51, 32).y, 0.0f, 0.1f);
}

TEST_F(UniversalSurfaceDrawGLTest, theGBufferStoresEveryFieldThroughItsOwnEncoding) {
    // Encodings with offsets, so that each field must be written with its own scale and bias.
    const struct {
        GBuffer::Field field;
        GBuffer::Encoding encoding;
        Vector3 still;
        Vector3 moving;
    } fields[] = {
        {GBuffer::WS_NORMAL, GBuffer::Encoding(2, -1), Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {GBuffer::CS_NORMAL, GBuffer::Encoding(4, -2), Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {GBuffer::CS_FACE_NORMAL, GBuffer::Encoding(2, -1), Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {GBuffer::GLOSSY, GBuffer::Encoding(2, -0.5f), Vector3(0, 0, 0), Vector3(0, 0, 0)},
        {GBuffer::CS_POSITION_CHANGE, GBuffer::Encoding(4, -1), Vector3(0, 0, 0), Vector3(1, 0, 0)},
    };
    GBuffer::Specification specification;
    for (const auto& f : fields) {
        specification.format[f.field] = ImageFormat::RGBA32F();
        specification.encoding[f.field] = f.encoding;
    }
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = stillAndMovingQuads(specification);

    for (const auto& f : fields) {
        SCOPED_TRACE(testing::Message() << "field " << int(f.field));
        const Vector3 still = TarrowTest::decodedTexel(*gbuffer, f.field, 12, 32, device.get());
        const Vector3 moving = TarrowTest::decodedTexel(*gbuffer, f.field, 51, 32, device.get());
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(still[axis], f.still[axis], 0.01f) << "still, axis " << axis;
            EXPECT_NEAR(moving[axis], f.moving[axis], 0.01f) << "moving, axis " << axis;
        }
    }
}

TEST_F(UniversalSurfaceDrawGLTest, aPeelingPassKeepsOnlyTheLayerBehindThePreviousDepth) {
    // A near quad at z = -5 in front of a far one at z = -8 that reaches farther to the right.
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const Quad nearQuad(2);
    const Quad farQuad(6);
    Array<std::shared_ptr<Surface>> surfaces = {nearQuad.surface("near", CoordinateFrame(Vector3(-2, 0, -5)), material),
                                                farQuad.surface("far", CoordinateFrame(Vector3(0, 0, -8)), material)};
    const auto depthOfPass = [&](const std::shared_ptr<Texture>& previous, float separation) {
        const auto target = Texture::createEmpty("peel", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                                 Texture::Settings::buffer());
        const auto framebuffer = Framebuffer::create("peel framebuffer");
        framebuffer->set(GL_DEPTH_ATTACHMENT, target);
        device->pushState(framebuffer);
        device->setDepthClearValue(1.0f);
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderDepthOnly(device.get(), surfaces, GL_BACK, false, previous, separation);
        device->popState();
        return target;
    };
    const auto first = depthOfPass(nullptr, 0.0f);
    const auto second = depthOfPass(first, 0.5f);
    const Vector3 clipInfo = Projection().depthClipInfo();
    const auto cameraZ = [&](const std::shared_ptr<Texture>& texture, int x, int y) {
        const float d = texture->readTexel(x, y, device.get()).r;
        return d >= 1.0f ? -std::numeric_limits<float>::infinity() : clipInfo.x / (clipInfo.y * d + clipInfo.z);
    };
    // Where the near quad covers the far one, the far one is the second layer.
    EXPECT_NEAR(cameraZ(first, 20, 32), -5.0f, 0.05f);
    EXPECT_NEAR(cameraZ(second, 20, 32), -8.0f, 0.05f);
    // Where the far quad is the first layer, nothing lies behind it.
    EXPECT_NEAR(cameraZ(first, 44, 32), -8.0f, 0.05f);
    EXPECT_TRUE(std::isinf(cameraZ(second, 44, 32)));

    // A separation wider than the gap between the quads leaves nothing to peel.
    const auto tooFar = depthOfPass(first, 4.0f);
    EXPECT_TRUE(std::isinf(cameraZ(tooFar, 20, 32)));
}

} // namespace
} // namespace Tarrow
