// Surfels made from the world triangles of a posed universal surface: the point lands in world
// space, the material's texture is sampled at the interpolated coordinate, and the surfel knows its surface.
#include <GLTarrow/render/UniversalSurfel.h>

#include "../gpu/DeviceOnWindowTest.h"

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/TriangleHit.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Matrix3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Tarrow {
namespace {

class SurfelGLTest : public TarrowTest::DeviceOnWindowTest {};

TEST_F(SurfelGLTest, surfelsOfWorldTrianglesSampleTheMaterialWhereTheyLie) {
    // A 2 x 1 texture: red on the left half, blue on the right.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    const auto texture = Texture::fromMemory("halves", texels, ImageFormat::RGBA8(), 2, 1, 1, ImageFormat::RGBA8(),
                                             Texture::DIM_2D, Texture::Settings::video(), Texture::Preprocess::none());
    UniversalMaterial::Specification specification;
    specification.setLambertian(texture);
    const auto material = UniversalMaterial::create(specification);

    // A unit square in the z = 0 plane facing +z, its texture running along x.
    CPUVertexArray vertices;
    const Vector2 corners[] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    for (const Vector2& c : corners) {
        CPUVertexArray::Vertex vertex;
        vertex.position = Vector3(c.x, c.y, 0);
        vertex.normal = Vector3(0, 0, 1);
        vertex.tangent = Vector4(1, 0, 0, 1);
        vertex.texCoord0 = c;
        vertices.vertex.append(vertex);
    }
    Array<int> indices = {0, 1, 2, 0, 2, 3};
    const auto geometry = UniversalSurface::GPUGeom::create();
    vertices.copyToGPU(geometry->vertex, geometry->normal, geometry->packedTangent, geometry->texCoord0,
                       geometry->texCoord1);
    geometry->index = IndexStream(indices, VertexBuffer::create(sizeof(int) * 6));
    UniversalSurface::CPUGeom cpu;
    cpu.index = &indices;
    cpu.vertexArray = &vertices;
    // Turned a quarter turn about y and moved: the square's +z face now looks along +x.
    const CoordinateFrame frame(Matrix3::fromAxisAngle(Vector3::unitY(), 1.5707964f), Vector3(5, 0, 0));
    const std::shared_ptr<Surface> surface =
        UniversalSurface::create("square", frame, frame, material, geometry, cpu);

    CPUVertexArray world;
    Array<SurfaceTriangle> triangles;
    surface->getTrisHomogenous({surface}, world, triangles, false);
    ASSERT_EQ(triangles.size(), 2);

    const struct {
        int triangle;
        float u, v;
        Vector3 position;
        Color3 lambertian;
    } cases[] = {
        // On the centre of the left (red) texel, then of the right (blue) one.
        {0, 0.2f, 0.05f, frame.pointToWorldSpace(Vector3(0.25f, 0.05f, 0)), Color3(1, 0, 0)},
        {0, 0.7f, 0.05f, frame.pointToWorldSpace(Vector3(0.75f, 0.05f, 0)), Color3(0, 0, 1)},
    };
    for (const auto& c : cases) {
        TriangleHit hit;
        hit.vertexArray = &world;
        hit.triangle = &triangles[c.triangle];
        hit.u = c.u;
        hit.v = c.v;
        const std::shared_ptr<Material> resolved = triangles[c.triangle].data->resolve();
        ASSERT_EQ(resolved, material);
        const auto surfel = std::static_pointer_cast<UniversalSurfel>(resolved->sample(hit));
        EXPECT_NEAR((surfel->position - c.position).length(), 0.0f, 1e-5f);
        EXPECT_NEAR((surfel->normal - Vector3(1, 0, 0)).length(), 0.0f, 1e-5f);
        EXPECT_NEAR((surfel->faceNormal - Vector3(1, 0, 0)).length(), 0.0f, 1e-5f);
        EXPECT_EQ(surfel->surface, surface);
        // The map is read back to the CPU for the sample.
        EXPECT_NEAR(surfel->lambertian.r, c.lambertian.r, 0.02f) << c.u;
        EXPECT_NEAR(surfel->lambertian.b, c.lambertian.b, 0.02f) << c.u;
    }
}

} // namespace
} // namespace Tarrow
