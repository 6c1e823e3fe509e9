// Static algorithms over indexed triangle meshes: adjacency, welding, boundary edges, index arrays and grids.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class Image1;

/**
 Edge references: edge e is stored as e where it is used from its first vertex to its second and
 as ~e (always negative) where it is used the other way. NONE marks an absent face of an edge or
 an edge slot of a face not yet filled.
*/
class MeshAlg {
public:
    static constexpr int NONE = INT32_MIN;

    /** OpenGL primitive types that toIndexedTriList turns into triangles (their GL enumerant values). */
    enum PrimitiveType { TRIANGLE_STRIP = 5, TRIANGLE_FAN = 6, QUADS = 7, QUAD_STRIP = 8 };

    class Edge {
    public:
        /** buildAdjacency makes vertexIndex[0] <= vertexIndex[1]. */
        int vertexIndex[2] = {0, 0};
        /**
         faceIndex[0] runs from vertexIndex[0] to vertexIndex[1], faceIndex[1] the other way;
         either may be NONE. Exactly one NONE makes a boundary edge.
        */
        int faceIndex[2] = {-1, -1};

        bool boundary() const { return (faceIndex[0] == NONE) != (faceIndex[1] == NONE); }
    };

    class Face {
    public:
        int vertexIndex[3] = {0, 0, 0};
        /** Edge references (e or ~e), chained: slot 0 ends where slot 1 starts. */
        int edgeIndex[3] = {0, 0, 0};
    };

    class VertexAdjacency {
    public:
        /** e for each edge starting here, ~e for each edge ending here. */
        SmallArray<int, 6> edgeIndex;
        /** Every face that uses the vertex, once per use. */
        SmallArray<int, 6> faceIndex;
    };

    /** Positions with one normal per vertex. */
    class Geometry {
    public:
        Array<Vector3> vertexArray;
        Array<Vector3> normalArray;

        Geometry() = default;
        Geometry(const Geometry& other) = default;
        Geometry& operator=(const Geometry& other);
    };

    /**
     The adjacency of a triangle list (length a multiple of 3, every index below
     positions.size(); callers guarantee both). Edges whose two faces pair up come first, the
     boundary edges after them. Faces that use an edge in the same direction are never joined:
     each gets its own boundary edge; an edge with more than two faces makes further edges, the
     partner of each face chosen by the most similar face normal.
    */
    static void buildAdjacency(const Array<Vector3>& positions, const Array<int>& indexArray, Array<Face>& faceArray,
                               Array<Edge>& edgeArray, Array<VertexAdjacency>& vertexArray);

    /**
     Rewrites an adjacency so that positions within radius of each other count as one vertex
     (one input index stands for the whole cluster), then stitches the boundary edges that now
     meet. Positions are left unchanged; faces and edges that became degenerate stay in the arrays.
    */
    static void mergeCoincidentVertices(const Array<Vector3>& positions, Array<Face>& faceArray, Array<Edge>& edgeArray,
                                        Array<VertexAdjacency>& vertexArray, float radius);

    /** Joins pairs of boundary edges that run between the same two vertices with compatible faces. */
    static void weldBoundaryEdges(Array<Face>& faceArray, Array<Edge>& edgeArray, Array<VertexAdjacency>& vertexArray);

    /** Edges with exactly one face. */
    static int countBoundaryEdges(const Array<Edge>& edgeArray);

    /**
     n values from start: with skip 0 consecutive; otherwise runs of run consecutive values with
     skip values left out after each run.
    */
    static void createIndexArray(int n, Array<int>& array, int start = 0, int run = 1, int skip = 0);

    /** Appends to triList the triangles that indexArray describes as the given primitive; another type fails. */
    static void toIndexedTriList(const Array<int>& indexArray, PrimitiveType primitive, Array<int>& triList);

    /**
     A grid of wCells x hCells cells over the unit square of the xz plane ((wCells + 1) x
     (hCells + 1) vertices, row after row), both triangles of each cell counter-clockwise seen from
     +y. A height map sets each vertex's y from its nearest map value, column
     round((map width - 1) * x / wCells) with halves up and likewise the row (read with the map's
     wrap mode); spaceCentered moves the square to -0.5 ... 0.5 after the height and texture coordinate
     are taken; frame then places every point. twoSided appends copied vertices with every
     triangle reversed. wCells and hCells are at least 1.
    */
    static void generateGrid(Array<Vector3>& positions, Array<Vector2>& textureCoordinates, Array<int>& triList,
                             int wCells = 10, int hCells = 10, const Vector2& textureScale = Vector2(1, 1),
                             bool spaceCentered = true, bool twoSided = false,
                             const CoordinateFrame& frame = CoordinateFrame(),
                             const std::shared_ptr<Image1>& heightMap = nullptr);
};

} // namespace Tarrow
