// Generated grids: vertex layout, winding, both sides, placement and height maps.
#include <Tarrow/math/MeshAlg.h>

#include <Tarrow/image/Image1.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace Tarrow;

namespace {

struct Grid {
    Array<Vector3> positions;
    Array<Vector2> textureCoordinates;
    Array<int> triangles;
};

Grid generate(int wCells, int hCells, const Vector2& scale, bool centred, bool twoSided,
              const CoordinateFrame& frame = CoordinateFrame(), const std::shared_ptr<Image1>& heights = nullptr) {
    Grid grid;
    // Leftovers must go: the outputs are emptied first.
    grid.positions.append(Vector3(9, 9, 9));
    grid.textureCoordinates.append(Vector2(9, 9));
    grid.triangles.append(99);
    MeshAlg::generateGrid(grid.positions, grid.textureCoordinates, grid.triangles, wCells, hCells, scale, centred,
                          twoSided, frame, heights);
    return grid;
}

Vector3 faceNormal(const Grid& grid, int t) {
    const Vector3& a = grid.positions[grid.triangles[3 * t]];
    const Vector3& b = grid.positions[grid.triangles[3 * t + 1]];
    const Vector3& c = grid.positions[grid.triangles[3 * t + 2]];
    return (b - a).cross(c - a);
}

} // namespace

TEST(MeshAlgGrid, singleCellOneAndTwoSided) {
    const Grid one = generate(1, 1, Vector2(1, 1), false, false);
    EXPECT_EQ(one.positions, (Array<Vector3>{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1)}));
    EXPECT_EQ(one.textureCoordinates, (Array<Vector2>{Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)}));
    EXPECT_EQ(one.triangles, (Array<int>{0, 3, 1, 0, 2, 3}));

    const Grid two = generate(1, 1, Vector2(1, 1), false, true);
    EXPECT_EQ(two.triangles, (Array<int>{0, 3, 1, 0, 2, 3, 7, 6, 4, 5, 7, 4}));
    ASSERT_EQ(two.positions.size(), 8);
    ASSERT_EQ(two.textureCoordinates.size(), 8);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(two.positions[i + 4], one.positions[i]);
        EXPECT_EQ(two.textureCoordinates[i + 4], one.textureCoordinates[i]);
    }
}

TEST(MeshAlgGrid, layoutWindingPlacementAndTextureScale) {
    const CoordinateFrame frame(Matrix3::fromAxisAngle(Vector3::unitX(), 1.5707964f), Vector3(10, 20, 30));
    const int w = 3, h = 2;
    const Grid flat = generate(w, h, Vector2(1, 1), true, true);
    const Grid placed = generate(w, h, Vector2(2, 4), true, true, frame);
    const int vertices = (w + 1) * (h + 1);
    ASSERT_EQ(flat.positions.size(), 2 * vertices);
    ASSERT_EQ(flat.triangles.size(), 2 * 6 * w * h);

    // Row after row, centred on the origin.
    EXPECT_EQ(flat.positions[0], Vector3(-0.5f, 0, -0.5f));
    EXPECT_EQ(flat.positions[w], Vector3(0.5f, 0, -0.5f));
    EXPECT_EQ(flat.positions[vertices - 1], Vector3(0.5f, 0, 0.5f));
    EXPECT_TRUE(flat.positions[w + 2].fuzzyEq(Vector3(1.0f / 3.0f - 0.5f, 0, 0)));

    // The front faces +y, the back -y.
    const int frontTriangles = 2 * w * h;
    for (int t = 0; t < 2 * frontTriangles; ++t) {
        EXPECT_GT(faceNormal(flat, t).y * (t < frontTriangles ? 1.0f : -1.0f), 0.0f) << t;
    }

    // Texture coordinates are scaled before centring; the frame moves every point.
    for (int i = 0; i < placed.positions.size(); ++i) {
        const Vector2& uv = flat.textureCoordinates[i];
        EXPECT_TRUE(placed.textureCoordinates[i].fuzzyEq(Vector2(uv.x * 2, uv.y * 4))) << i;
        EXPECT_TRUE(placed.positions[i].fuzzyEq(frame.pointToWorldSpace(flat.positions[i]))) << i;
    }
    EXPECT_EQ(placed.triangles, flat.triangles);
}

TEST(MeshAlgGrid, heightMapSetsYFromTheNearestMapValue) {
    const auto heights = Image1::create(3, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            heights->set(x, y, Color1(float(x) + 10.0f * float(y)));
        }
    }
    const Grid grid = generate(4, 4, Vector2(1, 1), false, false, CoordinateFrame(), heights);
    // Vertex column x reads map column int(2 * x / 4 + 0.5), and likewise for rows.
    const int mapIndex[] = {0, 1, 1, 2, 2};
    for (int z = 0; z <= 4; ++z) {
        for (int x = 0; x <= 4; ++x) {
            EXPECT_EQ(grid.positions[z * 5 + x].y, float(mapIndex[x]) + 10.0f * float(mapIndex[z])) << x << ", " << z;
        }
    }
}

TEST(MeshAlgGrid, everyVertexReadsTheNearestMapValueWithHalvesUp) {
    // One cell per map value, as a heightfield has. Even widths put a vertex exactly half-way
    // between two map columns; it must take the right-hand one. The expected index is
    // round((size - 1) * vertex / cells), worked out in double precision.
    const std::pair<int, int> sizes[] = {{82, 1}, {94, 3}, {110, 2}, {2, 7}, {1, 4}, {3, 82}, {256, 5}, {511, 2}};
    for (const auto& [width, height] : sizes) {
        const auto heights = Image1::create(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                heights->set(x, y, Color1(float(x) + 1000.0f * float(y)));
            }
        }
        const Grid grid = generate(width, height, Vector2(1, 1), true, false, CoordinateFrame(), heights);
        ASSERT_EQ(grid.positions.size(), (width + 1) * (height + 1));
        for (int z = 0; z <= height; ++z) {
            for (int x = 0; x <= width; ++x) {
                const int column = int(std::floor(double(width - 1) * double(x) / double(width) + 0.5));
                const int row = int(std::floor(double(height - 1) * double(z) / double(height) + 0.5));
                EXPECT_EQ(grid.positions[z * (width + 1) + x].y, float(column) + 1000.0f * float(row))
                    << width << " x " << height << ", vertex " << x << ", " << z;
            }
        }
        // The middle vertex of an even row or column lies exactly on the centre line.
        if (width % 2 == 0) {
            EXPECT_EQ(grid.positions[width / 2].x, 0.0f) << width;
            EXPECT_EQ(grid.textureCoordinates[width / 2].x, 0.5f) << width;
        }
    }
}
