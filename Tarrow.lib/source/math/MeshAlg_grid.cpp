// Grid meshes: flat or shaped by a height map, one- or two-sided.
#include <Tarrow/math/MeshAlg.h>

#include <Tarrow/image/Image1.h>
#include <Tarrow/math/CoordinateFrame.h>

#include <cstdint>

namespace Tarrow {

namespace {

// round((mapSize - 1) * vertex / cells) with halves up, in integers: a float product can land just
// under a half (82 cells: vertex 41 would read map value 40 instead of 41).
int nearestMapIndex(int vertex, int cells, int mapSize) {
    const int64_t numerator = 2 * int64_t(mapSize - 1) * int64_t(vertex) + int64_t(cells);
    return int(numerator / (2 * int64_t(cells)));
}

} // namespace

void MeshAlg::generateGrid(Array<Vector3>& positions, Array<Vector2>& textureCoordinates, Array<int>& triList,
                           int wCells, int hCells, const Vector2& textureScale, bool spaceCentered, bool twoSided,
                           const CoordinateFrame& frame, const std::shared_ptr<Image1>& heightMap) {
    positions.resize(0, false);
    textureCoordinates.resize(0, false);
    triList.resize(0, false);

    for (int z = 0; z <= hCells; ++z) {
        const float v = float(z) / float(hCells);
        for (int x = 0; x <= wCells; ++x) {
            const float u = float(x) / float(wCells);
            Vector3 point(u, 0.0f, v);
            textureCoordinates.append(Vector2(u * textureScale.x, v * textureScale.y));
            if (heightMap != nullptr) {
                const int mapX = nearestMapIndex(x, wCells, int(heightMap->width()));
                const int mapY = nearestMapIndex(z, hCells, int(heightMap->height()));
                point.y = heightMap->get(mapX, mapY).value;
            }
            if (spaceCentered) {
                point.x -= 0.5f;
                point.z -= 0.5f;
            }
            positions.append(frame.pointToWorldSpace(point));
        }
    }

    for (int z = 0; z < hCells; ++z) {
        for (int x = 0; x < wCells; ++x) {
            const int a = z * (wCells + 1) + x;
            triList.append(a);
            triList.append(a + wCells + 2);
            triList.append(a + 1);
            triList.append(a);
            triList.append(a + wCells + 1);
            triList.append(a + wCells + 2);
        }
    }

    if (twoSided) {
        // The back side reuses copies of the vertices with every triangle's order reversed.
        Array<int> back = triList;
        back.reverse();
        const int offset = positions.size();
        for (int& index : back) {
            index += offset;
        }
        triList.append(back);
        positions.append(Array<Vector3>(positions));
        textureCoordinates.append(Array<Vector2>(textureCoordinates));
    }
}

} // namespace Tarrow
