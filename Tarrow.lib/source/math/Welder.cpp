// Vertex welding over a fixed grid of buckets.
#include <Tarrow/math/Welder.h>

#include <Tarrow/core/Set.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Tarrow::_internal {

// The welder holds references to all four arrays, so it lives only for this call; run fills
// newPositions, oldToNew and newToOld.
void Welder::weld(const Array<Vector3>& oldPositions, Array<Vector3>& newPositions, Array<int>& oldToNew,
                  Array<int>& newToOld, float radius) {
    const auto welder = std::make_unique<Welder>(oldPositions, newPositions, oldToNew, newToOld, radius);
    welder->run();
}

// A NaN, infinite, zero or negative radius becomes 0, which welds only positions that are exactly
// equal.
Welder::Welder(const Array<Vector3>& oldPositions, Array<Vector3>& newPositions, Array<int>& oldToNew,
               Array<int>& newToOld, float radius)
    : m_oldPositions(oldPositions), m_newPositions(newPositions), m_oldToNew(oldToNew), m_newToOld(newToOld),
      m_radius(std::isfinite(radius) && radius > 0.0f ? radius : 0.0f) {
    // The bounds cover finite positions only; with none, lo and hi stay infinite, but then no
    // position ever reaches the grid.
    Vector3 lo = Vector3::inf();
    Vector3 hi = -Vector3::inf();
    for (const Vector3& position : oldPositions) {
        if (!position.isFinite()) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (position[axis] < lo[axis]) {
                lo[axis] = position[axis];
            }
            if (position[axis] > hi[axis]) {
                hi[axis] = position[axis];
            }
        }
    }
    m_lo = lo;
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = hi[axis] - lo[axis];
        // A flat axis (every finite point has, say, z = 0) gets factor 1, so all its points fall
        // in cell 0 instead of dividing by zero.
        m_invExtent[axis] = fuzzyEq(extent, 0.0f) ? 1.0f : 1.0f / extent;
    }
}

int Welder::bucketIndex(const Vector3& point) const {
    int cell[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float scaled = (point[axis] - m_lo[axis]) * m_invExtent[axis] * float(gridSize);
        // Clamped as a double: converting an out-of-range (or NaN) value to int is undefined.
        double c = std::floor(double(scaled));
        // Negatives and NaN both fail this test; points beyond the box, such as the radius
        // offsets, clamp into the edge cells.
        if (!(c >= 0.0)) {
            c = 0.0;
        }
        cell[axis] = int(std::min(c, double(gridSize - 1)));
    }
    return (cell[0] * gridSize + cell[1]) * gridSize + cell[2];
}

// Returns the nearest stored position in the point's cell when it lies within the radius;
// otherwise appends the point as a new position.
int Welder::findOrInsert(const Vector3& point) {
    const Array<int>& bucket = m_grid[bucketIndex(point)];
    int best = -1;
    float bestSquaredDistance = 0.0f;
    for (const int index : bucket) {
        const Vector3 delta = m_newPositions[index] - point;
        const float squaredDistance = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        // The first candidate is always taken; ties keep the earlier index.
        if (best == -1 || squaredDistance < bestSquaredDistance) {
            best = index;
            bestSquaredDistance = squaredDistance;
        }
    }
    if (best != -1 && bestSquaredDistance <= m_radius * m_radius) {
        return best;
    }

    const int index = m_newPositions.size();
    m_newPositions.append(point);
    Set<int> touched;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                // The new index goes into each cell holding one of the 27 points at -radius, 0 or
                // +radius per axis, its own cell included; the set keeps each cell once.
                touched.insert(bucketIndex(point + Vector3(float(dx), float(dy), float(dz)) * m_radius));
            }
        }
    }
    for (const int cell : touched) {
        m_grid[cell].append(index);
    }
    return index;
}

// Two passes: the first builds the new positions, the second maps each old position to the nearest
// of them, which may have been added after it.
void Welder::run() {
    m_newPositions.resize(0);
    // A position with an infinite or NaN coordinate is at no finite distance from anything, itself
    // included: it keeps a new position of its own, which no other position can find.
    Array<int> own;
    own.resize(size_t(m_oldPositions.size()));
    for (int j = 0; j < m_oldPositions.size(); ++j) {
        const Vector3& position = m_oldPositions[j];
        if (position.isFinite()) {
            own[j] = -1;
            findOrInsert(position);
        } else {
            own[j] = m_newPositions.size();
            m_newPositions.append(position);
        }
    }
    m_oldToNew.resize(size_t(m_oldPositions.size()));
    m_newToOld.resize(size_t(m_newPositions.size()));
    std::fill(m_newToOld.begin(), m_newToOld.end(), -1);
    for (int j = 0; j < m_oldPositions.size(); ++j) {
        // Each finite position was matched or inserted in the first pass, so this lookup finds one
        // within the radius and inserts nothing.
        const int newIndex = own[j] >= 0 ? own[j] : findOrInsert(m_oldPositions[j]);
        m_oldToNew[j] = newIndex;
        // A later old position overwrites an earlier one; a new position that no old one ends up
        // nearest to keeps -1.
        m_newToOld[newIndex] = j;
    }
}

} // namespace Tarrow::_internal
