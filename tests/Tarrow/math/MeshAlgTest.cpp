// Mesh adjacency, welding of coincident vertices, boundary edges and index arrays.
#include <Tarrow/math/MeshAlg.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Tarrow;

namespace {

// Marks an empty face or edge slot.
constexpr int NONE = MeshAlg::NONE;

// Holds the three outputs of buildAdjacency together.
struct Adjacency {
    Array<MeshAlg::Face> faces;
    Array<MeshAlg::Edge> edges;
    Array<MeshAlg::VertexAdjacency> vertices;
};

Adjacency adjacencyOf(const Array<Vector3>& positions, const Array<int>& triangles) {
    Adjacency result;
    MeshAlg::buildAdjacency(positions, triangles, result.faces, result.edges, result.vertices);
    return result;
}

// Copies an inline small array into an Array so it can be compared and searched with contains().
Array<int> toArray(const SmallArray<int, 6>& list) {
    Array<int> result;
    for (int i = 0; i < list.size(); ++i) {
        result.append(list[i]);
    }
    return result;
}

// The face's three signed edge references in slot order.
Array<int> slotsOf(const MeshAlg::Face& face) {
    return {face.edgeIndex[0], face.edgeIndex[1], face.edgeIndex[2]};
}

// A reference e >= 0 means the edge is used forward, and ~e means it is used backward. For example
// ~3 = -4, and edgeOf(-4) gives 3 back.
int edgeOf(int reference) {
    return reference >= 0 ? reference : ~reference;
}

// Whatever the mesh, each face's slots name edges that run along its own sides in its own direction,
// chained corner to corner, and each edge names the faces that hold it.
void expectConsistent(const Adjacency& mesh) {
    // A forward reference means the face runs from vertexIndex[0] to vertexIndex[1] and sits in
    // faceIndex[0]; a backward one reverses both.
    for (int f = 0; f < mesh.faces.size(); ++f) {
        const MeshAlg::Face& face = mesh.faces[f];
        int previousExit = -1;
        for (int slot = 0; slot < 3; ++slot) {
            const int reference = face.edgeIndex[slot];
            ASSERT_NE(reference, NONE) << "face " << f;
            const MeshAlg::Edge& edge = mesh.edges[edgeOf(reference)];
            const int from = reference >= 0 ? edge.vertexIndex[0] : edge.vertexIndex[1];
            const int to = reference >= 0 ? edge.vertexIndex[1] : edge.vertexIndex[0];
            EXPECT_EQ(edge.faceIndex[reference >= 0 ? 0 : 1], f) << "face " << f << " slot " << slot;
            bool isSide = false;
            // (from, to) must be consecutive in the face's cyclic vertex order.
            for (int k = 0; k < 3; ++k) {
                isSide = isSide || (face.vertexIndex[k] == from && face.vertexIndex[(k + 1) % 3] == to);
            }
            EXPECT_TRUE(isSide) << "face " << f << " slot " << slot;
            // Each slot must begin where the previous one ended; slot 0 has no predecessor to
            // check.
            if (slot > 0) {
                EXPECT_EQ(from, previousExit) << "face " << f << " slot " << slot;
            }
            previousExit = to;
        }
    }
    for (int e = 0; e < mesh.edges.size(); ++e) {
        const MeshAlg::Edge& edge = mesh.edges[e];
        for (int side = 0; side < 2; ++side) {
            if (edge.faceIndex[side] != NONE) {
                const MeshAlg::Face& face = mesh.faces[edge.faceIndex[side]];
                // Side 0 of edge e is referenced as e and side 1 as ~e, and the face must hold
                // that reference exactly once.
                const int reference = side == 0 ? e : ~e;
                EXPECT_TRUE(std::count(face.edgeIndex, face.edgeIndex + 3, reference) == 1) << "edge " << e;
            }
        }
        // Vertex edge lists use the same signs: e at the edge's first vertex and ~e at its second.
        EXPECT_TRUE(toArray(mesh.vertices[edge.vertexIndex[0]].edgeIndex).contains(e));
        EXPECT_TRUE(toArray(mesh.vertices[edge.vertexIndex[1]].edgeIndex).contains(~e));
    }
}

// A counter-clockwise unit square in the z = 0 plane.
const Array<Vector3> unitSquare = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};

} // namespace

TEST(MeshAlg, twoTrianglesGiveTheSharedEdgeFirstAndTheBoundaryInReverseCreationOrder) {
    const Adjacency mesh = adjacencyOf(unitSquare, {0, 1, 2, 0, 2, 3});
    // Each row is {vertexIndex[0], vertexIndex[1], faceIndex[0], faceIndex[1]}. Edge 0 is the
    // diagonal 0-2, used forward by face 1 (0 to 2) and backward by face 0 (2 to 0).
    const int expectedEdges[5][4] = {{0, 2, 1, 0}, {2, 3, 1, NONE}, {1, 2, 0, NONE}, {0, 3, NONE, 1}, {0, 1, 0, NONE}};
    ASSERT_EQ(mesh.edges.size(), 5);
    for (int e = 0; e < 5; ++e) {
        const MeshAlg::Edge& edge = mesh.edges[e];
        EXPECT_EQ(edge.vertexIndex[0], expectedEdges[e][0]) << e;
        EXPECT_EQ(edge.vertexIndex[1], expectedEdges[e][1]) << e;
        EXPECT_EQ(edge.faceIndex[0], expectedEdges[e][2]) << e;
        EXPECT_EQ(edge.faceIndex[1], expectedEdges[e][3]) << e;
    }
    ASSERT_EQ(mesh.faces.size(), 2);
    // Face 0 (0,1,2) runs along edge 4 (0-1) and edge 2 (1-2) forward, then back along edge 0 from
    // 2 to 0.
    EXPECT_EQ(slotsOf(mesh.faces[0]), (Array<int>{4, 2, ~0}));
    EXPECT_EQ(slotsOf(mesh.faces[1]), (Array<int>{0, 1, ~3}));
    // Every edge except the shared diagonal has only one face.
    EXPECT_EQ(MeshAlg::countBoundaryEdges(mesh.edges), 4);

    ASSERT_EQ(mesh.vertices.size(), 4);
    EXPECT_EQ(toArray(mesh.vertices[0].faceIndex), (Array<int>{0, 1}));
    EXPECT_EQ(toArray(mesh.vertices[1].faceIndex), (Array<int>{0}));
    // Vertex 0 starts edges 0, 3 and 4, so all its references are non-negative. Vertex 2 ends
    // edges 0 and 2 and starts edge 1.
    EXPECT_EQ(toArray(mesh.vertices[0].edgeIndex), (Array<int>{0, 3, 4}));
    EXPECT_EQ(toArray(mesh.vertices[2].edgeIndex), (Array<int>{~0, 1, ~2}));
    expectConsistent(mesh);
}

TEST(MeshAlg, closedTetrahedronHasNoBoundary) {
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    // Each face is wound so that every edge is used once in each direction, leaving 6 edges with
    // no boundary.
    const Adjacency mesh = adjacencyOf(positions, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    EXPECT_EQ(mesh.edges.size(), 6);
    EXPECT_EQ(MeshAlg::countBoundaryEdges(mesh.edges), 0);
    for (const MeshAlg::Edge& edge : mesh.edges) {
        // In this mesh every edge is stored with its lower vertex index first.
        EXPECT_LT(edge.vertexIndex[0], edge.vertexIndex[1]);
    }
    for (const MeshAlg::VertexAdjacency& vertex : mesh.vertices) {
        EXPECT_EQ(vertex.edgeIndex.size(), 3);
        EXPECT_EQ(vertex.faceIndex.size(), 3);
    }
    expectConsistent(mesh);
}

TEST(MeshAlg, facesUsingAnEdgeInTheSameDirectionAreNeverJoined) {
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0)};
    // Both faces run 0 to 1, so they cannot share one edge. The pair 0-1 gets two edges, each with
    // only a forward face.
    const Adjacency mesh = adjacencyOf(positions, {0, 1, 2, 0, 1, 3});
    EXPECT_EQ(mesh.edges.size(), 6);
    EXPECT_EQ(MeshAlg::countBoundaryEdges(mesh.edges), 6);
    int onSharedPair = 0;
    for (const MeshAlg::Edge& edge : mesh.edges) {
        if (edge.vertexIndex[0] == 0 && edge.vertexIndex[1] == 1) {
            ++onSharedPair;
            EXPECT_NE(edge.faceIndex[0], NONE);
            EXPECT_EQ(edge.faceIndex[1], NONE);
        }
    }
    EXPECT_EQ(onSharedPair, 2);
    expectConsistent(mesh);
}

TEST(MeshAlg, threeFacesOnOneEdgePairTheLastWithTheForwardFaceOfClosestNormal) {
    // Edge 0-1 along x. Face C uses it backwards and is added last; the forward faces A and B
    // compete for it by how well their normals agree with C's (C's normal is -z).
    const Vector3 belowInPlane(0.5f, -1, 0);  // a forward face with normal -z
    const Vector3 aboveUpright(0.5f, 0, 1);   // a forward face with normal -y
    // Face A is 0, face B is 1, and face C (the third triangle) is 2; expectedPartner is which
    // forward face C should join.
    struct Case {
        Vector3 apexA;
        Vector3 apexB;
        int expectedPartner;
    };
    // Two faces in C's plane tie; the scan runs from the newest reference back, so B comes first and keeps it.
    const Case cases[] = {
        {belowInPlane, aboveUpright, 0}, {aboveUpright, belowInPlane, 1}, {belowInPlane, Vector3(0.5f, -2, 0), 1}};
    // C = (1,0,4) has normal (-1,0,0) x (-0.5,1,0) = (0,0,-1).
    for (const Case& c : cases) {
        const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), c.apexA, c.apexB, Vector3(0.5f, 1, 0)};
        const Adjacency mesh = adjacencyOf(positions, {0, 1, 2, 0, 1, 3, 1, 0, 4});
        int joined = 0;
        for (const MeshAlg::Edge& edge : mesh.edges) {
            // Only one edge on the pair 0-1 may carry C on its backward side.
            if (edge.vertexIndex[0] == 0 && edge.vertexIndex[1] == 1 && edge.faceIndex[1] != NONE) {
                ++joined;
                EXPECT_EQ(edge.faceIndex[1], 2);
                EXPECT_EQ(edge.faceIndex[0], c.expectedPartner);
            }
        }
        EXPECT_EQ(joined, 1);
        expectConsistent(mesh);
    }
}

TEST(MeshAlg, backwardFaceWithoutForwardPartnerGetsItsOwnEdge) {
    // References on 0-1 in order: A forward, B backward, C backward. C joins A; B stays alone.
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, -1, 0),
                                      Vector3(0.5f, 0, 1), Vector3(0.5f, 1, 0)};
    // A = (0,1,2), B = (1,0,3) and C = (1,0,4).
    const Adjacency mesh = adjacencyOf(positions, {0, 1, 2, 1, 0, 3, 1, 0, 4});
    int pairs = 0;
    int alone = 0;
    for (const MeshAlg::Edge& edge : mesh.edges) {
        if (edge.vertexIndex[0] != 0 || edge.vertexIndex[1] != 1) {
            continue;
        }
        // The forward face A pairs with the later backward face C rather than with B.
        if (edge.faceIndex[0] != NONE && edge.faceIndex[1] != NONE) {
            ++pairs;
            EXPECT_EQ(edge.faceIndex[0], 0);
            EXPECT_EQ(edge.faceIndex[1], 2);
        } else {
            ++alone;
            EXPECT_EQ(edge.faceIndex[0], NONE);
            EXPECT_EQ(edge.faceIndex[1], 1);
        }
    }
    EXPECT_EQ(pairs, 1);
    EXPECT_EQ(alone, 1);
    expectConsistent(mesh);
}

TEST(MeshAlg, repeatedVertexMakesADegenerateEdgeUsedBackwards) {
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0)};
    // The triangle (0,0,1) repeats vertex 0, which is therefore listed twice in its face list.
    const Adjacency mesh = adjacencyOf(positions, {0, 0, 1});
    EXPECT_EQ(toArray(mesh.vertices[0].faceIndex), (Array<int>{0, 0}));
    int degenerate = 0;
    for (const MeshAlg::Edge& edge : mesh.edges) {
        // The side from 0 to 0 becomes its own edge, with face 0 only on the backward side.
        if (edge.vertexIndex[0] == 0 && edge.vertexIndex[1] == 0) {
            ++degenerate;
            EXPECT_EQ(edge.faceIndex[0], NONE);
            EXPECT_EQ(edge.faceIndex[1], 0);
        }
    }
    EXPECT_EQ(degenerate, 1);
    // Even a degenerate face fills all three slots.
    for (const int reference : mesh.faces[0].edgeIndex) {
        EXPECT_NE(reference, NONE);
    }
}

TEST(MeshAlg, manyNeighboursAndFacesPerEdgeSpillOutOfTheInlineSlots) {
    // A fan of 12 triangles around vertex 0, each side edge used by both neighbours, plus five
    // extra faces stacked on the edge 0-1: buckets and face lists both overflow.
    Array<Vector3> positions = {Vector3(0, 0, 0)};
    Array<int> triangles;
    const int fan = 12;
    for (int i = 0; i < fan; ++i) {
        // Twelve rim vertices evenly spaced on the unit circle.
        const float angle = float(i) * 6.2831853f / float(fan);
        positions.append(Vector3(std::cos(angle), std::sin(angle), 0));
    }
    for (int i = 0; i < fan; ++i) {
        triangles.append(0);
        triangles.append(1 + i);
        // The modulo closes the fan: the last triangle is (0, 12, 1). Each spoke is used forward
        // by one triangle and backward by the next, giving 12 paired spokes and 12 boundary rim
        // edges.
        triangles.append(1 + (i + 1) % fan);
    }
    const Adjacency closedFan = adjacencyOf(positions, triangles);
    EXPECT_EQ(closedFan.edges.size(), 2 * fan);
    EXPECT_EQ(MeshAlg::countBoundaryEdges(closedFan.edges), fan);
    expectConsistent(closedFan);

    for (int k = 0; k < 5; ++k) {
        positions.append(Vector3(0.5f, 0.1f * float(k), 1.0f));
        // Even k adds a face running 0 to 1 and odd k one running 1 to 0. The apex is the position
        // just appended.
        triangles.append(k % 2 == 0 ? 0 : 1);
        triangles.append(k % 2 == 0 ? 1 : 0);
        triangles.append(positions.size() - 1);
    }
    const Adjacency stacked = adjacencyOf(positions, triangles);
    int onEdge = 0;
    for (const MeshAlg::Edge& edge : stacked.edges) {
        onEdge += edge.vertexIndex[0] == 0 && edge.vertexIndex[1] == 1 ? 1 : 0;
    }
    // Seven faces on 0-1: four forward (the fan's and three stacked), three backward (two stacked and the fan's last).
    EXPECT_EQ(onEdge, 4);
    expectConsistent(stacked);
}

TEST(MeshAlg, mergingDuplicatedPositionsStitchesTheSharedEdge) {
    // Two consistently wound triangles that share the side 1-2 only through copies 3 and 4.
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                      Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)};
    // Face 1 (3,5,4) runs from copy 4 to copy 3, the reverse of face 0's 1 to 2, so the winding
    // agrees. Before merging, though, the two faces share no vertex, giving 6 boundary edges.
    Adjacency mesh = adjacencyOf(positions, {0, 1, 2, 3, 5, 4});
    const int before = MeshAlg::countBoundaryEdges(mesh.edges);
    EXPECT_EQ(before, 6);
    // Positions within 1e-5 of each other are treated as one vertex. The two boundary edges along
    // 1-2 become one interior edge, so 6 edges become 5 and the boundary count drops by 2.
    MeshAlg::mergeCoincidentVertices(positions, mesh.faces, mesh.edges, mesh.vertices, 1e-5f);
    EXPECT_EQ(MeshAlg::countBoundaryEdges(mesh.edges), before - 2);
    EXPECT_EQ(mesh.edges.size(), 5);

    // Copies collapse onto one representative each, and nothing refers to the other copy any more.
    const int one = mesh.faces[0].vertexIndex[1];
    const int two = mesh.faces[0].vertexIndex[2];
    EXPECT_EQ(mesh.faces[1].vertexIndex[0], one);
    EXPECT_EQ(mesh.faces[1].vertexIndex[2], two);
    const int otherOne = one == 1 ? 3 : 1;
    EXPECT_TRUE(mesh.vertices[otherOne].faceIndex.empty());
    EXPECT_TRUE(mesh.vertices[otherOne].edgeIndex.empty());
    EXPECT_EQ(toArray(mesh.vertices[one].faceIndex), (Array<int>{0, 1}));
    expectConsistent(mesh);
}

TEST(MeshAlg, mergingLeavesBoundaryEdgesWithIncompatibleFacesApart) {
    // The copies meet, but both faces use the side 1-2 in the same direction.
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                      Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)};
    // Face 1 (3,4,5) runs from copy 3 to copy 4, the same direction as face 0's 1 to 2, so merging
    // cannot join them.
    Adjacency mesh = adjacencyOf(positions, {0, 1, 2, 3, 4, 5});
    MeshAlg::mergeCoincidentVertices(positions, mesh.faces, mesh.edges, mesh.vertices, 1e-5f);
    EXPECT_EQ(MeshAlg::countBoundaryEdges(mesh.edges), 6);
    expectConsistent(mesh);
}

TEST(MeshAlg, countBoundaryEdgesIgnoresEdgesWithoutFaces) {
    Array<MeshAlg::Edge> edges;
    edges.resize(4);
    // Only rows 1 and 2 have exactly one face; an edge with two faces or with none is not counted.
    const int faces[4][2] = {{0, 1}, {NONE, 2}, {3, NONE}, {NONE, NONE}};
    for (int i = 0; i < 4; ++i) {
        edges[i].faceIndex[0] = faces[i][0];
        edges[i].faceIndex[1] = faces[i][1];
    }
    EXPECT_EQ(MeshAlg::countBoundaryEdges(edges), 2);
}

TEST(MeshAlg, createIndexArrayRunsAndSkips) {
    struct Case {
        int n, start, run, skip;
        Array<int> expected;
    };
    // Values come in runs of `run` consecutive numbers, with `skip` numbers left out between runs.
    // For example (6, 10, 2, 1) gives 10, 11, then skips 12, gives 13, 14, skips 15, and ends with
    // 16, 17.
    const Case cases[] = {
        {6, 10, 2, 1, {10, 11, 13, 14, 16, 17}},
        {6, 10, 2, 0, {10, 11, 12, 13, 14, 15}},
        {5, 0, 1, 2, {0, 3, 6, 9, 12}},
        {4, 7, 3, 1, {7, 8, 9, 11}},
        {0, 3, 1, 0, {}},
    };
    for (const Case& c : cases) {
        // The nine filler entries must be gone afterwards, so the array is replaced and not
        // appended to; n = 0 leaves it empty.
        Array<int> array = {99, 99, 99, 99, 99, 99, 99, 99, 99};
        MeshAlg::createIndexArray(c.n, array, c.start, c.run, c.skip);
        EXPECT_EQ(array, c.expected) << c.n << " " << c.start << " " << c.run << " " << c.skip;
    }
}

TEST(MeshAlg, toIndexedTriListAppendsTrianglesOfEachPrimitive) {
    struct Case {
        MeshAlg::PrimitiveType type;
        Array<int> indices;
        Array<int> expected;
    };
    const Case cases[] = {
        {MeshAlg::TRIANGLE_STRIP, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {MeshAlg::TRIANGLE_STRIP, {0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {MeshAlg::TRIANGLE_FAN, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {MeshAlg::QUADS, {0, 1, 2, 3}, {0, 1, 3, 1, 2, 3}},
        {MeshAlg::QUADS, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 3, 1, 2, 3}},
        {MeshAlg::QUAD_STRIP, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {MeshAlg::QUAD_STRIP, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
        {MeshAlg::QUAD_STRIP, {0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3}},
        {MeshAlg::TRIANGLE_STRIP, {0, 1}, {}},
        {MeshAlg::TRIANGLE_FAN, {0}, {}},
        {MeshAlg::QUADS, {0, 1, 2}, {}},
        {MeshAlg::QUAD_STRIP, {0, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        // The existing entries -7, -8 must survive, since triangles are appended after them.
        Array<int> triList = {-7, -8};
        MeshAlg::toIndexedTriList(c.indices, c.type, triList);
        Array<int> expected = {-7, -8};
        expected.append(c.expected);
        EXPECT_EQ(triList, expected) << "type " << int(c.type) << ", " << c.indices.size() << " indices";
    }
}

TEST(MeshAlg, toIndexedTriListRejectsOtherPrimitives) {
    TarrowTest::ThrowingFailureHook hook;
    Array<int> triList;
    try {
        // A value outside the handled primitive types fails a check with expression "false" and
        // message "Illegal argument".
        MeshAlg::toIndexedTriList({0, 1, 2}, MeshAlg::PrimitiveType(4), triList);
        FAIL() << "no failed check";
    } catch (const TarrowTest::FailedCheck& failed) {
        EXPECT_EQ(failed.expression, "false");
        EXPECT_EQ(failed.message, "Illegal argument");
    }
}

TEST(MeshAlg, geometryAssignmentTakesTheSourceSize) {
    MeshAlg::Geometry source;
    source.vertexArray = {Vector3(1, 2, 3), Vector3(4, 5, 6)};
    source.normalArray = {Vector3(0, 0, 1), Vector3(0, 1, 0)};
    MeshAlg::Geometry target;
    target.vertexArray.resize(7);
    target.normalArray.resize(3);
    // Assignment gives the target the source's sizes, so 7 and 3 elements shrink to 2.
    target = source;
    EXPECT_EQ(target.vertexArray, source.vertexArray);
    EXPECT_EQ(target.normalArray, source.normalArray);
}
