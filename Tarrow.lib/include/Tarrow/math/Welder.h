// Merges vertex positions that lie within a radius of each other, with maps between old and new indices.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow::_internal {

/**
 One object per weld. A 32 x 32 x 32 grid of buckets over the positions' bounding box keeps each
 search to one bucket: a new position is registered in every cell its radius cube reaches, so a
 later point only scans its own cell. The grid is about 1.3 MB, which is why weld() keeps the
 object on the heap. Clusters are not transitive: a point joins the nearest new position in its
 bucket only when that one is within the radius; each new position is the first old position
 of its cluster, unchanged.
*/
class Welder {
public:
    static constexpr int gridSize = 32;

    /**
     Fills newPositions with one position per cluster, oldToNew with the new index of every old
     position and newToOld with the last old position that maps to each new one. With radius 0
     only exactly equal positions merge; a negative or non-finite radius counts as 0. A position
     with an infinite or NaN coordinate matches nothing, itself included, so each one becomes a
     new position of its own.
    */
    static void weld(const Array<Vector3>& oldPositions, Array<Vector3>& newPositions, Array<int>& oldToNew,
                     Array<int>& newToOld, float radius);

    /** Empty buckets; measures the bounding box of the finite positions of oldPositions. */
    Welder(const Array<Vector3>& oldPositions, Array<Vector3>& newPositions, Array<int>& oldToNew,
           Array<int>& newToOld, float radius);

    Welder(const Welder&) = delete;
    Welder& operator=(const Welder&) = delete;

    /** Fills the three outputs. */
    void run();

    /** The index of the new position that stands for point, appending point when none is near enough. */
    int findOrInsert(const Vector3& point);

    /** The bucket of a point; points outside the bounding box fall into the border cells. */
    int bucketIndex(const Vector3& point) const;

private:
    Array<int> m_grid[gridSize * gridSize * gridSize];

    const Array<Vector3>& m_oldPositions;
    Array<Vector3>& m_newPositions;
    Array<int>& m_oldToNew;
    Array<int>& m_newToOld;

    float m_radius;
    Vector3 m_lo;
    /** 1 / extent per axis, or 1 where the positions do not spread. */
    Vector3 m_invExtent;
};

} // namespace Tarrow::_internal
