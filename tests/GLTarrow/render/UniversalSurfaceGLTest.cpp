// Universal surfaces: geometry records and their shader streams, material queries, gathering world
// triangles, uploading separate arrays, and the passes drawn and read back: a Lambertian quad under
// a directional light, a shadow cast through the shadow map, the G-buffer's face normal and motion,
// and a textured floor seen edge-on, drawn in bounded time.
#include <GLTarrow/render/UniversalSurface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/BumpMap.h>
#include <GLTarrow/render/MapComponent.h>
#include <GLTarrow/gpu/ScaledTexture.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Projection.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "SpySurface.h"
#include "gbufferTesting.h"

#include <ArgsInspection.h>
#include <LightReading.h>
#include <TestFrames.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

constexpr float pi = 3.1415927f;

/** A square of side 2 * half facing +z, in the plane z = centre.z of its object space around centre. */
struct Quad {
    CPUVertexArray vertices;
    Array<int> indices = {0, 1, 2, 0, 2, 3};
    std::shared_ptr<UniversalSurface::GPUGeom> geometry;

    explicit Quad(float half, const Vector3& centre = Vector3()) {
        const Vector2 corners[] = {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)};
        for (const Vector2& c : corners) {
            CPUVertexArray::Vertex v;
            v.position = centre + Vector3(c.x * half, c.y * half, 0);
            v.normal = Vector3(0, 0, 1);
            v.tangent = Vector4(1, 0, 0, 1);
            v.texCoord0 = (c + Vector2(1, 1)) * 0.5f;
            vertices.vertex.append(v);
        }
        geometry = UniversalSurface::GPUGeom::create();
        vertices.copyToGPU(geometry->vertex, geometry->normal, geometry->packedTangent, geometry->texCoord0,
                           geometry->texCoord1);
        geometry->index = IndexStream(indices, VertexBuffer::create(sizeof(int) * 6));
        geometry->boxBounds = AABox(centre - Vector3(half, half, 0), centre + Vector3(half, half, 0));
        geometry->sphereBounds = Sphere(centre, half * std::sqrt(2.0f));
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

using TarrowTest::readLight;

using TarrowTest::macro;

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
        {
            // Indices without weights are no skin either.
            auto halfSkinned = UniversalSurface::GPUGeom::create(skinned);
            AttributeArray noWeights;
            CPUVertexArray indexed = quad.vertices;
            indexed.hasBones = true;
            for (int i = 0; i < 4; ++i) {
                indexed.boneIndices.append(CPUVertexArray::BoneIndices{0, 0, 0, 0});
                indexed.boneWeights.append(Vector4(1, 0, 0, 0));
            }
            indexed.copyToGPU(halfSkinned->vertex, halfSkinned->normal, halfSkinned->packedTangent,
                              halfSkinned->texCoord0, halfSkinned->texCoord1, halfSkinned->boneIndices, noWeights);
            ASSERT_GT(halfSkinned->boneIndices.size(), 0);
            EXPECT_FALSE(halfSkinned->hasBones());
            Args args;
            halfSkinned->setShaderArgs(args);
            EXPECT_EQ(macro(args, "USE_BONES"), "0");
        }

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
    // A cut-out map covers fully at its brightest texels: the least covered texel decides.
    const struct {
        const char* name;
        uint8_t alphas[6];
        bool partial;
    } maps[] = {{"cut-out map", {255, 255, 0, 255, 128, 255}, true},
                {"opaque map", {255, 255, 255, 255, 255, 255}, false}};
    for (const auto& m : maps) {
        std::vector<uint8_t> texels;
        for (const uint8_t alpha : m.alphas) {
            texels.insert(texels.end(), {200, 150, 100, alpha});
        }
        UniversalMaterial::Specification mapped;
        mapped.setLambertian(Texture::fromMemory(m.name, texels.data(), ImageFormat::RGBA8(), 3, 2, 1,
                                                 ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()),
                             Color4::one());
        const auto surface = quad.surface(m.name, CoordinateFrame(), UniversalMaterial::create(m.name, mapped));
        EXPECT_EQ(surface->hasPartialCoverage(), m.partial) << m.name;
    }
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

    // Mixed with other surfaces: each kind keeps its order, the universal ones after what was there.
    std::vector<TarrowTest::SurfaceCall> log;
    const auto first = TarrowTest::SpySurface::create(log, "first", Vector3());
    const auto second = TarrowTest::SpySurface::create(log, "second", Vector3());
    const auto third = TarrowTest::SpySurface::create(log, "third", Vector3());
    Array<std::shared_ptr<Surface>> mixed = {opaque, first, partial, second, third, transmissive};
    Array<std::shared_ptr<Surface>> gathered = {near};
    UniversalSurface::extractUniversal(mixed, gathered);
    ASSERT_EQ(mixed.size(), 3);
    EXPECT_EQ(mixed[0], first);
    EXPECT_EQ(mixed[1], second);
    EXPECT_EQ(mixed[2], third);
    ASSERT_EQ(gathered.size(), 4);
    EXPECT_EQ(gathered[0], near);
    EXPECT_EQ(gathered[1], opaque);
    EXPECT_EQ(gathered[2], partial);
    EXPECT_EQ(gathered[3], transmissive);
}

TEST(UniversalSurfaceGLTest, worldTrianglesShareVerticesPerArrayAndFrame) {
    Quad quad(1);
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const CoordinateFrame moved(Vector3(10, 0, 0));
    const auto a = quad.surface("a", CoordinateFrame(), material);
    const auto b = quad.surface("b", CoordinateFrame(), material);
    const auto c = quad.surface("c", moved, material);
    // Where c is, turned a quarter about z: a frame of its own although its position is c's.
    const auto d = quad.surface("d", CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitZ(), pi / 2), moved.translation),
                                material);
    CPUVertexArray gathered;
    Array<SurfaceTriangle> triangles;
    a->getTrisHomogenous({a, b, c, d}, gathered, triangles, false);
    EXPECT_EQ(gathered.size(), 12) << "a and b share one block; c's frame and d's need their own";
    ASSERT_EQ(triangles.size(), 8);
    EXPECT_EQ(triangles[6].index[0], 8u);
    EXPECT_LT((gathered.vertex[8].position - Vector3(11, -1, 0)).length(), 1e-5f);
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

TEST(UniversalSurfaceGLTest, movingSurfacesShareVerticesByTheirCurrentFrameAndKeepTheirPreviousPositions) {
    const Quad quad(1, Vector3(3, 0, 1));
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const CoordinateFrame now(Matrix3::fromAxisAngle(Vector3::unitY(), 0.5f), Vector3(10, 2, -4));
    const CoordinateFrame before(Matrix3::fromAxisAngle(Vector3::unitY(), 0.25f), Vector3(9, 2, -4));
    const CoordinateFrame elsewhere(Vector3(-5, 0, 0));
    const CoordinateFrame turned(Matrix3::fromAxisAngle(Vector3::unitZ(), 1.0f), now.translation);
    // Where the surfaces are now and where they were: only the current frame decides sharing.
    const auto first = quad.surface("first", now, material, &before);
    const auto samePlaceOtherPast = quad.surface("same place, other past", now, material, &elsewhere);
    const auto otherPlaceSamePast = quad.surface("other place, same past", elsewhere, material, &before);
    const auto turnedInPlace = quad.surface("turned in place", turned, material, &before);
    CPUVertexArray gathered;
    Array<SurfaceTriangle> triangles;
    first->getTrisHomogenous({first, samePlaceOtherPast, otherPlaceSamePast, turnedInPlace}, gathered, triangles, true);
    ASSERT_EQ(gathered.size(), 12) << "three different current frames";
    ASSERT_EQ(gathered.prevPosition.size(), 12);
    ASSERT_EQ(triangles.size(), 8);
    EXPECT_EQ(triangles[2].index[0], triangles[0].index[0]) << "the same current frame shares a block";
    EXPECT_EQ(triangles[4].index[0], 4u);
    EXPECT_EQ(triangles[6].index[0], 8u) << "a turn alone is another frame";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Vector3& p = quad.vertices.vertex[i].position;
        EXPECT_LT((gathered.vertex[i].position - now.pointToWorldSpace(p)).length(), 1e-5f);
        EXPECT_LT((gathered.prevPosition[i] - before.pointToWorldSpace(p)).length(), 1e-5f);
        EXPECT_LT((gathered.vertex[4 + i].position - elsewhere.pointToWorldSpace(p)).length(), 1e-5f);
        EXPECT_LT((gathered.prevPosition[4 + i] - before.pointToWorldSpace(p)).length(), 1e-5f);
        EXPECT_LT((gathered.vertex[8 + i].position - turned.pointToWorldSpace(p)).length(), 1e-5f);
    }
}

TEST(UniversalSurfaceGLTest, aTurnThatOnlyReordersTheRowsOfAnotherIsStillAFrameOfItsOwn) {
    // Turned a further third of the way about (1, 1, 1), a rotation's rows come in another order:
    // a frame key that adds up its rows' hashes gives all three turns one hash, and only the
    // comparison of the keys can keep them apart.
    const Quad quad(1, Vector3(0.5f, -0.25f, 2));
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const Matrix3 cycle(0, 1, 0, 0, 0, 1, 1, 0, 0);
    const Vector3 place(6, -3, 11);
    const struct {
        const char* name;
        Matrix3 rotation;
    } cases[] = {{"unturned", Matrix3::identity()},
                 {"turned about y", Matrix3::fromAxisAngle(Vector3::unitY(), 0.5f)},
                 {"turned about a slanted axis", Matrix3::fromAxisAngle(Vector3(1, 2, -1).direction(), 2.0f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoordinateFrame frames[] = {CoordinateFrame(c.rotation, place), CoordinateFrame(cycle * c.rotation, place),
                                          CoordinateFrame(cycle * cycle * c.rotation, place)};
        const auto first = quad.surface("first", frames[0], material);
        const auto second = quad.surface("second", frames[1], material);
        const auto third = quad.surface("third", frames[2], material);
        CPUVertexArray gathered;
        Array<SurfaceTriangle> triangles;
        first->getTrisHomogenous({first, second, third}, gathered, triangles, false);
        ASSERT_EQ(triangles.size(), 6);
        for (int t = 0; t < triangles.size(); ++t) {
            const CoordinateFrame& frame = frames[t / 2];
            for (int corner = 0; corner < 3; ++corner) {
                const Vector3 expected = frame.pointToWorldSpace(quad.vertices.vertex[quad.indices[(t % 2) * 3 + corner]].position);
                const Vector3 got = gathered.vertex[int(triangles[t].index[corner])].position;
                EXPECT_LT((got - expected).length(), 1e-4f) << "triangle " << t << ", corner " << corner;
            }
        }
    }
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
    {
        // Each stream present or not: an absent one takes no bytes in the record and is an empty
        // stream, not a view of nothing per vertex; the others follow in their order.
        const Array<Vector2> noTexCoords;
        const Array<Vector3> noNormals;
        const Array<Vector4> tangents = {Vector4(1, 0, 0, -1), Vector4(1, 0, 0, -1), Vector4(1, 0, 0, -1)};
        struct Case {
            bool normals, tangents, texCoords;
            size_t stride, tangentOffset, texCoordOffset;
        };
        for (const Case& k : {Case{true, false, false, 24, 0, 0}, Case{false, false, true, 20, 0, 12},
                              Case{true, true, true, 48, 24, 40}, Case{false, true, true, 36, 12, 28}}) {
            SCOPED_TRACE(testing::Message() << "normals " << k.normals << ", tangents " << k.tangents
                                            << ", texture coordinates " << k.texCoords);
            MeshAlg::Geometry partial;
            partial.vertexArray = geometry.vertexArray;
            partial.normalArray = k.normals ? geometry.normalArray : noNormals;
            UniversalSurface::CPUGeom some = cpu;
            some.geometry = &partial;
            some.packedTangent = k.tangents ? &tangents : &noTangents;
            some.texCoord0 = k.texCoords ? &texCoords : &noTexCoords;
            AttributeArray v, n, t, c, c1;
            some.copyVertexDataToGPU(v, n, t, c, c1, VertexBuffer::USAGE_STREAM);
            EXPECT_EQ(v.stride(), k.stride);
            EXPECT_EQ(n.size(), k.normals ? 3 : 0);
            EXPECT_EQ(t.size(), k.tangents ? 3 : 0);
            EXPECT_EQ(c.size(), k.texCoords ? 3 : 0);
            if (k.normals) {
                EXPECT_EQ(n.offset(), v.offset() + 12);
            }
            if (k.tangents) {
                EXPECT_EQ(t.offset(), v.offset() + k.tangentOffset);
            }
            if (k.texCoords) {
                EXPECT_EQ(c.offset(), v.offset() + k.texCoordOffset);
                // The last vertex's coordinates sit where the view says.
                Vector2 last;
                glBindBuffer(GL_ARRAY_BUFFER, c.area()->openGLName());
                glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(c.offset() + 2 * k.stride), sizeof(Vector2), &last);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                EXPECT_EQ(last, Vector2(2, 1));
            }
        }
    }
    {
        // With tangents between the normals and the coordinates, the same counts are rewritten in
        // place as well: each view is found where the first upload put it.
        const Array<Vector4> tangents = {Vector4(1, 0, 0, -1), Vector4(1, 0, 0, -1), Vector4(1, 0, 0, -1)};
        MeshAlg::Geometry moving = geometry;
        UniversalSurface::CPUGeom full = cpu;
        full.geometry = &moving;
        full.packedTangent = &tangents;
        AttributeArray v, n, t, c, c1;
        full.copyVertexDataToGPU(v, n, t, c, c1, VertexBuffer::USAGE_STREAM);
        ASSERT_EQ(v.stride(), 48u);
        const auto area = v.area();
        moving.vertexArray[1] = Vector3(4, 4, 4);
        full.copyVertexDataToGPU(v, n, t, c, c1, VertexBuffer::USAGE_STREAM);
        EXPECT_EQ(v.area(), area) << "rewritten in place";
        Vector3 second;
        glBindBuffer(GL_ARRAY_BUFFER, area->openGLName());
        glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(v.offset() + 48), sizeof(Vector3), &second);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(second, Vector3(4, 4, 4));
    }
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
    std::shared_ptr<GBuffer> stillAndMovingQuads(const GBuffer::Specification& specification, int width = 64,
                                                 int height = 64) {
        const Quad quad(2);
        const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
        const CoordinateFrame still(Vector3(-4, 0, -5));
        const CoordinateFrame movingPrevious(Vector3(2, 0, -5));
        Array<std::shared_ptr<Surface>> surfaces = {quad.surface("still", still, material),
                                                    quad.surface("moving", CoordinateFrame(Vector3(3, 0, -5)), material,
                                                                 &movingPrevious)};
        return drawnGBuffer(specification, surfaces, false, width, height);
    }

    /** A G-buffer of that specification (64 x 64 unless given) holding the surfaces, seen from the origin. */
    std::shared_ptr<GBuffer> drawnGBuffer(const GBuffer::Specification& specification,
                                          Array<std::shared_ptr<Surface>> surfaces,
                                          bool renderTransmissiveSurfaces = false, int width = 64, int height = 64) {
        const auto gbuffer = GBuffer::create(specification);
        gbuffer->resize(width, height);
        const auto camera = Camera::create("camera");
        gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame(), renderTransmissiveSurfaces);
        return gbuffer;
    }

    void save(const std::string& frameName) {
        const auto picture = Image::create(64, 64, ImageFormat::RGB8());
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color4 c = color->readTexel(x, y, device.get());
                picture->set(Vector2int32(x, y), Color4(c.r, c.g, c.b, 1)); // rows already run downwards
            }
        }
        TarrowTest::saveTestFrame(*picture, frameName);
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
    save("universal-lambertian");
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

TEST_F(UniversalSurfaceDrawGLTest, aTwoSidedSurfaceDrawsItsFrontFacesFirstAndItsBackFacesOverThem) {
    // A two-sided quad folded onto itself (its triangles once in each winding) under a depth test that
    // passes everything: the back faces, shaded from behind and so unlit by the light in front, are
    // drawn last and show. The same quad in one winding shows its lit front.
    Quad folded(2);
    folded.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    folded.geometry->index = IndexStream(folded.indices, VertexBuffer::create(sizeof(int) * 12));
    folded.geometry->twoSided = true;
    Quad plain(2);
    plain.geometry->twoSided = true;
    const auto material = UniversalMaterial::createDiffuse(Color3(0.8f, 0.4f, 0.2f));
    LocalLightingEnvironment environment;
    environment.lightArray.append(readLight("Light { castsShadows = false; bulbPower = Color3(2, 2, 2); "
                                            "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 60) }"));
    const float lit = 0.8f / pi * 2.0f * 0.5f;
    const struct {
        const char* name;
        const Quad& quad;
        float red;
    } cases[] = {{"folded", folded, 0.0f}, {"one winding", plain, lit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = c.quad.surface(c.name, CoordinateFrame(Vector3(1, -1, -5)), material);
        beginFrame();
        device->setColorClearValue(Color4(0, 0, 1, 0));
        device->clear();
        device->setDepthTest(GL_ALWAYS);
        device->setCullFace(GL_BACK);
        surface->renderHomogeneous(device.get(), {surface}, environment);
        device->popState();
        save("universal-folded-two-sided");
        // Drawn over the blue clear, with the colour of the side drawn last.
        const Color4 c36 = color->readTexel(36, 36, device.get());
        EXPECT_NEAR(c36.r, c.red, 0.003f);
        EXPECT_LT(c36.b, 0.5f) << "the quad was drawn";
        EXPECT_EQ(color->readTexel(10, 36, device.get()).b, 1.0f) << "beside the quad";
    }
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
        save(std::string("universal-") + c.name);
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
    save("universal-shadow");
    const float lit = 0.8f / pi * 2.0f * std::cos(pi / 4);
    EXPECT_NEAR(red(12, 32), lit, 0.01f) << "lit floor to the left of the shadow";
    EXPECT_LT(red(32, 32), lit * 0.1f) << "the occluder's shadow";

    // A map 6 units across covers only the middle of the floor: what lies outside it is lit.
    ShadowMap::computeMatrices(light, bounds, lightFrame, map->projection(), lightProjection, 3, 3);
    map->updateDepth(device.get(), lightFrame, lightProjection, casters);
    beginFrame();
    floor->render(device.get(), environment);
    device->popState();
    save("universal-shadow-narrow");
    EXPECT_LT(red(32, 32), lit * 0.1f) << "the shadow inside the map";
    for (const int x : {1, 62}) {
        EXPECT_NEAR(red(x, 32), lit, 0.01f) << "outside the map at " << x;
    }
}

TEST_F(UniversalSurfaceDrawGLTest, theGBufferHoldsTheFaceNormalAndScreenMotion) {
    GBuffer::Specification specification;
    specification.format[GBuffer::WS_FACE_NORMAL] = ImageFormat::RGBA8();
    specification.format[GBuffer::SS_POSITION_CHANGE] = ImageFormat::RG16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    // Wider than high: the pixel matrix takes each row from its own side.
    const auto gbuffer = stillAndMovingQuads(specification, 96, 64);

    const auto normal = gbuffer->texture(GBuffer::WS_FACE_NORMAL);
    const Color4 stored = normal->readTexel(12, 32, device.get());
    EXPECT_NEAR(stored.r * 2 - 1, 0.0f, 0.01f);
    EXPECT_NEAR(stored.b * 2 - 1, 1.0f, 0.01f);

    const auto motion = gbuffer->texture(GBuffer::SS_POSITION_CHANGE);
    const auto decode = [&](int x, int y) {
        const Color4 s = motion->readTexel(x, y, device.get());
        return Vector2(s.r * 64 - 32, s.g * 64 - 32);
    };
    // The still quad stands still in every corner of it.
    for (const Vector2int32 p : {Vector2int32(12, 32), Vector2int32(3, 16), Vector2int32(25, 48)}) {
        EXPECT_NEAR(decode(p.x, p.y).x, 0.0f, 0.05f) << p.x << ", " << p.y;
        EXPECT_NEAR(decode(p.x, p.y).y, 0.0f, 0.05f) << p.x << ", " << p.y;
    }
    // At depth 5 with a 90-degree view 96 pixels wide, 1 unit is 48 / 5 = 9.6 pixels.
    for (const Vector2int32 p : {Vector2int32(75, 32), Vector2int32(70, 18), Vector2int32(88, 45)}) {
        EXPECT_NEAR(decode(p.x, p.y).x, 9.6f, 0.1f) << p.x << ", " << p.y;
        EXPECT_NEAR(decode(p.x, p.y).y, 0.0f, 0.1f) << p.x << ", " << p.y;
    }
}

TEST_F(UniversalSurfaceDrawGLTest, theGBufferStoresEveryFieldThroughItsOwnEncoding) {
    // Encodings with offsets, so that each field must be written with its own scale and bias.
    const struct {
        GBuffer::Field field;
        GBuffer::Encoding encoding;
        Vector3 still;
        Vector3 moving;
    } fields[] = {
        // A bias of -1 would make the write scale and bias equal; these keep them apart.
        {GBuffer::WS_NORMAL, GBuffer::Encoding(2, -0.75f), Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {GBuffer::CS_NORMAL, GBuffer::Encoding(4, -2), Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {GBuffer::CS_FACE_NORMAL, GBuffer::Encoding(4, -2.5f), Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {GBuffer::TS_NORMAL, GBuffer::Encoding(2, -1.5f), Vector3(0, 0, 1), Vector3(0, 0, 1)},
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

/** Depth of one pass into a width x height target, as camera-space z (-infinity where nothing was drawn). */
class DepthLayer {
public:
    DepthLayer(RenderDevice* device, const Array<std::shared_ptr<Surface>>& surfaces, int width, int height,
               const std::shared_ptr<Texture>& previous, float separation)
        : m_device(device) {
        texture = Texture::createEmpty("peel", width, height, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                       Texture::Settings::buffer());
        const auto framebuffer = Framebuffer::create("peel framebuffer");
        framebuffer->set(GL_DEPTH_ATTACHMENT, texture);
        device->pushState(framebuffer);
        device->setDepthClearValue(1.0f);
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderDepthOnly(device, surfaces, GL_BACK, false, previous, separation);
        device->popState();
    }

    float cameraZ(int x, int y) const {
        const Vector3 clipInfo = Projection().depthClipInfo();
        const float d = texture->readTexel(x, y, m_device).r;
        return d >= 1.0f ? -std::numeric_limits<float>::infinity() : clipInfo.x / (clipInfo.y * d + clipInfo.z);
    }

    std::shared_ptr<Texture> texture;

private:
    RenderDevice* m_device;
};

TEST_F(UniversalSurfaceDrawGLTest, aTwoSidedSurfaceLeavesTheCullFaceForTheOneSidedSurfacesAfterIt) {
    // Two-sided quads drawn around a one-sided quad that faces away: the depth pass still culls it.
    // 90 degrees across 96 pixels puts x = 48 + 48 X / -z and y = 32 - 48 Y / -z.
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    Quad above(1);
    Quad right(1);
    above.geometry->twoSided = true;
    right.geometry->twoSided = true;
    const Quad turned(1);
    const CoordinateFrame away(Matrix3::fromAxisAngle(Vector3::unitY(), pi), Vector3(-3, 0, -5));
    Array<std::shared_ptr<Surface>> surfaces = {above.surface("above", CoordinateFrame(Vector3(0, 3, -5)), material),
                                                turned.surface("turned away", away, material),
                                                right.surface("right", CoordinateFrame(Vector3(3, 0, -5)), material)};
    const DepthLayer layer(device.get(), surfaces, 96, 64, nullptr, 0.0f);
    EXPECT_NEAR(layer.cameraZ(48, 6), -5.0f, 0.05f) << "two-sided, above";
    EXPECT_NEAR(layer.cameraZ(77, 32), -5.0f, 0.05f) << "two-sided, right";
    EXPECT_TRUE(std::isinf(layer.cameraZ(19, 32))) << "one-sided, facing away";
}

TEST_F(UniversalSurfaceDrawGLTest, aPeelingPassKeepsOnlyTheLayerBehindThePreviousDepth) {
    // A near quad at z = -5 in front of a far one at z = -8 that reaches farther to the right. The first
    // layer is drawn at half the resolution of the second, on a target wider than high: 90 degrees
    // across 96 pixels puts x = 48 + 48 X / -z and y = 32 - 48 Y / -z.
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const Quad nearQuad(2);
    const Quad farQuad(6);
    Array<std::shared_ptr<Surface>> surfaces = {nearQuad.surface("near", CoordinateFrame(Vector3(-2, 0, -5)), material),
                                                farQuad.surface("far", CoordinateFrame(Vector3(0, 0, -8)), material)};
    const DepthLayer first(device.get(), surfaces, 48, 32, nullptr, 0.0f);
    const DepthLayer second(device.get(), surfaces, 96, 64, first.texture, 0.5f);
    // Where the near quad covers the far one, the far one is the second layer.
    for (const Vector2int32 p : {Vector2int32(20, 32), Vector2int32(40, 16), Vector2int32(14, 48)}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_NEAR(first.cameraZ(p.x / 2, p.y / 2), -5.0f, 0.05f);
        EXPECT_NEAR(second.cameraZ(p.x, p.y), -8.0f, 0.05f);
    }
    // Where the far quad is the first layer, nothing lies behind it.
    for (const Vector2int32 p : {Vector2int32(66, 32), Vector2int32(80, 10), Vector2int32(60, 56)}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_NEAR(first.cameraZ(p.x / 2, p.y / 2), -8.0f, 0.05f);
        EXPECT_TRUE(std::isinf(second.cameraZ(p.x, p.y)));
    }

    // A separation wider than the gap between the quads leaves nothing to peel.
    const DepthLayer tooFar(device.get(), surfaces, 96, 64, first.texture, 4.0f);
    EXPECT_TRUE(std::isinf(tooFar.cameraZ(20, 32)));
}

TEST_F(UniversalSurfaceDrawGLTest, theGBufferTakesGlassOnlyWhenAskedAndTwoSidedSurfacesFromEitherSide) {
    UniversalMaterial::Specification glass;
    glass.setLambertian(Color4(0.25f, 0.5f, 0.75f, 1));
    glass.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
    const Quad quad(2);
    Quad twoSidedQuad(2);
    twoSidedQuad.geometry->twoSided = true;
    // Glass on the left; on the right two quads turned away from the camera, the upper one two-sided.
    const CoordinateFrame away = CoordinateFrame::fromXYZYPRDegrees(3, 2.5f, -5, 180);
    const CoordinateFrame awayBelow = CoordinateFrame::fromXYZYPRDegrees(3, -2.5f, -5, 180);
    const auto diffuse = UniversalMaterial::createDiffuse(Color3(0.5f));
    const Array<std::shared_ptr<Surface>> surfaces = {
        quad.surface("glass", CoordinateFrame(Vector3(-3, 0, -5)), UniversalMaterial::create("glass", glass)),
        twoSidedQuad.surface("two-sided, turned away", away, diffuse),
        quad.surface("one-sided, turned away", awayBelow, diffuse)};
    GBuffer::Specification specification;
    specification.format[GBuffer::WS_NORMAL] = ImageFormat::RGBA32F();
    specification.encoding[GBuffer::WS_NORMAL] = GBuffer::Encoding(1, 0);
    specification.format[GBuffer::LAMBERTIAN] = ImageFormat::RGBA32F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    for (const bool transmissive : {false, true}) {
        SCOPED_TRACE(transmissive);
        const auto gbuffer = drawnGBuffer(specification, surfaces, transmissive);
        const auto depthAt = [&](int x, int y) {
            return gbuffer->texture(GBuffer::DEPTH)->readTexel(x, y, device.get()).r;
        };
        EXPECT_EQ(depthAt(13, 32) < 1.0f, transmissive) << "the glass";
        if (transmissive) {
            const Vector3 lambertian =
                TarrowTest::decodedTexel(*gbuffer, GBuffer::LAMBERTIAN, 13, 32, device.get());
            EXPECT_NEAR(lambertian.x, 0.25f, 0.01f);
            EXPECT_NEAR(lambertian.z, 0.75f, 0.01f);
        }
        // The two-sided quad shows its back, whose normal faces the camera.
        EXPECT_LT(depthAt(51, 16), 1.0f);
        const Vector3 normal = TarrowTest::decodedTexel(*gbuffer, GBuffer::WS_NORMAL, 51, 16, device.get());
        EXPECT_NEAR(normal.z, 1.0f, 0.01f);
        EXPECT_EQ(depthAt(51, 48), 1.0f) << "a one-sided quad seen from behind";
    }
}

TEST_F(UniversalSurfaceDrawGLTest, lightsAreCulledAgainstTheSurfacesSphereWhereItIsNow) {
    // The quad's geometry lies around (6, 0, 0) of its object space; its frame puts it 5 ahead of the
    // camera now, and it was 20 to the right a frame ago. Each point light reaches 4.1 units
    // (biradiance 2 / d^2 falls below 2 / 17 there).
    const Quad offCentre(2, Vector3(6, 0, 0));
    const CoordinateFrame now(Vector3(-6, 0, -5));
    const CoordinateFrame before(Vector3(14, 0, -5));
    const auto surface = offCentre.surface("away from the origin", now,
                                           UniversalMaterial::createDiffuse(Color3(0.8f, 0.8f, 0.8f)), &before);
    const struct {
        const char* name;
        Vector3 position;
        bool reaches;
    } cases[] = {
        {"in front of the quad", Vector3(0, 0, -4), true},
        {"at its object-space place", Vector3(6, 0, 1), false},
        {"at its frame's origin", Vector3(-10, 0, -3), false},
        {"where it was a frame ago", Vector3(17, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalLightingEnvironment environment;
        environment.lightArray.append(readLight("Light { type = \"OMNI\"; castsShadows = false; bulbPower = "
                                                "Color3(2, 2, 2); attenuation = [0, 0, 1] }"));
        environment.lightArray[0]->setFrame(CoordinateFrame(c.position));
        beginFrame();
        surface->render(device.get(), environment);
        device->popState();
        EXPECT_EQ(environment.lightArray.size(), 1) << "the caller's environment keeps its lights";
        float sum = 0;
        for (const int x : {24, 32, 40}) {
            sum += red(x, 32);
        }
        if (c.reaches) {
            EXPECT_GT(sum, 0.1f);
        } else {
            EXPECT_EQ(sum, 0.0f) << "a light that cannot reach the quad is not sent for it";
        }
    }
}

// ---- Shading terms, read back against the formulas ------------------------------------------------

const std::shared_ptr<Texture> noTexture;

/** A float RGBA texture whose texel (x, y) is texel(x, y); bilinear and clamped. */
template <class Texel>
std::shared_ptr<Texture> floatTexture(int width, int height, Texel texel,
                                      const Texture::Settings& settings = Texture::Settings::video()) {
    std::vector<Color4> texels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texels.push_back(texel(x, y));
        }
    }
    return Texture::fromMemory("texels", texels.data(), ImageFormat::RGBA32F(), width, height, 1,
                               ImageFormat::RGBA32F(), Texture::DIM_2D, settings);
}

/** 64 x 64 texels holding their own texture coordinates in red and green: reads show where they were taken. */
std::shared_ptr<Texture> coordinateRamp() {
    return floatTexture(64, 64, [](int x, int y) { return Color4((x + 0.5f) / 64, (y + 0.5f) / 64, 0.25f, 1); });
}

std::shared_ptr<Light> directionalLight(const Vector3& toLight, float biradiance) {
    const auto light = readLight("Light { castsShadows = false }");
    CoordinateFrame frame;
    frame.lookAt(-toLight.direction(), std::abs(toLight.direction().y) > 0.9f ? Vector3::unitX() : Vector3::unitY());
    light->setFrame(frame);
    light->setBulbPower(Color3(biradiance, biradiance, biradiance));
    return light;
}

/** A material made directly from its terms: the way maps given as textures reach the shaders. */
std::shared_ptr<UniversalMaterial> materialOf(const UniversalMaterial::Component4& lambertian,
                                              const UniversalMaterial::Component4& glossy = {},
                                              const std::shared_ptr<BumpMap>& bump = nullptr,
                                              const Array<UniversalMaterial::Component3>& lightMaps = {},
                                              const UniversalMaterial::Component3& emissive = {}) {
    const auto bsdf = UniversalBSDF::create(lambertian, glossy, UniversalMaterial::Component3(), 1, Color3(), 1,
                                            Color3());
    return UniversalMaterial::create(bsdf, emissive, bump, lightMaps, nullptr, Color4::inf(), "");
}

std::shared_ptr<BumpMap> normalMapOf(const Vector3& tangentSpaceNormal, float height, int parallaxSteps,
                                     float scale, float bias) {
    const Vector3 stored = tangentSpaceNormal * 0.5f + Vector3(0.5f, 0.5f, 0.5f);
    BumpMap::Settings settings;
    settings.iterations = parallaxSteps;
    settings.scale = scale;
    settings.bias = bias;
    const auto texture = floatTexture(1, 1, [&](int, int) { return Color4(stored.x, stored.y, stored.z, height); });
    return BumpMap::create(MapComponent<Image4>::create(nullptr, texture), settings);
}

/**
 Camera-space point on the plane z = -depth seen through the centre of texel (x, y) of a 64 x 64
 target; texel rows run downwards in the picture.
*/
Vector3 seenAt(int x, int y, float depth) {
    return Vector3(((x + 0.5f) / 32 - 1) * depth, (1 - (y + 0.5f) / 32) * depth, -depth);
}

TEST_F(UniversalSurfaceDrawGLTest, theNormalMapTurnsTheNormalInTheTangentFrameOfEitherHandedness) {
    // Tangent-space normal (0.48, 0.36, 0.8); the tangent leans out of the plane and turns within it,
    // so that the frame must be made orthogonal: t = (0.8, 0.6, 0), b = n x t times the handedness.
    const Vector3 tangentSpace(0.48f, 0.36f, 0.8f);
    const auto material = materialOf(UniversalMaterial::Component4(Color4(0.8f, 0.8f, 0.8f, 1), noTexture), {},
                                      normalMapOf(tangentSpace, 1, 0, 0.05f, 0));
    const Vector3 toLight = Vector3(1, 2, 2) / 3;
    LocalLightingEnvironment environment;
    environment.lightArray.append(directionalLight(toLight, 2));
    for (const float handedness : {1.0f, -1.0f}) {
        SCOPED_TRACE(handedness);
        Quad quad(10);
        for (CPUVertexArray::Vertex& v : quad.vertices.vertex) {
            v.tangent = Vector4(0.8f, 0.6f, 0.5f, handedness);
        }
        quad.vertices.copyToGPU(quad.geometry->vertex, quad.geometry->normal, quad.geometry->packedTangent,
                                quad.geometry->texCoord0, quad.geometry->texCoord1);
        const auto surface = quad.surface("bumpy", CoordinateFrame(Vector3(0, 0, -5)), material);
        const Vector3 t(0.8f, 0.6f, 0), n(0, 0, 1);
        const Vector3 b = n.cross(t) * handedness;
        const Vector3 bumped = (t * tangentSpace.x + b * tangentSpace.y + n * tangentSpace.z).direction();

        beginFrame();
        surface->render(device.get(), environment);
        device->popState();
        save(handedness > 0 ? "universal-bump-right" : "universal-bump-left");
        const float expected = 0.8f / pi * 2 * bumped.dot(toLight);
        EXPECT_NEAR(red(20, 40), expected, 0.004f);
        EXPECT_NEAR(red(50, 10), expected, 0.004f);

        // The G-buffer stores the same turned normal.
        GBuffer::Specification specification;
        specification.format[GBuffer::WS_NORMAL] = ImageFormat::RGBA32F();
        specification.encoding[GBuffer::WS_NORMAL] = GBuffer::Encoding(1, 0);
        specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
        const auto gbuffer = drawnGBuffer(specification, {surface});
        const Vector3 stored = TarrowTest::decodedTexel(*gbuffer, GBuffer::WS_NORMAL, 20, 40, device.get());
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(stored[axis], bumped[axis], 0.01f) << "axis " << axis;
        }
    }
}

TEST_F(UniversalSurfaceDrawGLTest, parallaxMovesTheTextureAlongTheViewAndTheConstantTintsTheMap) {
    // A flat normal map of height 1 scaled by 0.2 and biased by -0.05: uv moves by 0.15 tsEye.xy / tsEye.z.
    // The lambertian map holds its own coordinates; lit head-on with biradiance pi the quad shows them.
    const float half = 6;
    const auto material = materialOf(UniversalMaterial::Component4(Color4(1, 0.5f, 1, 1), coordinateRamp()), {},
                                     normalMapOf(Vector3(0, 0, 1), 1, 1, 0.2f, -0.05f));
    const Quad quad(half);
    const auto surface = quad.surface("parallax", CoordinateFrame(Vector3(0, 0, -5)), material);
    LocalLightingEnvironment environment;
    environment.lightArray.append(directionalLight(Vector3(0, 0, 1), pi));
    beginFrame();
    surface->render(device.get(), environment);
    device->popState();
    save("universal-parallax");
    // The G-buffer's lambertian field is read where parallax puts it too.
    GBuffer::Specification specification;
    specification.format[GBuffer::LAMBERTIAN] = ImageFormat::RGBA32F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = drawnGBuffer(specification, {surface});
    for (const Vector2int32 pixel : {Vector2int32(20, 44), Vector2int32(46, 14), Vector2int32(32, 32)}) {
        SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
        const Vector3 p = seenAt(pixel.x, pixel.y, 5);
        const Vector3 toEye = (-p).direction();
        const Vector2 uv = Vector2(p.x, p.y) / (2 * half) + Vector2(0.5f, 0.5f);
        const Vector2 moved = uv + Vector2(toEye.x, toEye.y) * (0.15f / std::max(toEye.z, 0.2f));
        const Color4 c = color->readTexel(pixel.x, pixel.y, device.get());
        EXPECT_NEAR(c.r, moved.x, 0.004f);
        EXPECT_NEAR(c.g, moved.y * 0.5f, 0.004f);
        EXPECT_NEAR(c.b, 0.25f, 0.003f);
        const Vector3 stored = TarrowTest::decodedTexel(*gbuffer, GBuffer::LAMBERTIAN, pixel.x, pixel.y, device.get());
        EXPECT_NEAR(stored.x, moved.x, 0.004f);
        EXPECT_NEAR(stored.y, moved.y * 0.5f, 0.004f);
    }

    // Seen at a grazing angle the eye's tangent-space z falls below 0.2, where the shift stops
    // growing: a smaller quad turned 80 degrees, with a lower bump of height 0.02.
    const Quad small(2);
    const CoordinateFrame turned = CoordinateFrame::fromXYZYPRDegrees(0, 0, -5, 80);
    const Vector3 t = turned.rotation.column(0);
    const Vector3 n = turned.rotation.column(2);
    const Vector3 b = n.cross(t);
    const auto grazed = small.surface(
        "grazed", turned,
        materialOf(UniversalMaterial::Component4(Color4(1, 0.5f, 1, 1), coordinateRamp()), {},
                   normalMapOf(Vector3(0, 0, 1), 1, 1, 0.02f, 0)));
    const auto grazedBuffer = drawnGBuffer(specification, {grazed});
    for (const Vector2int32 pixel : {Vector2int32(32, 32), Vector2int32(31, 28)}) {
        SCOPED_TRACE(testing::Message() << "grazing, " << pixel.x << ", " << pixel.y);
        const Vector3 ray = seenAt(pixel.x, pixel.y, 1);
        const Vector3 p = ray * (turned.translation.dot(n) / ray.dot(n));
        const Vector3 local = turned.pointToObjectSpace(p);
        const Vector2 uv = Vector2(local.x, local.y) / 4 + Vector2(0.5f, 0.5f);
        const Vector3 toEye = (-p).direction();
        const Vector3 tsEye(toEye.dot(t), toEye.dot(b), toEye.dot(n));
        ASSERT_GT(tsEye.z, 0.1f);
        ASSERT_LT(tsEye.z, 0.2f);
        const Vector2 moved = uv + Vector2(tsEye.x, tsEye.y) * (0.02f / 0.2f);
        const Vector3 stored = TarrowTest::decodedTexel(*grazedBuffer, GBuffer::LAMBERTIAN, pixel.x, pixel.y, device.get());
        EXPECT_NEAR(stored.x, moved.x, 0.004f);
        EXPECT_NEAR(stored.y, moved.y * 0.5f, 0.004f);
    }
}

TEST_F(UniversalSurfaceDrawGLTest, theGlossyLobeAndTheEnvironmentFollowBlinnPhongWithSchlick) {
    // Glossy reflectance 0.3 of smoothness 0.25 (exponent 2^3 = 8) over lambertian 0.5.
    const float f0 = 0.3f;
    const auto material = materialOf(UniversalMaterial::Component4(Color4(0.5f, 0.5f, 0.5f, 1), noTexture),
                                     UniversalMaterial::Component4(Color4(f0, f0, f0, 0.25f), noTexture));
    const Quad quad(10);
    const auto surface = quad.surface("glossy", CoordinateFrame(Vector3(0, 0, -5)), material);
    const auto schlick = [&](float cosine) {
        const float m = 1 - std::min(std::max(cosine, 0.0f), 1.0f);
        return f0 + (1 - f0) * m * m * m * m * m;
    };
    const Vector3 n(0, 0, 1);

    // A light whose mirror image is seen right of and above the centre, at pixel (48, 23).
    const Vector3 toLight = Vector3(1, 0.5f, 2).direction();
    LocalLightingEnvironment lit;
    lit.lightArray.append(directionalLight(toLight, 2));
    beginFrame();
    surface->render(device.get(), lit);
    device->popState();
    save("universal-glossy");
    for (const Vector2int32 pixel : {Vector2int32(48, 23), Vector2int32(44, 30), Vector2int32(16, 44)}) {
        SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
        const Vector3 toEye = (-seenAt(pixel.x, pixel.y, 5)).direction();
        const Vector3 h = (toLight + toEye).direction();
        const float lobe = schlick(h.dot(toLight)) * (8 + 8) / (8 * pi) * std::pow(std::max(n.dot(h), 0.0f), 8.0f);
        const float expected = (0.5f * (1 - f0) / pi + lobe) * 2 * n.dot(toLight);
        EXPECT_NEAR(red(pixel.x, pixel.y), expected, 0.004f + 0.002f * expected);
    }

    // Smoothness zero has no lobe under lights; the glossy layer still takes its share from the diffuse.
    const auto rough = materialOf(UniversalMaterial::Component4(Color4(0.5f, 0.5f, 0.5f, 1), noTexture),
                                  UniversalMaterial::Component4(Color4(f0, f0, f0, 0), noTexture));
    beginFrame();
    quad.surface("rough", CoordinateFrame(Vector3(0, 0, -5)), rough)->render(device.get(), lit);
    device->popState();
    EXPECT_NEAR(red(48, 23), 0.5f * (1 - f0) / pi * 2 * n.dot(toLight), 0.003f);

    // A white environment of scale 0.5: the diffuse part and the mirror part with Schlick at the view,
    // on a small quad turned 70 degrees so that the view grazes it.
    const Quad small(2);
    const CoordinateFrame turned = CoordinateFrame::fromXYZYPRDegrees(0, 0, -5, 70);
    const Vector3 turnedNormal = turned.rotation.column(2);
    LocalLightingEnvironment ambient;
    ambient.environmentMapArray.append(ScaledTexture(nullptr, 0.5f));
    beginFrame();
    small.surface("turned", turned, material)->render(device.get(), ambient);
    device->popState();
    save("universal-environment");
    for (const Vector2int32 pixel : {Vector2int32(32, 32), Vector2int32(31, 28)}) {
        SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
        const Vector3 ray = seenAt(pixel.x, pixel.y, 1);
        const Vector3 toEye = -(ray * (turned.translation.dot(turnedNormal) / ray.dot(turnedNormal))).direction();
        ASSERT_GT(turnedNormal.dot(toEye), 0.0f);
        const float expected = 0.5f * (1 - f0) * 0.5f + schlick(turnedNormal.dot(toEye)) * 0.5f;
        EXPECT_NEAR(red(pixel.x, pixel.y), expected, 0.004f);
    }

    // An environment 8 texels wide whose four mip levels hold the red values 0.1, 0.3, 0.5 and 0.7:
    // the diffuse part reads the level of log2(sqrt(3) 8) = 3.79 (so the last one), the mirror part
    // the level 3.79 - log2(exponent + 1) / 2, blended between its two neighbours.
    std::vector<std::vector<float>> texels;
    Texture::MipsAndFaces levels;
    for (int level = 0, width = 8; level < 4; ++level, width /= 2) {
        texels.emplace_back(size_t(width * width * 3), 0.0f);
        for (size_t i = 0; i < texels.back().size(); i += 3) {
            texels.back()[i] = 0.1f + 0.2f * float(level);
        }
        levels.append(Array<const void*>());
        for (int face = 0; face < 6; ++face) {
            levels.last().append(texels.back().data());
        }
    }
    Texture::Settings trilinear = Texture::Settings::cubeMap();
    trilinear.interpolateMode = Texture::TRILINEAR_MIPMAP;
    trilinear.autoMipMap = false;
    const auto mipped = Texture::fromMemory("mip levels", levels, ImageFormat::RGB32F(), 8, 8, 1,
                                            ImageFormat::RGB32F(), Texture::DIM_CUBE_MAP, trilinear,
                                            Texture::Preprocess::none());
    LocalLightingEnvironment levelled;
    levelled.environmentMapArray.append(ScaledTexture(mipped, 0.5f));
    beginFrame();
    small.surface("turned", turned, material)->render(device.get(), levelled);
    device->popState();
    const float mipConstant = std::log2(std::sqrt(3.0f) * 8);
    const float glossyLevel = mipConstant - 0.5f * std::log2(8.0f + 1.0f);
    const float lower = std::floor(glossyLevel);
    const float mirrored = 0.1f + 0.2f * (lower + (glossyLevel - lower));
    for (const Vector2int32 pixel : {Vector2int32(32, 32), Vector2int32(31, 28)}) {
        SCOPED_TRACE(testing::Message() << "mip levels, " << pixel.x << ", " << pixel.y);
        const Vector3 ray = seenAt(pixel.x, pixel.y, 1);
        const Vector3 toEye = -(ray * (turned.translation.dot(turnedNormal) / ray.dot(turnedNormal))).direction();
        const float expected = 0.5f * (1 - f0) * 0.7f * 0.5f + schlick(turnedNormal.dot(toEye)) * mirrored * 0.5f;
        EXPECT_NEAR(red(pixel.x, pixel.y), expected, 0.006f);
    }
}

TEST_F(UniversalSurfaceDrawGLTest, lightMapsAreReadAtTheSecondCoordinatesAndAveragedOverDirections) {
    // Light map 0 holds its own coordinates; maps 1 and 2 are constant. The maps' constant averages to 2.
    const auto ramp = coordinateRamp();
    const auto grey = floatTexture(1, 1, [](int, int) { return Color4(0.5f, 0.1f, 0.3f, 1); });
    const auto dark = floatTexture(1, 1, [](int, int) { return Color4(0.2f, 0.7f, 0.0f, 1); });
    const Color3 constant(1, 2, 3);
    const UniversalMaterial::Component4 lambertian(Color4(0.5f, 0.8f, 1, 1), noTexture);
    const UniversalMaterial::Component3 emissive(Color3(0, 0, 0.2f), noTexture);
    LocalLightingEnvironment environment;
    environment.lightMapRadianceScale = 0.5f;
    environment.emissiveRadianceScale = 2;

    const float half = 10;
    Quad plain(half);
    Quad secondCoordinates(half);
    // Second coordinates run the other way in u and over half the range in v.
    secondCoordinates.vertices.hasTexCoord1 = true;
    for (const CPUVertexArray::Vertex& v : secondCoordinates.vertices.vertex) {
        secondCoordinates.vertices.texCoord1.append(Vector2unorm16(Vector2(1 - v.texCoord0.x, v.texCoord0.y * 0.5f)));
    }
    secondCoordinates.vertices.copyToGPU(secondCoordinates.geometry->vertex, secondCoordinates.geometry->normal,
                                         secondCoordinates.geometry->packedTangent,
                                         secondCoordinates.geometry->texCoord0, secondCoordinates.geometry->texCoord1);

    for (const int directions : {1, 3}) {
        Array<UniversalMaterial::Component3> maps = {UniversalMaterial::Component3(constant, ramp)};
        if (directions == 3) {
            maps.append(UniversalMaterial::Component3(constant, grey));
            maps.append(UniversalMaterial::Component3(constant, dark));
        }
        const auto material = materialOf(lambertian, {}, nullptr, maps, emissive);
        for (const Quad* quad : {&plain, &secondCoordinates}) {
            const bool second = quad == &secondCoordinates;
            SCOPED_TRACE(testing::Message() << directions << " directions, second coordinates " << second);
            beginFrame();
            quad->surface("lightmapped", CoordinateFrame(Vector3(0, 0, -5)), material)->render(device.get(), environment);
            device->popState();
            save("universal-lightmap");
            for (const Vector2int32 pixel : {Vector2int32(16, 44), Vector2int32(50, 12)}) {
                const Vector3 p = seenAt(pixel.x, pixel.y, 5);
                const Vector2 uv = Vector2(p.x, p.y) / (2 * half) + Vector2(0.5f, 0.5f);
                const Vector2 at = second ? Vector2(1 - uv.x, uv.y * 0.5f) : uv;
                Color3 irradiance(at.x, at.y, 0.25f);
                if (directions == 3) {
                    irradiance = (irradiance + Color3(0.5f, 0.1f, 0.3f) + Color3(0.2f, 0.7f, 0.0f)) / 3;
                }
                const Color3 expected = Color3(0.5f, 0.8f, 1) * irradiance * 2 * 0.5f + Color3(0, 0, 0.4f);
                const Color4 c = color->readTexel(pixel.x, pixel.y, device.get());
                EXPECT_NEAR(c.r, expected.r, 0.004f) << pixel.x << ", " << pixel.y;
                EXPECT_NEAR(c.g, expected.g, 0.004f) << pixel.x << ", " << pixel.y;
                EXPECT_NEAR(c.b, expected.b, 0.004f) << pixel.x << ", " << pixel.y;
            }
        }
    }
}

TEST_F(UniversalSurfaceDrawGLTest, bonesPoseTheVerticesByTheirWeights) {
    // Two bones: the first moves by (-2, 0.5, -5); the second turns 60 degrees about y and moves by
    // (2, 0, -6). Every vertex takes a quarter of the first and three quarters of the second.
    const float c = std::cos(pi / 3), s = std::sin(pi / 3);
    const Vector3 columns[2][4] = {{Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(-2, 0.5f, -5)},
                                   {Vector3(c, 0, -s), Vector3(0, 1, 0), Vector3(s, 0, c), Vector3(2, 0, -6)}};
    const auto bones = floatTexture(4, 2, [&](int x, int y) {
        // Bone b: rotation columns at (2b, 0), (2b, 1), (2b + 1, 0); translation at (2b + 1, 1).
        const int column = (x % 2) * 2 + y;
        const Vector3& v = columns[x / 2][column];
        return Color4(v.x, v.y, v.z, column == 3 ? 1.0f : 0.0f);
    }, Texture::Settings::buffer());
    Quad quad(2);
    quad.vertices.hasBones = true;
    for (int i = 0; i < 4; ++i) {
        quad.vertices.boneIndices.append(CPUVertexArray::BoneIndices{1, 0, 1, 0});
        quad.vertices.boneWeights.append(Vector4(0.75f, 0.25f, 0, 0));
    }
    quad.vertices.copyToGPU(quad.geometry->vertex, quad.geometry->normal, quad.geometry->packedTangent,
                            quad.geometry->texCoord0, quad.geometry->texCoord1, quad.geometry->boneIndices,
                            quad.geometry->boneWeights);
    quad.geometry->boneTexture = bones;
    const auto surface = quad.surface("skinned", CoordinateFrame(), UniversalMaterial::createDiffuse(Color3(0.8f)));

    // The blended transform: linear part A, translation t.
    Matrix3 a;
    for (int column = 0; column < 3; ++column) {
        a.setColumn(column, columns[0][column] * 0.25f + columns[1][column] * 0.75f);
    }
    const Vector3 t = columns[0][3] * 0.25f + columns[1][3] * 0.75f;
    const Vector3 normal = (a * Vector3(0, 0, 1)).direction();
    const Vector3 toLight = Vector3(0.3f, 0.4f, 1).direction();
    LocalLightingEnvironment environment;
    environment.lightArray.append(directionalLight(toLight, 2));
    beginFrame();
    surface->render(device.get(), environment);
    device->popState();
    save("universal-skinned");

    // Where the posed quad's corners land on screen.
    const auto pixelOf = [&](const Vector3& objectPoint) {
        const Vector3 p = a * objectPoint + t;
        return Vector2((p.x / -p.z + 1) * 32, (1 - p.y / -p.z) * 32);
    };
    const Vector2 lowLeft = pixelOf(Vector3(-2, -2, 0));
    const Vector2 highRight = pixelOf(Vector3(2, 2, 0));
    // Texel rows run downwards: the lower left corner has the larger row.
    const Vector2 centre = pixelOf(Vector3(0, 0, 0));
    const float lit = 0.8f / pi * 2 * normal.dot(toLight);
    EXPECT_NEAR(red(int(centre.x), int(centre.y)), lit, 0.004f);
    EXPECT_NEAR(red(int(lowLeft.x) + 1, int(lowLeft.y) - 2), lit, 0.004f) << "just inside the lower left corner";
    EXPECT_EQ(red(int(lowLeft.x) - 2, int(centre.y)), 0.0f) << "left of the quad";
    EXPECT_EQ(red(int(highRight.x) + 2, int(centre.y)), 0.0f) << "right of the quad";
    EXPECT_EQ(red(int(centre.x), int(highRight.y) - 3), 0.0f) << "above the quad";

    // The depth-only pass poses it the same way.
    device->pushState(framebuffer);
    device->setDepthClearValue(1.0f);
    device->clear();
    device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
    Surface::renderDepthOnly(device.get(), {surface}, GL_BACK, false, nullptr, 0);
    device->popState();
    const Vector3 clipInfo = Projection().depthClipInfo();
    const float d = depth->readTexel(int(centre.x), int(centre.y), device.get()).r;
    const Vector3 ray = seenAt(int(centre.x), int(centre.y), 1);
    // The ray through that pixel meets the posed plane at depth (t . normal) / (ray . normal).
    EXPECT_NEAR(clipInfo.x / (clipInfo.y * d + clipInfo.z), ray.z * t.dot(normal) / ray.dot(normal), 0.02f);
    EXPECT_EQ(depth->readTexel(int(highRight.x) + 2, int(centre.y), device.get()).r, 1.0f);

    // So does the G-buffer pass; the bone texture holds one pose, so the surface has not moved.
    GBuffer::Specification specification;
    specification.format[GBuffer::CS_POSITION] = ImageFormat::RGBA32F();
    specification.encoding[GBuffer::CS_POSITION] = GBuffer::Encoding(1, 0);
    specification.format[GBuffer::CS_POSITION_CHANGE] = ImageFormat::RGBA32F();
    specification.encoding[GBuffer::CS_POSITION_CHANGE] = GBuffer::Encoding(1, 0);
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = drawnGBuffer(specification, {surface});
    const Vector3 position =
        TarrowTest::decodedTexel(*gbuffer, GBuffer::CS_POSITION, int(centre.x), int(centre.y), device.get());
    EXPECT_LT((position - ray * (t.dot(normal) / ray.dot(normal))).length(), 0.02f);
    const Vector3 motion =
        TarrowTest::decodedTexel(*gbuffer, GBuffer::CS_POSITION_CHANGE, int(centre.x), int(centre.y), device.get());
    EXPECT_LT(motion.length(), 1e-3f);
}

TEST_F(UniversalSurfaceDrawGLTest, cutOutSurfacesLeaveHolesInDepthWhereCoverageIsBelowOneHalf) {
    // Three texels across the quad with alpha 0.3, 0.7 and 1; the quad spans texel borders at
    // pixels 19 and 45.
    std::vector<Color4uint8> texels = {{255, 255, 255, 77}, {255, 255, 255, 179}, {255, 255, 255, 255}};
    const auto map = Texture::fromMemory("cut-out", texels.data(), ImageFormat::RGBA8(), 3, 1, 1,
                                         ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    const Quad quad(6);
    struct Case {
        float constantAlpha;
        bool kept[3];
    };
    // A constant alpha multiplies the map's: 0.5 leaves only the last texel, at exactly one half.
    for (const Case& c : {Case{1.0f, {false, true, true}}, Case{0.5f, {false, false, true}}}) {
        SCOPED_TRACE(c.constantAlpha);
        const auto surface = quad.surface(
            "cut-out", CoordinateFrame(Vector3(0, 0, -5)),
            materialOf(UniversalMaterial::Component4(Color4(1, 1, 1, c.constantAlpha), map)));
        device->pushState(framebuffer);
        device->setDepthClearValue(1.0f);
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderDepthOnly(device.get(), {surface}, GL_BACK, true, nullptr, 0);
        device->popState();

        GBuffer::Specification specification;
        specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
        specification.format[GBuffer::WS_NORMAL] = ImageFormat::RGBA8();
        const auto gbuffer = drawnGBuffer(specification, {surface});
        const auto gbufferDepth = gbuffer->texture(GBuffer::DEPTH);

        const int columns[3] = {10, 32, 54};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(columns[i]);
            EXPECT_EQ(depth->readTexel(columns[i], 20, device.get()).r < 1.0f, c.kept[i]) << "depth-only pass";
            EXPECT_EQ(gbufferDepth->readTexel(columns[i], 20, device.get()).r < 1.0f, c.kept[i]) << "G-buffer pass";
        }
    }
}

// ---- Pass state: coverage, depth of glass and cut-outs, wireframes --------------------------------

TEST_F(UniversalSurfaceDrawGLTest, theForwardPassThresholdsPartialCoverageAndKeepsFullCoverageFromTheAlphaTest) {
    // Lambertian alpha 0.3 is below the threshold of one half and leaves no colour; 0.7 is drawn.
    const Quad quad(10);
    LocalLightingEnvironment environment;
    environment.lightArray.append(directionalLight(Vector3(0, 0, 1), pi));
    for (const float alpha : {0.3f, 0.7f}) {
        SCOPED_TRACE(alpha);
        const auto surface = quad.surface("partial", CoordinateFrame(Vector3(0, 0, -5)),
                                          materialOf(UniversalMaterial::Component4(Color4(0.5f, 0.5f, 0.5f, alpha),
                                                                                   noTexture)));
        beginFrame();
        Surface::render(device.get(), CoordinateFrame(), Projection(), {surface}, {surface}, environment,
                        Surface::COVERAGE_THRESHOLD, false);
        device->popState();
        EXPECT_NEAR(red(32, 32), alpha > 0.5f ? 0.5f : 0.0f, 0.003f);
    }

    // A fully covering surface passes whatever alpha test the caller set, which it gets back.
    const auto opaque = quad.surface("opaque", CoordinateFrame(Vector3(0, 0, -5)),
                                     UniversalMaterial::createDiffuse(Color3(0.5f)));
    beginFrame();
    device->setAlphaTest(GL_GREATER, 2.0f);
    opaque->render(device.get(), environment);
    EXPECT_EQ(device->alphaTestFunc(), GLenum(GL_GREATER));
    EXPECT_EQ(device->alphaTestReference(), 2.0f);
    device->popState();
    EXPECT_NEAR(red(32, 32), 0.5f, 0.003f);
}

TEST_F(UniversalSurfaceDrawGLTest, glassWritesDepthOnlyWhenAskedAndCutOutsAlways) {
    UniversalMaterial::Specification glass;
    glass.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
    const std::vector<Color4uint8> texels = {{255, 255, 255, 0}, {255, 255, 255, 255}};
    const auto cutOutMap = Texture::fromMemory("cut-out", texels.data(), ImageFormat::RGBA8(), 2, 1, 1,
                                               ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    // The glass on the left, the cut-out on the right with its hole on its left half.
    const Quad quad(2);
    const auto glassSurface = quad.surface("glass", CoordinateFrame(Vector3(-3, 0, -5)),
                                           UniversalMaterial::create("glass", glass));
    const auto cutOut = quad.surface("cut-out", CoordinateFrame(Vector3(3, 0, -5)),
                                     materialOf(UniversalMaterial::Component4(Color4::one(), cutOutMap)));
    for (const bool transmissive : {false, true}) {
        SCOPED_TRACE(transmissive);
        device->pushState(framebuffer);
        device->setDepthClearValue(1.0f);
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderDepthOnly(device.get(), {glassSurface, cutOut}, GL_BACK, transmissive, nullptr, 0);
        device->popState();
        const auto written = [&](int x) { return depth->readTexel(x, 32, device.get()).r < 1.0f; };
        EXPECT_EQ(written(13), transmissive) << "glass";
        EXPECT_FALSE(written(47)) << "the cut-out's hole";
        EXPECT_TRUE(written(57)) << "the cut-out's covered half";
    }
}

TEST_F(UniversalSurfaceDrawGLTest, wireframesDrawTheEdgesAtTheChosenPose) {
    // A quad 4 units wide at depth 5 spans pixels 19 to 45; 1 unit left at the previous pose.
    const Quad quad(2);
    const CoordinateFrame previous(Vector3(-1, 0, -5));
    const auto surface = quad.surface("wire", CoordinateFrame(Vector3(0, 0, -5)),
                                      UniversalMaterial::createDiffuse(Color3(0.5f)), &previous);
    const auto drawnNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (color->readTexel(x + dx, y + dy, device.get()).g > 0.5f) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const bool atPrevious : {false, true}) {
        SCOPED_TRACE(atPrevious);
        beginFrame();
        Surface::renderWireframe(device.get(), {surface}, Color4(0, 1, 0, 1), atPrevious);
        device->popState();
        save("universal-wireframe");
        const int left = atPrevious ? 13 : 19;
        EXPECT_TRUE(drawnNear(left, 26)) << "the left edge";
        EXPECT_TRUE(drawnNear(left + 26, 40)) << "the right edge";
        // The diagonal of the two triangles runs from the lower left to the upper right corner.
        EXPECT_TRUE(drawnNear(left + 13, 32)) << "the shared diagonal";
        EXPECT_EQ(color->readTexel(left + 20, 38, device.get()).g, 0.0f) << "inside a triangle";
        EXPECT_EQ(color->readTexel(left - 4, 32, device.get()).g, 0.0f) << "outside the quad";
    }
}

TEST_F(UniversalSurfaceDrawGLTest, aTransmissiveMapFiltersTheBackgroundAtEachTexel) {
    // Over a white background, a glass whose transmission map is red on its left and green on its right.
    const std::vector<Color4uint8> texels = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    UniversalMaterial::Specification glass;
    glass.setTransmissive(Texture::fromMemory("filter", texels.data(), ImageFormat::RGBA8(), 2, 1, 1,
                                              ImageFormat::RGB8(), Texture::DIM_2D, Texture::Settings::buffer()));
    const Quad quad(10);
    const auto surface = quad.surface("filter", CoordinateFrame(Vector3(0, 0, -5)),
                                      UniversalMaterial::create("filter", glass));
    ASSERT_TRUE(surface->hasTransmission());
    beginFrame();
    device->setColorClearValue(Color4(1, 1, 1, 1));
    device->clear();
    surface->render(device.get(), LocalLightingEnvironment());
    device->popState();
    save("universal-filter");
    const Color4 left = color->readTexel(16, 32, device.get());
    const Color4 right = color->readTexel(48, 32, device.get());
    EXPECT_NEAR(left.r, 1.0f, 0.01f);
    EXPECT_NEAR(left.g, 0.0f, 0.01f);
    EXPECT_NEAR(right.r, 0.0f, 0.01f);
    EXPECT_NEAR(right.g, 1.0f, 0.01f);
}

TEST_F(UniversalSurfaceDrawGLTest, glassFiltersFromTheSidesItShowsAndLeavesTheCallersStateAsItWas) {
    // Over a white background, glass passing (0.25, 0.5, 1): one-sided glass filters only from its
    // front, two-sided glass from either side. The caller's depth writes (off) and culling (none) hold
    // throughout and afterwards: the glass leaves the cleared depth alone.
    UniversalMaterial::Specification tinted;
    tinted.setTransmissive(Color3(0.25f, 0.5f, 1.0f));
    const auto material = UniversalMaterial::create("tinted", tinted);
    struct Case {
        bool twoSided;
        float yawDegrees;
        bool filters;
    };
    for (const Case& c : {Case{false, 0, true}, Case{false, 180, false}, Case{true, 0, true}, Case{true, 180, true}}) {
        SCOPED_TRACE(testing::Message() << (c.twoSided ? "two-sided" : "one-sided") << ", yaw " << c.yawDegrees);
        Quad quad(10);
        quad.geometry->twoSided = c.twoSided;
        const auto glass =
            quad.surface("glass", CoordinateFrame::fromXYZYPRDegrees(0.5f, -0.25f, -5, c.yawDegrees), material);
        beginFrame();
        device->setColorClearValue(Color4(1, 1, 1, 1));
        device->clear();
        device->setDepthWrite(false);
        device->setCullFace(0);
        glass->render(device.get(), LocalLightingEnvironment());
        EXPECT_FALSE(device->depthWrite());
        EXPECT_EQ(device->cullFace(), GLenum(0));
        device->popState();
        const Color4 seen = color->readTexel(40, 24, device.get());
        const Color3 expected = c.filters ? Color3(0.25f, 0.5f, 1.0f) : Color3(1, 1, 1);
        EXPECT_NEAR(seen.r, expected.r, 0.01f);
        EXPECT_NEAR(seen.g, expected.g, 0.01f);
        EXPECT_NEAR(seen.b, expected.b, 0.01f);
        EXPECT_FLOAT_EQ(depth->readTexel(40, 24, device.get()).r, 1.0f) << "the glass wrote depth";
    }
}

TEST_F(UniversalSurfaceDrawGLTest, aCutOutBehindTheFirstLayerKeepsItsHolesInThePeeledLayer) {
    // An opaque quad at z = -3 hides a cut-out at z = -5 (its left half a hole), which stands in front
    // of a far quad at z = -8. Behind the first layer, the hole shows the far quad.
    // Coverage 0, 0.3, 0.7 and 1 across the cut-out: the two left quarters are holes.
    const std::vector<Color4uint8> texels = {{255, 255, 255, 0}, {255, 255, 255, 77}, {255, 255, 255, 179},
                                             {255, 255, 255, 255}};
    const auto cutOutMap = Texture::fromMemory("cut-out", texels.data(), ImageFormat::RGBA8(), 4, 1, 1,
                                               ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f));
    const Quad big(10);
    const Quad middle(4);
    Array<std::shared_ptr<Surface>> surfaces = {
        big.surface("front", CoordinateFrame(Vector3(0, 0, -3)), material),
        middle.surface("cut-out", CoordinateFrame(Vector3(0, 0, -5)),
                       materialOf(UniversalMaterial::Component4(Color4::one(), cutOutMap))),
        big.surface("back", CoordinateFrame(Vector3(0, 0, -8)), material)};
    const DepthLayer first(device.get(), surfaces, 96, 64, nullptr, 0.0f);
    const DepthLayer second(device.get(), surfaces, 96, 64, first.texture, 0.5f);
    // The cut-out spans x = 48 -+ 38.4, a quarter of it 19.2 pixels wide.
    const struct {
        int x;
        bool hole;
    } columns[] = {{20, true}, {38, true}, {58, false}, {78, false}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(first.cameraZ(c.x, 32), -3.0f, 0.05f);
        EXPECT_NEAR(second.cameraZ(c.x, 32), c.hole ? -8.0f : -5.0f, 0.05f);
    }
}

TEST_F(UniversalSurfaceDrawGLTest, emissionIsItsConstantTimesItsMapInBothPasses) {
    // The emissive map holds its own coordinates; unlit, the quad shows them times the constant.
    const float half = 6;
    // A black lambertian under a light reflects nothing: what shows is the emission alone.
    const auto material = materialOf(UniversalMaterial::Component4(Color4(0, 0, 0, 1), noTexture), {}, nullptr, {},
                                     UniversalMaterial::Component3(Color3(2, 1, 0.5f), coordinateRamp()));
    const auto surface = Quad(half).surface("glowing", CoordinateFrame(Vector3(0, 0, -5)), material);
    LocalLightingEnvironment environment;
    environment.emissiveRadianceScale = 1;
    environment.lightArray.append(directionalLight(Vector3(0, 0, 1), pi));
    beginFrame();
    surface->render(device.get(), environment);
    device->popState();
    save("universal-emissive");
    GBuffer::Specification specification;
    specification.format[GBuffer::EMISSIVE] = ImageFormat::RGBA32F();
    specification.format[GBuffer::LAMBERTIAN] = ImageFormat::RGBA32F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = drawnGBuffer(specification, {surface});
    for (const Vector2int32 pixel : {Vector2int32(20, 44), Vector2int32(46, 14)}) {
        SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
        const Vector3 p = seenAt(pixel.x, pixel.y, 5);
        const Vector2 uv = Vector2(p.x, p.y) / (2 * half) + Vector2(0.5f, 0.5f);
        const Color3 expected = Color3(2, 1, 0.5f) * Color3(uv.x, uv.y, 0.25f);
        const Color4 c = color->readTexel(pixel.x, pixel.y, device.get());
        EXPECT_NEAR(c.r, expected.r, 0.01f);
        EXPECT_NEAR(c.g, expected.g, 0.01f);
        EXPECT_NEAR(c.b, expected.b, 0.01f);
        const Vector3 stored = TarrowTest::decodedTexel(*gbuffer, GBuffer::EMISSIVE, pixel.x, pixel.y, device.get());
        EXPECT_NEAR(stored.x, expected.r, 0.01f);
        EXPECT_NEAR(stored.y, expected.g, 0.01f);
        EXPECT_LT(TarrowTest::decodedTexel(*gbuffer, GBuffer::LAMBERTIAN, pixel.x, pixel.y, device.get()).length(), 1e-6f);
    }
}

TEST_F(UniversalSurfaceDrawGLTest, theFixedFunctionPathSendsTheSurfacesOwnNormals) {
    // Under a fixed-function light from straight ahead, a quad whose normals lean 37 degrees away
    // reflects cos 37 = 0.8 of what one facing the light reflects, whatever the current normal was.
    const auto sun = readLight("Light { castsShadows = false }");
    const auto brightness = [&](const Vector3& normal) {
        Quad quad(10);
        for (CPUVertexArray::Vertex& v : quad.vertices.vertex) {
            v.normal = normal;
        }
        quad.vertices.copyToGPU(quad.geometry->vertex, quad.geometry->normal, quad.geometry->packedTangent,
                                quad.geometry->texCoord0, quad.geometry->texCoord1);
        const auto surface = quad.surface("fixed", CoordinateFrame(Vector3(0, 0, -5)),
                                          UniversalMaterial::createDiffuse(Color3(0.5f)));
        beginFrame();
        Light::bindFixedFunction(device.get(), Array<std::shared_ptr<Light>>({sun}), Color3(0, 0, 0));
        glNormal3f(0, 0, 1);
        surface->renderFixedFunction(device.get());
        Light::unbindFixedFunction();
        device->popState();
        return red(32, 32);
    };
    const float facing = brightness(Vector3(0, 0, 1));
    ASSERT_GT(facing, 0.1f);
    EXPECT_NEAR(brightness(Vector3(0.6f, 0, 0.8f)) / facing, 0.8f, 0.02f);
}

TEST_F(UniversalSurfaceDrawGLTest, theFixedFunctionPathSendsTheTangentsAsTheSecondUnitsCoordinates) {
    // Unit 1 replaces the colour with a 2 x 2 map read at the packed tangent, the same at every
    // corner here, while the first coordinates run across the quad: every pixel shows that one texel.
    Quad quad(10);
    for (CPUVertexArray::Vertex& v : quad.vertices.vertex) {
        v.tangent = Vector4(0.25f, 0.75f, 0, 1);
    }
    quad.vertices.copyToGPU(quad.geometry->vertex, quad.geometry->normal, quad.geometry->packedTangent,
                            quad.geometry->texCoord0, quad.geometry->texCoord1);
    const Color4uint8 texels[4] = {Color4uint8(255, 0, 0, 255), Color4uint8(0, 255, 0, 255),
                                   Color4uint8(0, 0, 255, 255), Color4uint8(255, 255, 255, 255)};
    const auto map = Texture::fromMemory("second unit", texels, ImageFormat::RGBA8(), 2, 2, 1, ImageFormat::RGBA8(),
                                         Texture::DIM_2D, Texture::Settings::buffer());
    const auto surface = quad.surface("fixed", CoordinateFrame(Vector3(0.5f, -0.25f, -5)),
                                      UniversalMaterial::createDiffuse(Color3(0.5f)));
    beginFrame();
    device->setTexture(1, map);
    device->setTextureCombineMode(1, RenderDevice::TEX_REPLACE);
    surface->renderFixedFunction(device.get());
    device->setTexture(1, nullptr);
    device->popState();
    // (0.25, 0.75) lies in the first column of the second row: blue.
    for (const Vector2int32 p : {Vector2int32(12, 20), Vector2int32(50, 14), Vector2int32(20, 52), Vector2int32(44, 40)}) {
        const Color4 c = color->readTexel(p.x, p.y, device.get());
        EXPECT_LT((Vector3(c.r, c.g, c.b) - Vector3(0, 0, 1)).length(), 0.01f) << p.x << ", " << p.y;
    }
}

// ---- A textured floor seen edge-on ----------------------------------------------------------------

/**
 Draws a floor of filtered, mip-mapped maps (the settings every model's maps get) into a 96 x 45
 target from eye heights at and near the floor's own. Row 22 of 45 is the middle one, so a level
 view puts the horizon through its pixel centres: there the floor is a sliver of a row, whose
 neighbouring pixels see texture coordinates far beyond the floor.
*/
class UniversalSurfaceEdgeOnGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    static constexpr int width = 96;
    static constexpr int height = 45;

    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        color = Texture::createEmpty("color", width, height, ImageFormat::RGBA16F(), Texture::DIM_2D,
                                     Texture::Settings::buffer());
        depth = Texture::createEmpty("depth", width, height, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                     Texture::Settings::buffer());
        framebuffer = Framebuffer::create(color, depth);
    }

    /** 256 x 256 checks of 16 texels alternating a and b, with the default (mip-mapped, anisotropic) settings. */
    static std::shared_ptr<Texture> checks(const char* name, Color4uint8 a, Color4uint8 b) {
        std::vector<Color4uint8> texels;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                texels.push_back(((x / 16 + y / 16) % 2 == 0) ? a : b);
            }
        }
        return Texture::fromMemory(name, texels.data(), ImageFormat::RGBA8(), 256, 256, 1, ImageFormat::RGBA8(),
                                   Texture::DIM_2D, Texture::Settings::defaults());
    }

    /** A 200 m floor in the plane y = 0 facing up, its maps repeated every 2 m, lambertian and bumped. */
    std::shared_ptr<UniversalSurface> floor() {
        BumpMap::Settings bumpSettings;
        bumpSettings.iterations = 1;
        bumpSettings.scale = 0.05f;
        bumpSettings.bias = 0;
        // Normals leaning either way along x, heights 1 and 0.
        const auto bump = BumpMap::create(
            MapComponent<Image4>::create(nullptr, checks("bump", Color4uint8(166, 128, 242, 255),
                                                         Color4uint8(90, 128, 242, 0))),
            bumpSettings);
        const auto material = materialOf(
            UniversalMaterial::Component4(Color4(1, 1, 1, 1), checks("lambertian", Color4uint8(200, 180, 160, 255),
                                                                     Color4uint8(60, 50, 40, 255))),
            {}, bump);
        floorQuad = std::make_unique<Quad>(100.0f);
        for (CPUVertexArray::Vertex& v : floorQuad->vertices.vertex) {
            v.texCoord0 = Vector2(v.position.x, v.position.y) * 0.5f;
        }
        UniversalSurface::GPUGeom& geometry = *floorQuad->geometry;
        floorQuad->vertices.copyToGPU(geometry.vertex, geometry.normal, geometry.packedTangent, geometry.texCoord0,
                                      geometry.texCoord1);
        return floorQuad->surface("floor", floorFrame(), material);
    }

    /** Turns the quad's z = 0 plane into y = 0, its normal up. */
    static CoordinateFrame floorFrame() { return CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 0, -90); }

    void draw(const std::shared_ptr<UniversalSurface>& surface, const CoordinateFrame& eye) {
        LocalLightingEnvironment environment;
        environment.lightArray.append(directionalLight(Vector3(0.3f, 1, 0.2f), 2));
        device->pushState(framebuffer);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), eye);
        surface->render(device.get(), environment);
        device->popState();
    }

    void save(const std::string& frameName) {
        const auto picture = Image::create(width, height, ImageFormat::RGB8());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Color4 c = color->readTexel(x, y, device.get());
                picture->set(Vector2int32(x, y), Color4(c.r, c.g, c.b, 1));
            }
        }
        TarrowTest::saveTestFrame(*picture, frameName);
    }

    std::unique_ptr<Quad> floorQuad;
    std::shared_ptr<Texture> color;
    std::shared_ptr<Texture> depth;
    std::shared_ptr<Framebuffer> framebuffer;
};

TEST_F(UniversalSurfaceEdgeOnGLTest, aFloorSeenEdgeOnIsDrawnInBoundedTime) {
    // A driver fault once made a frame here run for good. Run where something ends such a run:
    // ctest gives this case an entry of its own with a time limit (tests/CMakeLists.txt).
    const char* limited = std::getenv("TARROW_TIME_LIMITED");
    if (limited == nullptr || std::string(limited) != "1") {
        GTEST_SKIP() << "runs only with TARROW_TIME_LIMITED=1, as ctest's entry GLTarrowGLTests.edgeOnFloor does";
    }
    const auto surface = floor();
    ASSERT_GT(floorFrame().rotation.column(2).y, 0.999f) << "the floor faces up";
    // The brightest the floor can be: the lighter check, its normal turned straight at the light.
    const float brightest = 200.0f / 255.0f / pi * 2;
    const struct {
        const char* name;
        float eyeHeight;
        float yawDegrees;
    } views[] = {
        {"edge-on", 0.0f, 0.0f},         {"edge-on-turned", 0.0f, -75.0f},   {"hair-below", -1e-7f, -75.0f},
        {"hair-above", 1e-5f, 30.0f},    {"centimetre-above", 0.01f, -75.0f}, {"centimetre-below", -0.01f, 10.0f},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        draw(surface, CoordinateFrame::fromXYZYPRDegrees(-50, view.eyeHeight, 6, view.yawDegrees));
        save(std::string("universal-edge-on-") + view.name);
        int drawn = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Color4 c = color->readTexel(x, y, device.get());
                ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << x << ", " << y;
                if (c.a == 0.0f) {
                    continue;
                }
                ++drawn;
                // The floor lies below the eye or is seen from behind (and culled): never above the horizon.
                EXPECT_GE(y, height / 2) << x;
                EXPECT_LE(std::max(c.r, std::max(c.g, c.b)), brightest + 0.002f) << x << ", " << y;
                EXPECT_GE(std::min(c.r, std::min(c.g, c.b)), 0.0f) << x << ", " << y;
            }
        }
        if (view.eyeHeight > 0.0f) {
            EXPECT_GT(drawn, 0) << "the floor shows below the eye";
        }
    }
}
} // namespace
} // namespace Tarrow
