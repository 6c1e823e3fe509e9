// RayGridTraversal: the incremental grid walk and its box entry test.
#include <Tarrow/math/RayGridTraversal.h>

#include <Tarrow/math/scalarMath.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {
} // namespace

// Works in grid-local coordinates, with the grid's low corner at the origin: it finds where the
// ray first reaches the grid box, then sets up each axis's cell index, step, crossing interval and
// next crossing time for advance to walk from.
RayGridTraversal::RayGridTraversal(const Ray& ray, const Vector3int32& numCells, const Vector3& cellSize,
                                   const Vector3& gridOrigin, const Vector3int32& indexOffset)
    : numCells(numCells), ray(ray), cellSize(cellSize) {
    const Ray working = (gridOrigin == Vector3::zero()) ? ray : Ray(ray.origin() - gridOrigin, ray.direction());
    const Vector3& origin = working.origin();
    const Vector3& direction = working.direction();

    const AABox grid(Vector3::zero(), numCells.toVector3() * cellSize);
    const Vector3 center = grid.center();
    const float radius = grid.extent().length() / 2.0f;

    Vector3 location = origin;
    bool inside;
    const Vector3 inverseDirection(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
    const bool hit = boxEntry(working, inverseDirection, grid, center, radius * radius, location, inside);
    if (inside) {
        location = origin;
    } else if (hit) {
        // Just before the box surface: the step at the end crosses into the first cell.
        enterDistance = (location - origin).length() - 1e-4f;
        location = origin + direction * enterDistance;
    } else {
        insideGrid = false;
    }

    for (int i = 0; i < 3; ++i) {
        // Floor, not truncation, so a coordinate of -0.5 with cell size 1 lands in cell -1, not 0.
        index[i] = roundToInt32(std::floor(location[i] / cellSize[i]));
        // Time to cross one whole cell: cell size 2 with direction 0.5 gives 4, and a zero
        // component divides to infinity.
        tDelta[i] = cellSize[i] / std::fabs(direction[i]);
        step[i] = (direction[i] > 0.0f) ? 1 : ((direction[i] < 0.0f) ? -1 : 0);
        const float offset = location[i] - float(index[i]) * cellSize[i];
        float distance;
        if (step[i] > 0) {
            // exitIndex is the first index past the grid in the stepping direction: numCells when
            // stepping up, and -1 when stepping down or not moving.
            exitIndex[i] = numCells[i];
            distance = cellSize[i] - offset;
        } else {
            exitIndex[i] = -1;
            distance = offset;
        }
        // Time of the first boundary crossing on this axis: an offset of 0.3 in a cell of size 1,
        // stepping up, leaves 0.7 to go; an axis that does not move gets infinity, so advance
        // picks any moving axis before it.
        tMax[i] = (direction[i] == 0.0f) ? infinityFloat : distance / std::fabs(direction[i]) + enterDistance;
    }
    if (indexOffset != Vector3int32()) {
        index += indexOffset;
        exitIndex += indexOffset;
    }
    if (!inside && hit) {
        advance();
    }
}

void RayGridTraversal::advance() {
    int axis;
    // Steps along the axis with the smallest next crossing time; ties go to the later axis, so
    // tMax (1, 1, 2) picks y and (1, 2, 1) picks z.
    if (tMax.x >= tMax.y) {
        axis = (tMax.y >= tMax.z) ? 2 : 1;
    } else {
        axis = (tMax.x >= tMax.z) ? 2 : 0;
    }
    enterAxis = axis;
    enterDistance = tMax[axis];
    index[axis] += step[axis];
    tMax[axis] += tDelta[axis];
    insideGrid = insideGrid && index[axis] != exitIndex[axis];
    insideCell = false;
}

// Returns whether the ray reaches the box, with the entry point in location; inside reports an
// origin already within the box, and location is then the origin.
bool RayGridTraversal::boxEntry(const Ray& ray, const Vector3& inverseDirection, const AABox& box,
                                const Vector3& center, float radiusSquared, Vector3& location, bool& inside) {
    const Vector3& origin = ray.origin();
    const Vector3& direction = ray.direction();
    const Vector3 toCenter = center - origin;
    const float along = toCenter.dot(direction);
    const float distanceSquared = toCenter.dot(toCenter);
    // Quick rejection against the bounding sphere: either the centre lies behind an origin that is
    // outside the sphere, or what remains after removing the part along the direction exceeds the
    // squared radius.
    if ((along < 0.0f && distanceSquared > radiusSquared) || distanceSquared - along * along > radiusSquared) {
        inside = false;
        return false;
    }
    inside = true;
    // -1 marks axes whose slab already holds the origin, or whose direction is zero, so they
    // cannot be chosen as the entry face.
    Vector3 maxT(-1.0f, -1.0f, -1.0f);
    const Vector3& low = box.low();
    const Vector3& high = box.high();
    for (int i = 0; i < 3; ++i) {
        if (origin[i] < low[i]) {
            location[i] = low[i];
            inside = false;
            if (direction[i] != 0.0f) {
                maxT[i] = (low[i] - origin[i]) * inverseDirection[i];
            }
        } else if (origin[i] > high[i]) {
            location[i] = high[i];
            inside = false;
            if (direction[i] != 0.0f) {
                maxT[i] = (high[i] - origin[i]) * inverseDirection[i];
            }
        }
    }
    if (inside) {
        location = origin;
        return true;
    }
    // The ray has entered every slab only at the largest of these times, so that face is the entry
    // face; equal times keep the lower axis.
    int axis = 0;
    if (maxT[1] > maxT[axis]) {
        axis = 1;
    }
    if (maxT[2] > maxT[axis]) {
        axis = 2;
    }
    if (!(maxT[axis] >= 0.0f)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (i == axis) {
            continue;
        }
        location[i] = origin[i] + maxT[axis] * direction[i];
        // The entry point must lie within the box on the other two axes, bounds included, or the
        // ray passes beside the box.
        if (!(location[i] >= low[i]) || location[i] > high[i]) {
            return false;
        }
    }
    return true;
}

} // namespace Tarrow
