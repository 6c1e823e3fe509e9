// Walks a ray cell by cell through a regular 3-D grid, in the order the ray meets the cells.
#pragma once

#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector3int32.h>

namespace Tarrow {

/**
 A caller loops: while insideGrid, examine the cell at index (entered at enterDistance, left at the
 smallest tMax), then advance(). Ray directions are unit vectors, so times are distances.
*/
class RayGridTraversal {
public:
    Vector3int32 numCells;
    /** The current cell, plus the index offset given at construction. */
    Vector3int32 index;
    /** +1, -1 or 0 per axis: the sign of the ray direction. */
    Vector3int32 step;
    /** Distance along the ray between two boundary crossings of each axis. */
    Vector3 tDelta;
    /** Where the current cell was entered; 0 when the ray starts inside the grid. */
    float enterDistance = 0.0f;
    /** Where the ray crosses the next cell boundary of each axis. */
    Vector3 tMax;
    /** The axis crossed to enter the current cell, whose face towards -step[enterAxis] was the entry. */
    int32_t enterAxis = 0;
    Ray ray;
    Vector3 cellSize;
    bool insideGrid = true;
    /** Per axis the first index outside the grid in the direction of travel. */
    Vector3int32 exitIndex;
    /** True until the first step: the current cell holds the ray's origin. */
    bool insideCell = true;

    /**
     The grid spans numCells * cellSize from gridOrigin. A ray that starts outside is moved to the
     first cell it enters; one that misses leaves insideGrid false.
    */
    RayGridTraversal(const Ray& ray, const Vector3int32& numCells, const Vector3& cellSize,
                     const Vector3& gridOrigin = Vector3::zero(), const Vector3int32& indexOffset = Vector3int32());

    /** Moves to the next cell; ties between axes go to the later axis. */
    void advance();

    /**
     Where a ray with a unit direction enters the box, with a bounding-sphere early-out; true with
     inside set and location = origin when the origin is inside.
    */
    static bool boxEntry(const Ray& ray, const Vector3& inverseDirection, const AABox& box, const Vector3& center,
                         float radiusSquared, Vector3& location, bool& inside);
};

} // namespace Tarrow
