// Reshaping models: geometry cleaning (normals, welding, tangents, bounds) and the preprocess
// instructions, on small hand-built models.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/stringUtils.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace Tarrow {
namespace {

using Geometry = ArticulatedModel::Geometry;
using Mesh = ArticulatedModel::Mesh;
using Instruction = ArticulatedModel::Instruction;

// The tests put NaN in a normal or tangent to mark it as missing, for cleaning to compute.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Builds a vertex at the given position and texture coordinate. The normal is NaN unless given,
// and the tangent is always NaN.
CPUVertexArray::Vertex vertexAt(const Vector3& position, const Vector2& texCoord = Vector2(0, 0),
                                const Vector3& normal = Vector3(NaN, NaN, NaN)) {
    CPUVertexArray::Vertex vertex;
    vertex.position = position;
    vertex.normal = normal;
    vertex.tangent = Vector4(NaN, NaN, NaN, NaN);
    vertex.texCoord0 = texCoord;
    return vertex;
}

/** A cube of half-size `half` as 36 unshared corners, two triangles per face, outward winding, NaN normals. */
void addCube(Geometry* geometry, Mesh* mesh, float half = 0.5f) {
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            // n is the face normal and u, v span the face. v is multiplied by side so that u × v
            // points along n on both faces of an axis, keeping the winding outward.
            const Vector3 n = axes[axis] * side;
            const Vector3 u = axes[(axis + 1) % 3];
            const Vector3 v = axes[(axis + 2) % 3] * side;
            // The corners go around the face in order. uv follows them, so the texture's u runs
            // along u and its v along v.
            const Vector3 corner[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
            const Vector2 uv[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
            // Each face is two triangles, (0,1,2) and (0,2,3), and every corner is appended as a
            // new vertex: 36 vertices and 36 indices for the cube.
            for (int k : {0, 1, 2, 0, 2, 3}) {
                // The index is taken before the append, so it is the number of the vertex appended
                // next.
                mesh->cpuIndexArray.append(geometry->cpuVertexArray.size());
                geometry->cpuVertexArray.vertex.append(vertexAt(corner[k] * half, uv[k]));
            }
        }
    }
}

// An empty model with one part "p" and one geometry "g". The members initialise in declaration
// order, so model exists before addPart and addGeometry use it.
struct SmallModel {
    std::shared_ptr<ArticulatedModel> model = ArticulatedModel::createEmpty("test");
    ArticulatedModel::Part* part = model->addPart("p");
    Geometry* geometry = model->addGeometry("g");
};

TEST(ArticulatedModelCleanTest, aCubeOfUnsharedCornersWeldsWithinEachFace) {
    SmallModel m;
    Mesh* mesh = m.model->addMesh("cube", m.part, m.geometry);
    addCube(m.geometry, mesh);
    m.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());

    const CPUVertexArray& vertices = m.geometry->cpuVertexArray;
    // The four corners of each face weld, 6 × 4 = 24. Corners at the same position on neighbouring
    // faces keep separate vertices.
    EXPECT_EQ(vertices.size(), 24) << "90 degree edges neither smooth nor weld";
    EXPECT_EQ(mesh->triangleCount(), 12);
    for (int i = 0; i < mesh->cpuIndexArray.size(); i += 3) {
        const CPUVertexArray::Vertex& a = vertices.vertex[mesh->cpuIndexArray[i]];
        const CPUVertexArray::Vertex& b = vertices.vertex[mesh->cpuIndexArray[i + 1]];
        const CPUVertexArray::Vertex& c = vertices.vertex[mesh->cpuIndexArray[i + 2]];
        // The face normal comes from the cross product of two edges. addCube's winding makes it
        // point outward.
        const Vector3 face = (b.position - a.position).cross(c.position - a.position).direction();
        EXPECT_NEAR(a.normal.dot(face), 1.0f, 1e-5f) << "flat faces keep their own normal";
        EXPECT_NEAR(a.tangent.xyz().dot(a.normal), 0.0f, 1e-5f);
        EXPECT_EQ(std::abs(a.tangent.w), 1.0f);
    }
    EXPECT_EQ(mesh->boxBounds, AABox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(m.geometry->boxBounds, mesh->boxBounds);
    // The bounding sphere's radius equals the half-diagonal, √(3 × 0.25) = √0.75 ≈ 0.866.
    EXPECT_NEAR(m.geometry->sphereBounds.radius, std::sqrt(0.75f), 1e-6f);
}

TEST(ArticulatedModelCleanTest, cornersWeldOnlyWithinTheWeldAngle) {
    // The two triangles share two corner positions. Welding them gives 4 vertices instead of 6, so
    // the default weld angle lets 5 degrees through but not 10.
    for (const auto& [degrees, expected] : {std::pair{10.0f, 6}, std::pair{5.0f, 4}}) {
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        const float angle = degrees * 3.1415927f / 180.0f;
        const Vector3 up(0, 1, 0);
        // The tilted normal is up turned by the angle about the z axis.
        const Vector3 tilted(std::sin(angle), std::cos(angle), 0);
        // Two triangles that share two corner positions, with normals `degrees` apart.
        const Vector3 positions[6] = {Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0),
                                      Vector3(0, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1)};
        for (int i = 0; i < 6; ++i) {
            // The normals are given, not NaN, so cleaning compares them instead of computing new
            // ones.
            m.geometry->cpuVertexArray.vertex.append(vertexAt(positions[i], Vector2(0, 0), i < 3 ? up : tilted));
            mesh->cpuIndexArray.append(i);
        }
        m.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
        EXPECT_EQ(m.geometry->cpuVertexArray.size(), expected) << degrees << " degrees apart";
    }

    // -0 and 0 are one position: those corners weld. So do corners whose normals agree exactly
    // under a weld angle of 0: the angle is the largest allowed, not a bound to stay below.
    for (const float weldDegrees : {8.0f, 0.0f}) {
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        const Vector3 positions[6] = {Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0),
                                      Vector3(-0.0f, 0, -0.0f), Vector3(-1, 0, 0), Vector3(0, 0, 1)};
        for (int i = 0; i < 6; ++i) {
            m.geometry->cpuVertexArray.vertex.append(vertexAt(positions[i], Vector2(0, 0), Vector3(0, 1, 0)));
            mesh->cpuIndexArray.append(i);
        }
        ArticulatedModel::CleanGeometrySettings settings;
        settings.maxNormalWeldAngleDegrees = weldDegrees * 3.1415927f / 180.0f;
        m.model->cleanGeometry(settings);
        // Every normal here is the same, so even a weld angle of 0 merges the two shared corners.
        EXPECT_EQ(m.geometry->cpuVertexArray.size(), 4) << weldDegrees << " degrees";
    }
}

/** Appends each vertex as its own corner of `mesh`, in order: every three make a triangle. */
void addCorners(Geometry* geometry, Mesh* mesh, std::initializer_list<CPUVertexArray::Vertex> corners) {
    // Each corner is appended as a new vertex and gets its own index, so no two corners share a
    // vertex before cleaning.
    for (const CPUVertexArray::Vertex& corner : corners) {
        mesh->cpuIndexArray.append(geometry->cpuVertexArray.size());
        geometry->cpuVertexArray.vertex.append(corner);
    }
}

float radians(float degrees) {
    return degrees * 3.1415927f / 180.0f;
}

TEST(ArticulatedModelCleanTest, smoothingAndWeldingUseTheirOwnAngles) {
    // Two triangles of equal area folded 30 degrees along the edge (0, 0, 0)-(0, 0, 1), normals missing.
    const Vector3 folded(std::sin(radians(30)), std::cos(radians(30)), 0);
    // The normalised sum of the two face normals, the direction a smoothed corner on the shared
    // edge must end up with.
    const Vector3 bisector = (Vector3(0, 1, 0) + folded).direction();
    const struct {
        float smoothDegrees;
        float weldDegrees;
        int vertexCount;
        Vector3 edgeNormal;   // of the first triangle's corner at the origin
    } cases[] = {
        {65, 8, 4, bisector},             // smoothed, so the edge corners agree and weld
        {20, 40, 4, Vector3(0, 1, 0)},    // not smoothed, yet welded: the first corner's normal
        {20, 8, 6, Vector3(0, 1, 0)},     // a hard edge
    };
    for (const auto& c : cases) {
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        addCorners(m.geometry, mesh,
                   {vertexAt(Vector3(0, 0, 0)), vertexAt(Vector3(0, 0, 1)), vertexAt(Vector3(1, 0, 0)),
                    vertexAt(Vector3(0, 0, 0)), vertexAt(Vector3(-folded.y, folded.x, 0)), vertexAt(Vector3(0, 0, 1))});
        ArticulatedModel::CleanGeometrySettings settings;
        settings.maxSmoothAngleDegrees = radians(c.smoothDegrees);
        settings.maxNormalWeldAngleDegrees = radians(c.weldDegrees);
        m.model->cleanGeometry(settings);
        const CPUVertexArray& vertices = m.geometry->cpuVertexArray;
        // 4 vertices when the two edge corners of each triangle merge pairwise, 6 when the edge
        // stays hard.
        ASSERT_EQ(vertices.size(), c.vertexCount) << c.smoothDegrees << " / " << c.weldDegrees;
        EXPECT_LT((vertices.vertex[mesh->cpuIndexArray[0]].normal - c.edgeNormal).length(), 1e-5f)
            << c.smoothDegrees << " / " << c.weldDegrees;
        // Corner 2, at (1, 0, 0), belongs only to the first triangle.
        EXPECT_LT((vertices.vertex[mesh->cpuIndexArray[2]].normal - Vector3(0, 1, 0)).length(), 1e-5f)
            << "a corner on one face only keeps that face's normal";
    }
}

TEST(ArticulatedModelCleanTest, cornersThatDifferInTextureCoordinatesOrBonesStaySeparate) {
    // Two coplanar triangles sharing an edge; the second one's corners on the edge may carry other
    // texture coordinates or bones. Only equal corners weld, whether normals were computed or given.
    const struct {
        const char* name;
        Vector2 texCoord0;
        Vector2 texCoord1;
        int32_t bone;
        float weight;
        int vertexCount;
    } cases[] = {
        {"equal", Vector2(0, 0), Vector2(0, 0), 0, 1, 4},
        {"u differs", Vector2(0.5f, 0), Vector2(0, 0), 0, 1, 6},
        {"v differs", Vector2(0, 0.5f), Vector2(0, 0), 0, 1, 6},
        {"second set differs", Vector2(0, 0), Vector2(0, 0.5f), 0, 1, 6},
        {"bone differs", Vector2(0, 0), Vector2(0, 0), 3, 1, 6},
        {"weight differs", Vector2(0, 0), Vector2(0, 0), 0, 0.5f, 6},
    };
    for (const auto& c : cases) {
        for (const bool normalsMissing : {true, false}) {
            SmallModel m;
            Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
            const Vector3 normal = normalsMissing ? Vector3(NaN, NaN, NaN) : Vector3(0, 1, 0);
            addCorners(m.geometry, mesh,
                       {vertexAt(Vector3(0, 0, 0), Vector2(0, 0), normal), vertexAt(Vector3(0, 0, 1), Vector2(0, 0), normal),
                        vertexAt(Vector3(1, 0, 0), Vector2(0, 0), normal), vertexAt(Vector3(0, 0, 0), c.texCoord0, normal),
                        vertexAt(Vector3(-1, 0, 0), Vector2(0, 0), normal), vertexAt(Vector3(0, 0, 1), c.texCoord0, normal)});
            CPUVertexArray& vertices = m.geometry->cpuVertexArray;
            // With these flags set, every vertex needs an entry in texCoord1, boneIndices and
            // boneWeights, so all six are appended below.
            vertices.hasTexCoord1 = true;
            vertices.hasBones = true;
            for (int i = 0; i < 6; ++i) {
                // Only corners 3 and 5, the second triangle's edge corners, get the case's values.
                // Corners 0 and 1 keep the defaults, so any difference keeps the pairs apart.
                const bool edge = i == 3 || i == 5;
                vertices.texCoord1.append(Vector2unorm16(edge ? c.texCoord1 : Vector2(0, 0)));
                vertices.boneIndices.append(CPUVertexArray::BoneIndices{edge ? c.bone : 0, 0, 0, 0});
                vertices.boneWeights.append(Vector4(edge ? c.weight : 1.0f, 0, 0, 0));
            }
            m.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
            ASSERT_EQ(vertices.size(), c.vertexCount) << c.name << (normalsMissing ? ", normals missing" : "");
            // The second texture coordinates are reduced along with the vertices.
            ASSERT_EQ(vertices.texCoord1.size(), c.vertexCount);
            // The case's values must still be found through the second triangle's new indices
            // after welding.
            EXPECT_EQ(vertices.vertex[mesh->cpuIndexArray[3]].texCoord0, c.texCoord0) << c.name;
            EXPECT_EQ(vertices.texCoord1[mesh->cpuIndexArray[5]], Vector2unorm16(c.texCoord1)) << c.name;
            EXPECT_EQ(vertices.boneIndices[mesh->cpuIndexArray[5]][0], c.bone) << c.name;
            EXPECT_EQ(vertices.boneWeights[mesh->cpuIndexArray[3]].x, c.weight) << c.name;
        }
    }
}

TEST(ArticulatedModelCleanTest, trianglesThatWeldingCollapsesAreDropped) {
    // Between two whole triangles, three whose corners weld pairwise: first and second, second and
    // third, first and third.
    SmallModel m;
    Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
    const Vector3 up(0, 1, 0);
    const Vector3 a(0, 0, 0);
    const Vector3 b(0, 0, 1);
    const Vector3 c(1, 0, 0);
    // The triangles are (a,b,c), (a,a,b), (a,b,b), (c,b,c) and (c,b,(1,0,1)). All corners share a
    // normal and texture coordinate, so equal positions weld.
    addCorners(m.geometry, mesh,
               {vertexAt(a, Vector2(0, 0), up), vertexAt(b, Vector2(0, 0), up), vertexAt(c, Vector2(0, 0), up),
                vertexAt(a, Vector2(0, 0), up), vertexAt(a, Vector2(0, 0), up), vertexAt(b, Vector2(0, 0), up),
                vertexAt(a, Vector2(0, 0), up), vertexAt(b, Vector2(0, 0), up), vertexAt(b, Vector2(0, 0), up),
                vertexAt(c, Vector2(0, 0), up), vertexAt(b, Vector2(0, 0), up), vertexAt(c, Vector2(0, 0), up),
                vertexAt(c, Vector2(0, 0), up), vertexAt(b, Vector2(0, 0), up), vertexAt(Vector3(1, 0, 1), Vector2(0, 0), up)});
    m.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
    EXPECT_EQ(m.geometry->cpuVertexArray.size(), 4);
    // The three collapsed triangles are gone. The two whole ones stay in order, with vertices
    // numbered as they first appear: a, b, c, then (1,0,1).
    EXPECT_EQ(mesh->cpuIndexArray, (Array<int32_t>{0, 1, 2, 2, 1, 3}));
}

TEST(ArticulatedModelCleanTest, tangentsFollowTheTextureAndItsMirroring) {
    // One triangle facing +y with u along +x; v runs along +z or, mirrored, along -z.
    for (const float v : {1.0f, -1.0f}) {
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        const Vector3 up(0, 1, 0);
        // With v = 1 the texture's v runs along +z; with v = −1 it runs along −z, which mirrors
        // the texture.
        addCorners(m.geometry, mesh,
                   {vertexAt(Vector3(0, 0, 0), Vector2(0, 0), up), vertexAt(Vector3(1, 0, 0), Vector2(1, 0), up),
                    vertexAt(Vector3(0, 0, 1), Vector2(0, v), up)});
        m.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
        for (const CPUVertexArray::Vertex& vertex : m.geometry->cpuVertexArray.vertex) {
            // The tangent points along +x in both cases; only its w changes with the mirroring.
            EXPECT_LT((vertex.tangent.xyz() - Vector3(1, 0, 0)).length(), 1e-5f) << v;
            // (n x t) . dv is negative for the unmirrored texture: handedness +1.
            EXPECT_EQ(vertex.tangent.w, v > 0 ? 1.0f : -1.0f) << v;
        }
    }
}

TEST(ArticulatedModelCleanTest, aVertexWhoseTangentsCancelStillGetsHandednessMinusOne) {
    // Two triangles share corner 0 with u running +x in one and -x in the other: its accumulated
    // tangent is exactly zero, so (n x t) . tan2 ties at 0, which counts as mirrored (w = -1).
    SmallModel m;
    Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
    const Vector3 up(0, 1, 0);
    // The corners are appended directly with corner 0 shared by both triangles.
    // computeMissingTangents is then called alone, so nothing welds or reorders the vertices.
    for (const CPUVertexArray::Vertex& corner :
         {vertexAt(Vector3(0, 0, 0), Vector2(0, 0), up), vertexAt(Vector3(1, 0, 0), Vector2(1, 0), up),
          vertexAt(Vector3(0, 0, 1), Vector2(0, 1), up), vertexAt(Vector3(-1, 0, 0), Vector2(1, 0), up),
          vertexAt(Vector3(0, 0, 1), Vector2(0, 1), up)}) {
        m.geometry->cpuVertexArray.vertex.append(corner);
    }
    // Set by hand because only the vertex list was filled.
    m.geometry->cpuVertexArray.hasTexCoord0 = true;
    // The first triangle's u runs along +x and the second's along −x (corner 3 at (−1,0,0) has u =
    // 1), so the tangent summed at corner 0 is zero.
    mesh->cpuIndexArray = Array<int32_t>{0, 1, 2, 0, 3, 4};
    m.geometry->computeMissingTangents(m.model->meshArray());
    const Vector4& shared = m.geometry->cpuVertexArray.vertex[0].tangent;
    // Any unit direction perpendicular to the normal is accepted.
    EXPECT_NEAR(shared.xyz().dot(up), 0.0f, 1e-6f) << "any direction in the surface";
    EXPECT_NEAR(shared.xyz().length(), 1.0f, 1e-6f);
    EXPECT_EQ(shared.w, -1.0f);
    // The unshared corners keep the handedness their own triangle gives them.
    EXPECT_EQ(m.geometry->cpuVertexArray.vertex[1].tangent, Vector4(1, 0, 0, 1));
    // Corner 3's triangle has u along −x with v along +z, which makes it mirrored, so w is −1.
    EXPECT_EQ(m.geometry->cpuVertexArray.vertex[3].tangent, Vector4(-1, 0, 0, -1));
}

TEST(ArticulatedModelCleanTest, aTangentExactlyAtTheLengthFloorKeepsItsDirection) {
    // The texture's u runs almost along the normal: what is left across it is exactly 1e-7 of the
    // accumulated tangent, the shortest that still counts as a direction.
#if FLT_EVAL_METHOD != 0
    GTEST_SKIP() << "x87 keeps the sums at a higher precision, so the remainder does not land exactly on the floor";
#endif
    SmallModel m;
    Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
    const Vector3 up(0, 1, 0);
    // The second corner lies almost on the normal. Removing the normal part of the tangent leaves
    // (−1e−7, 0, 0) out of a total of length about 1.
    addCorners(m.geometry, mesh,
               {vertexAt(Vector3(0, 0, 0), Vector2(0, 0), up), vertexAt(Vector3(-1e-7f, 1, 0), Vector2(1, 0), up),
                vertexAt(Vector3(0, 0, 1), Vector2(0, 1), up)});
    m.geometry->cpuVertexArray.hasTexCoord0 = true;
    m.geometry->computeMissingTangents(m.model->meshArray());
    for (const CPUVertexArray::Vertex& vertex : m.geometry->cpuVertexArray.vertex) {
        // Exact equality holds because normalising a vector along a single axis gives exactly (−1,
        // 0, 0).
        EXPECT_EQ(vertex.tangent.xyz(), Vector3(-1, 0, 0));
    }
}

TEST(ArticulatedModelCleanTest, aMissingNormalMakesItsTangentMissing) {
    // Corner 0 lacks its normal but carries a tangent that the new normal makes wrong; corners 1 and
    // 2 carry both, and keep them even where they disagree with the texture.
    SmallModel m;
    Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
    // The stale tangent points along +z, while the texture's u runs along +x.
    const Vector4 stale(0, 0, 1, 1);
    CPUVertexArray::Vertex corners[3] = {vertexAt(Vector3(0, 0, 0), Vector2(0, 0)),
                                         vertexAt(Vector3(0, 0, 1), Vector2(0, 1), Vector3(0, 1, 0)),
                                         vertexAt(Vector3(1, 0, 0), Vector2(1, 0), Vector3(0, 1, 0))};
    for (CPUVertexArray::Vertex& corner : corners) {
        corner.tangent = stale;
    }
    addCorners(m.geometry, mesh, {corners[0], corners[1], corners[2]});
    m.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
    const CPUVertexArray& vertices = m.geometry->cpuVertexArray;
    // The three corners are at different positions, so none weld.
    ASSERT_EQ(vertices.size(), 3);
    EXPECT_LT((vertices.vertex[0].normal - Vector3(0, 1, 0)).length(), 1e-5f);
    // Corner 0's normal is computed, and its tangent is recomputed from the texture to point along
    // +x.
    EXPECT_LT((vertices.vertex[0].tangent.xyz() - Vector3(1, 0, 0)).length(), 1e-5f);
    EXPECT_EQ(vertices.vertex[1].tangent, stale);
    EXPECT_EQ(vertices.vertex[2].tangent, stale);
}

TEST(ArticulatedModelCleanTest, aDegenerateTriangleAloneFacesUp) {
    // Collinear and coincident corners have no face normal and no neighbour to borrow one from.
    for (const Vector3& far : {Vector3(2, 0, 0), Vector3(0, 0, 0)}) {
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        addCorners(m.geometry, mesh,
                   {vertexAt(Vector3(0, 0, 0), Vector2(0, 0)), vertexAt(Vector3(1, 0, 0), Vector2(1, 0)),
                    vertexAt(far, Vector2(0, 1))});
        ArticulatedModel::CleanGeometrySettings settings;
        // Merging is turned off so the coincident corners stay separate, which leaves the
        // degenerate triangle in place to be given a normal.
        settings.allowVertexMerging = false;
        m.model->cleanGeometry(settings);
        for (const CPUVertexArray::Vertex& vertex : m.geometry->cpuVertexArray.vertex) {
            // Exact equality: with no face normal and no neighbour, each corner gets (0, 1, 0).
            EXPECT_EQ(vertex.normal, Vector3(0, 1, 0)) << far.x;
        }
    }
}

TEST(ArticulatedModelCleanTest, withoutTextureCoordinatesTangentsAreZero) {
    SmallModel m;
    Mesh* mesh = m.model->addMesh("cube", m.part, m.geometry);
    addCube(m.geometry, mesh);
    // The flag is cleared after addCube filled in the texture coordinates, so tangents must follow
    // the flag and not the stored values.
    m.geometry->cpuVertexArray.hasTexCoord0 = false;
    ArticulatedModel::CleanGeometrySettings settings;
    settings.allowVertexMerging = false;
    m.model->cleanGeometry(settings);
    EXPECT_FALSE(m.geometry->cpuVertexArray.hasTangent);
    EXPECT_EQ(m.geometry->cpuVertexArray.size(), 36) << "no welding allowed";
    for (const CPUVertexArray::Vertex& vertex : m.geometry->cpuVertexArray.vertex) {
        // Tangents are zeroed rather than left as NaN.
        EXPECT_EQ(vertex.tangent, Vector4(0, 0, 0, 0));
        EXPECT_FALSE(std::isnan(vertex.normal.x)) << "computed normals reach the vertices without welding";
    }
}

TEST(ArticulatedModelCleanTest, tinyGeometryKeepsItsFaceNormalsAndTangents) {
    // Scanned and CAD models in metres have millimetre faces: a cube of half-size 1e-4 must come
    // out as the unit cube does, only smaller.
    SmallModel unit;
    Mesh* unitMesh = unit.model->addMesh("cube", unit.part, unit.geometry);
    addCube(unit.geometry, unitMesh);
    unit.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
    // For half = 1e−8 the cube's edges are 2e−8 long, and the cross products behind its face
    // normals are about 4e−16, yet the normals must match the unit cube's.
    for (const float half : {1e-4f, 1e-8f}) {
        SmallModel tiny;
        Mesh* mesh = tiny.model->addMesh("cube", tiny.part, tiny.geometry);
        addCube(tiny.geometry, mesh, half);
        tiny.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
        ASSERT_EQ(tiny.geometry->cpuVertexArray.size(), 24) << half;
        // Equal index arrays show that the tiny cube welds exactly as the unit cube does.
        ASSERT_EQ(mesh->cpuIndexArray, unitMesh->cpuIndexArray) << half;
        for (int i = 0; i < 24; ++i) {
            const CPUVertexArray::Vertex& small = tiny.geometry->cpuVertexArray.vertex[i];
            const CPUVertexArray::Vertex& reference = unit.geometry->cpuVertexArray.vertex[i];
            EXPECT_LT((small.normal - reference.normal).length(), 1e-5f) << half << " vertex " << i;
            EXPECT_LT((small.tangent - reference.tangent).length(), 1e-5f) << half << " vertex " << i;
        }
    }

    // A collapsed triangle among tiny faces takes their normal, not the fallback (0, 1, 0).
    SmallModel m;
    Mesh* mesh = m.model->addMesh("fan", m.part, m.geometry);
    const float s = 1e-4f;
    const Vector3 corners[9] = {Vector3(0, 0, 0), Vector3(0, s, 0), Vector3(0, 0, s),    // facing +x
                                Vector3(0, s, s), Vector3(0, 0, s), Vector3(0, s, 0),    // facing +x
                                Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, s, 0)};   // collapsed
    for (int i = 0; i < 9; ++i) {
        // Each corner gets its own u, so no two corners have equal texture coordinates.
        m.geometry->cpuVertexArray.vertex.append(vertexAt(corners[i], Vector2(float(i), 0)));
        mesh->cpuIndexArray.append(i);
    }
    ArticulatedModel::CleanGeometrySettings settings;
    // Merging is off, so all nine corners stay and each has its normal checked.
    settings.allowVertexMerging = false;
    m.model->cleanGeometry(settings);
    for (int i = 0; i < 9; ++i) {
        EXPECT_LT((m.geometry->cpuVertexArray.vertex[i].normal - Vector3(1, 0, 0)).length(), 1e-5f) << "corner " << i;
    }
}

TEST(ArticulatedModelCleanTest, indicesPastTheVerticesAreRefusedOnEveryPath) {
    struct Case {
        const char* name;
        bool missingNormals;
        bool allowVertexMerging;
        bool forceVertexMerging;
        int32_t badIndex;
    };
    // 3 is one past the last vertex, 1000 is far past it and −1 is below zero. Each case reaches
    // cleaning through a different combination of welding and given normals.
    const Case cases[] = {
        {"welding", true, true, true, 3},
        {"no welding, normals missing", true, false, true, 3},
        {"no welding, normals present", false, false, true, 3},
        {"welding not forced, normals present", false, true, false, 1000},
        {"negative index without welding", false, false, false, -1},
    };
    for (const Case& c : cases) {
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        const Vector3 normal = c.missingNormals ? Vector3(NaN, NaN, NaN) : Vector3(0, 0, 1);
        for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
            m.geometry->cpuVertexArray.vertex.append(vertexAt(p, Vector2(p.x, p.y), normal));
        }
        // The first triangle is valid; only the second one's last corner holds the bad index.
        for (int32_t index : {0, 1, 2, 0, 2, c.badIndex}) {
            mesh->cpuIndexArray.append(index);
        }
        ArticulatedModel::CleanGeometrySettings settings;
        settings.allowVertexMerging = c.allowVertexMerging;
        settings.forceVertexMerging = c.forceVertexMerging;
        try {
            m.model->cleanGeometry(settings);
            ADD_FAILURE() << c.name << ": accepted vertex " << c.badIndex << " of 3";
        } catch (const std::string& message) {
            EXPECT_EQ(message, format("ArticulatedModel: mesh \"m\" of geometry \"g\" refers to vertex %d of 3", c.badIndex))
                << c.name;
        }
    }

    // The steps that cleaning runs are public too.
    SmallModel m;
    Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
    m.geometry->cpuVertexArray.vertex.append(vertexAt(Vector3(0, 0, 0)));
    for (int32_t index : {0, 0, 7}) {
        mesh->cpuIndexArray.append(index);
    }
    // The bounds and tangent steps check indices themselves: index 7 of a single vertex throws
    // from either one.
    EXPECT_THROW(m.geometry->computeBounds(m.model->meshArray()), std::string);
    EXPECT_THROW(m.geometry->computeMissingTangents(m.model->meshArray()), std::string);
}

/**
 A 16 x 16 grid given as unshared corners with missing normals and tangents: a crease too sharp to
 smooth along x = 8, a texture seam along x = 4, a corner row that welding collapses, and a second
 mesh on the same geometry. Positions and texture coordinates are exact binary fractions, so the
 welded positions and the index lists are the same on every machine.
*/
struct CreasedGrid : SmallModel {
    // These members initialise after the SmallModel base, so model, part and geometry already
    // exist when they are created.
    Mesh* first = model->addMesh("first", part, geometry);
    Mesh* second = model->addMesh("second", part, geometry);

    CreasedGrid() {
        constexpr int cells = 16;
        const auto corner = [&](Mesh* mesh, int x, int z) {
            // Each column step of 0.25 in x changes the height by 0.375, a slope of 1.5 on either
            // side of x = 8. The z²/256 term adds a gentle curve along z. All values are exact
            // binary fractions.
            const float height = 1.5f * float(std::abs(x - 8)) / 4.0f + float(z * z) / 256.0f;
            // Right of the seam the texture starts again at 1.
            const float u = x < 4 ? float(x) / 8.0f : float(x) / 8.0f + 1.0f;
            // Corners at x = 4 in the second mesh keep u = 0.5, continuing the left texture, while
            // the first mesh's corners there get 1.5. The same positions therefore carry two
            // values of u.
            const bool seamSide = x == 4 && mesh == second;
            mesh->cpuIndexArray.append(geometry->cpuVertexArray.size());
            geometry->cpuVertexArray.vertex.append(vertexAt(Vector3(float(x) / 4.0f, height, float(z) / 4.0f),
                                                            Vector2(seamSide ? 0.5f : u, float(z) / 8.0f)));
        };
        for (int z = 0; z < cells; ++z) {
            for (int x = 0; x < cells; ++x) {
                // Columns with x below 4 go to the second mesh, the rest to the first.
                Mesh* mesh = x < 4 ? second : first;
                // Each cell is two triangles, (x,z),(x,z+1),(x+1,z+1) and (x,z),(x+1,z+1),(x+1,z).
                // The comma operator makes the calls run left to right.
                corner(mesh, x, z), corner(mesh, x, z + 1), corner(mesh, x + 1, z + 1);
                corner(mesh, x, z), corner(mesh, x + 1, z + 1), corner(mesh, x + 1, z);
            }
            // Collapses: two corners at one place with equal attributes weld into one vertex.
            corner(first, 12, z), corner(first, 12, z), corner(first, 13, z);
        }
    }
};

// Each byte is XORed into the sum, which is then multiplied by a fixed odd constant. A changed
// byte or a changed order therefore changes the result. Passing the sum back in chains the calls.
uint64_t checksum(uint64_t sum, const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        sum = (sum ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
    }
    return sum;
}

TEST(ArticulatedModelCleanTest, aCleanedFixtureKeepsItsCountsAndChecksums) {
    CreasedGrid grid;
    grid.model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
    const CPUVertexArray& vertices = grid.geometry->cpuVertexArray;

    // Exact on every machine: counts, the order of vertices and of indices.
    EXPECT_EQ(vertices.size(), 323) << "the crease and the seam split their columns";
    // 12 columns × 16 rows × 6 = 1152: the 48 collapse corners added to the first mesh are all
    // dropped.
    EXPECT_EQ(grid.first->cpuIndexArray.size(), 1152);
    // 4 columns × 16 rows × 6 = 384.
    EXPECT_EQ(grid.second->cpuIndexArray.size(), 384);
    // All three checksums start from the same seed.
    uint64_t places = 14695981039346656037ull;
    uint64_t indices = places;
    uint64_t directions = places;
    double weightedNormals = 0.0;
    double weightedTangents = 0.0;
    for (int i = 0; i < vertices.size(); ++i) {
        const CPUVertexArray::Vertex& vertex = vertices.vertex[i];
        // Positions and texture coordinates are hashed as raw bytes. Every value is an exact
        // binary fraction, so they are equal bit for bit everywhere.
        places = checksum(places, &vertex.position, sizeof(vertex.position));
        places = checksum(places, &vertex.texCoord0, sizeof(vertex.texCoord0));
        directions = checksum(directions, &vertex.normal, sizeof(vertex.normal));
        directions = checksum(directions, &vertex.tangent, sizeof(vertex.tangent));
        // Weighting by i + 1 and each component by 1, 2, 3 (and 4 for w) makes swapping two
        // vertices or two components change the sum.
        weightedNormals += double(i + 1) * (vertex.normal.x + 2.0 * vertex.normal.y + 3.0 * vertex.normal.z);
        weightedTangents += double(i + 1) * (vertex.tangent.x + 2.0 * vertex.tangent.y + 3.0 * vertex.tangent.z +
                                              4.0 * vertex.tangent.w);
    }
    for (const Mesh* mesh : {grid.first, grid.second}) {
        indices = checksum(indices, mesh->cpuIndexArray.data(), sizeof(int32_t) * size_t(mesh->cpuIndexArray.size()));
    }
    EXPECT_EQ(places, 773121536987704660ull);
    EXPECT_EQ(indices, 13237426529352654527ull);
    // Normals and tangents come out of square roots and divisions, which x87 rounds with more
    // precision: a weighted sum of them is pinned everywhere, their bits with SSE arithmetic.
    EXPECT_NEAR(weightedNormals, 43547.4283, 0.1);
    EXPECT_NEAR(weightedTangents, 213527.4877, 0.1);
#if defined(__x86_64__)
    // Only on x86-64 are the normals' and tangents' bits pinned exactly.
    EXPECT_EQ(directions, 10688024642986555223ull);
#endif
}

// Parses one instruction with Any::fromString and runs preprocess on it. Returns the ParseError
// message, or an empty string on success; any other exception passes through.
std::string preprocessError(ArticulatedModel& model, const char* instruction) {
    Array<Instruction> instructions;
    instructions.append(Instruction(Any::fromString(instruction)));
    try {
        model.preprocess(instructions);
    } catch (const ParseError& error) {
        return error.message;
    }
    return "";
}

// Runs an instruction that must succeed. On failure the error text and the instruction are
// reported.
void run(ArticulatedModel& model, const char* instruction) {
    const std::string error = preprocessError(model, instruction);
    EXPECT_EQ(error, "") << instruction;
}

TEST(ArticulatedModelPreprocessTest, instructionsReshapeTheModel) {
    SmallModel m;
    Mesh* mesh = m.model->addMesh("b", m.part, m.geometry);
    Mesh* other = m.model->addMesh("a", m.part, m.geometry);
    ArticulatedModel::Part* child = m.model->addPart("child", m.part);
    child->cframe.translation = Vector3(1, 2, 3);
    for (int i = 0; i < 3; ++i) {
        m.geometry->cpuVertexArray.vertex.append(vertexAt(Vector3(float(i), 1, 0), Vector2(0, 0), Vector3(0, 0, 1)));
    }
    // Mesh "b" holds two whole triangles followed by a two-index tail.
    mesh->cpuIndexArray = Array<int32_t>{0, 1, 2, 2, 1, 0, 0, 1};
    other->cpuIndexArray = Array<int32_t>{0, 2, 1};

    // reverseWinding swaps the first and third index of each whole triangle, so (0,1,2) becomes
    // (2,1,0). Running it twice restores the list.
    run(*m.model, "reverseWinding(\"b\")");
    EXPECT_EQ(mesh->cpuIndexArray, (Array<int32_t>{2, 1, 0, 0, 1, 2, 0, 1})) << "a partial triangle stays";
    run(*m.model, "reverseWinding(\"b\")");
    EXPECT_EQ(mesh->cpuIndexArray, (Array<int32_t>{0, 1, 2, 2, 1, 0, 0, 1}));

    // With two meshes, all() names more than one mesh, so renaming is refused.
    EXPECT_NE(preprocessError(*m.model, "renameMesh(all(), \"x\")").find("Must rename only one mesh"), std::string::npos);
    run(*m.model, "renameMesh(\"a\", \"c\")");
    EXPECT_EQ(other->name, "c");

    ArticulatedModel::Animation walk;
    walk.duration = 1.0;
    walk.poseSpline.set("child", PhysicsFrameSpline(Any::fromString("Vector3(0, 1, 0)")));
    m.model->animationTable().set("walk", walk);
    child->inverseBindPoseTransform = CoordinateFrame::fromXYZYPRDegrees(-1, 0.5f, 0, 90);
    const Matrix3 bindRotation = child->inverseBindPoseTransform.rotation;
    // scale(2) doubles every translation: the child (1,2,3) becomes (2,4,6), the bind pose
    // (−1,0.5,0) becomes (−2,1,0), the spline control (0,1,0) becomes (0,2,0) and vertex 2 (2,1,0)
    // becomes (4,2,0). Rotations and normals stay.
    run(*m.model, "scale(2)");
    EXPECT_EQ(child->cframe.translation, Vector3(2, 4, 6));
    EXPECT_EQ(child->inverseBindPoseTransform.translation, Vector3(-2, 1, 0)) << "skinning follows the scaled parts";
    EXPECT_EQ(child->inverseBindPoseTransform.rotation, bindRotation);
    EXPECT_EQ(m.model->animationTable().get("walk").poseSpline.get("child").control[0].translation, Vector3(0, 2, 0));
    EXPECT_EQ(m.geometry->cpuVertexArray.vertex[2].position, Vector3(4, 2, 0));
    EXPECT_EQ(m.geometry->cpuVertexArray.vertex[2].normal, Vector3(0, 0, 1)) << "normals stay";

    m.geometry->cpuVertexArray.vertex[0].tangent = Vector4(1, 0, 0, 1);
    // Both meshes use geometry "g", yet vertex 0 moves only from (0,2,0) to (0,3,0). The child
    // part moves too, from (2,4,6) to (2,5,6).
    run(*m.model, "transformGeometry(\"p\", Matrix4::translation(0, 1, 0))");
    EXPECT_EQ(m.geometry->cpuVertexArray.vertex[0].position, Vector3(0, 3, 0)) << "shared geometry moves once";
    // The normal and tangent become NaN, marked for recomputing after the transform.
    EXPECT_TRUE(std::isnan(m.geometry->cpuVertexArray.vertex[0].normal.x));
    EXPECT_TRUE(std::isnan(m.geometry->cpuVertexArray.vertex[0].tangent.x));
    EXPECT_EQ(child->cframe.translation, Vector3(2, 5, 6));

    run(*m.model, "setTwoSided(all(), true)");
    EXPECT_TRUE(mesh->twoSided && other->twoSided);
    // With one mesh left, all() names exactly one.
    run(*m.model, "removeMesh(\"b\")");
    run(*m.model, "renameMesh(all(), \"only\")");
    EXPECT_EQ(other->name, "only");
    // Removing every mesh leaves the geometry in the model.
    run(*m.model, "removeMesh(all())");
    EXPECT_EQ(m.model->meshArray().size(), 0);
    EXPECT_EQ(m.model->geometryArray().size(), 1);
}

TEST(ArticulatedModelPreprocessTest, transformCFrameAppliesInTheParentsSpace) {
    // The part is turned a quarter about y, so its own axes differ from its parent's.
    SmallModel m;
    // The part sits at (0, 0, 5), turned a quarter about y.
    const CoordinateFrame turned = CoordinateFrame::fromXYZYPRDegrees(0, 0, 5, 90);
    m.part->cframe = turned;
    // The +1 in x is applied in the parent's space: (0,0,5) becomes (1,0,5), not a step along the
    // part's own turned x axis.
    run(*m.model, "transformCFrame(\"p\", CFrame::fromXYZYPRDegrees(1, 0, 0))");
    EXPECT_LT((m.part->cframe.translation - Vector3(1, 0, 5)).length(), 1e-5f) << "moved along the parent's x";
    EXPECT_EQ(m.part->cframe.rotation, turned.rotation);

    // A turn about the parent's origin carries the part's position around with it.
    const CoordinateFrame quarter = CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 90);
    run(*m.model, "transformCFrame(\"p\", CFrame::fromXYZYPRDegrees(0, 0, 0, 90))");
    // The new frame is the quarter turn times the old one, so the position (1,0,5) is rotated too.
    // Only the first column of the rotation is compared.
    EXPECT_LT((m.part->cframe.translation - quarter.rotation * Vector3(1, 0, 5)).length(), 1e-5f);
    EXPECT_LT((m.part->cframe.rotation.column(0) - (quarter.rotation * turned.rotation).column(0)).length(), 1e-5f);
}

TEST(ArticulatedModelPreprocessTest, badTargetsAreErrorsAtTheInstruction) {
    SmallModel m;
    m.model->addMesh("only", m.part, m.geometry);
    const struct {
        const char* instruction;
        const char* message;
    } cases[] = {
        {"removeMesh(\"missing\")", "Could not find mesh"},
        {"setCFrame(\"nowhere\", CFrame())", "Part not found."},
        {"renamePart(all(), \"x\")", "The argument to renamePart() cannot be all() or root()"},
        {"renamePart(\"nowhere\", \"x\")", "Could not find part"},
        {"removePart(\"p\")", "Instruction not implemented"},
        {"add(\"x\")", "Instruction not implemented"},
        {"copyTexCoord0ToTexCoord1(root())", "COPY_TEXCOORD0_TO_TEXCOORD1 currently implemented only for entire model"},
    };
    for (const auto& c : cases) {
        // Only a substring of the message has to match, so any surrounding text may change.
        const std::string error = preprocessError(*m.model, c.instruction);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.instruction << ": " << error;
    }
}

TEST(ArticulatedModelPreprocessTest, mergingJoinsOnlyMeshesThatCanShareADraw) {
    SmallModel m;
    Geometry* second = m.model->addGeometry("g2");
    const auto opaque = UniversalMaterial::createDiffuse(Color3(0.5f, 0.5f, 0.5f));
    UniversalMaterial::Specification seeThrough;
    seeThrough.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
    const auto transmissive = UniversalMaterial::create(seeThrough);
    struct Entry {
        const char* name;
        Geometry* geometry;
        std::shared_ptr<UniversalMaterial> material;
        bool twoSided;
    };
    // Six meshes: zeta and alpha match in geometry, material and sidedness. The others each differ
    // by geometry, by being two-sided, or by a transmissive material.
    const Entry entries[] = {
        {"zeta", m.geometry, opaque, false},   {"alpha", m.geometry, opaque, false},
        {"other", second, opaque, false},      {"double", m.geometry, opaque, true},
        {"glass1", m.geometry, transmissive, false}, {"glass2", m.geometry, transmissive, false},
    };
    for (const Entry& entry : entries) {
        Mesh* mesh = m.model->addMesh(entry.name, m.part, entry.geometry);
        mesh->material = entry.material;
        mesh->twoSided = entry.twoSided;
        mesh->cpuIndexArray = Array<int32_t>{0, 1, 2};
    }

    // OPAQUE merges only the zeta/alpha pair: 6 meshes become 5, and the merged mesh holds both
    // triangles, 6 indices.
    m.model->mergeMeshes(ArticulatedModel::OPAQUE);
    ASSERT_EQ(m.model->meshArray().size(), 5);
    EXPECT_EQ(m.model->meshArray()[0]->name, "alpha") << "the merged mesh takes the first name";
    EXPECT_EQ(m.model->meshArray()[0]->cpuIndexArray.size(), 6);

    // ALWAYS joins the transmissive pair, but never meshes of different geometry: their indices
    // would point into the wrong vertices.
    m.model->mergeMeshes(ArticulatedModel::ALWAYS);
    // 5 become 4 as the glass pair joins. "double" stays apart by its two-sided flag and "other"
    // by its geometry.
    ASSERT_EQ(m.model->meshArray().size(), 4);
    EXPECT_EQ(m.model->mesh("other")->geometry, second);
    EXPECT_EQ(m.model->mesh("other")->cpuIndexArray.size(), 3);
}

TEST(ArticulatedModelPreprocessTest, largeModelsGiveSpareCapacityBack) {
    // 48 bytes per vertex, 4 per index and 4 per second texture coordinate: 100,000 vertices with
    // 300,000 indices are 6,000,000 bytes and are compacted; with 50,000 indices they are exactly
    // 5,000,000 and are not, with one index more they are. Second coordinates count as well.
    const struct {
        int indexCount;
        bool texCoord1;
        bool compacted;
    } cases[] = {{300000, false, true}, {50000, false, false}, {50001, false, true}, {0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.indexCount << (c.texCoord1 ? " with texCoord1" : ""));
        SmallModel m;
        Mesh* mesh = m.model->addMesh("m", m.part, m.geometry);
        CPUVertexArray& vertices = m.geometry->cpuVertexArray;
        // Appending vertices one at a time leaves spare capacity, which compaction may give back.
        for (int i = 0; i < 100000; ++i) {
            vertices.vertex.append(vertexAt(Vector3(float(i), 0, 0)));
        }
        if (c.texCoord1) {
            vertices.hasTexCoord1 = true;
            for (int i = 0; i < 100000; ++i) {
                vertices.texCoord1.append(Vector2unorm16(Vector2(0.5f, 0.5f)));
            }
        }
        for (int i = 0; i < c.indexCount; ++i) {
            // i % 100000 keeps every index within the 100,000 vertices.
            mesh->cpuIndexArray.append(i % 100000);
        }
        ASSERT_GT(vertices.vertex.capacity(), 100000u) << "appending leaves room to grow";
        m.model->compactArrays();
        // Compacted means the capacity shrinks to exactly the size. The uncompacted case keeps its
        // spare room.
        EXPECT_EQ(vertices.vertex.capacity() == 100000u, c.compacted);
        if (c.indexCount > 0) {
            EXPECT_EQ(mesh->cpuIndexArray.capacity() == size_t(c.indexCount), c.compacted);
        }
        if (c.texCoord1) {
            EXPECT_EQ(vertices.texCoord1.capacity(), 100000u);
        }
        // The contents must survive compaction.
        EXPECT_EQ(vertices.vertex[99999].position.x, 99999.0f);
    }
}

} // namespace
} // namespace Tarrow
