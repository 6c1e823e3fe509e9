// HeightfieldModel: its specification, construction (elevation texture, shaders, the shared tile
// mesh), posing into tiles, and ray picks walked cell by cell over the elevation image.
#include <GLTarrow/model/HeightfieldModel.h>

#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/model/ModelHit.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color1uint8.h>
#include <Tarrow/math/MeshAlg.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/RayGridTraversal.h>
#include <Tarrow/math/Vector3int32.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tarrow {

// ---- Specification --------------------------------------------------------------------------

namespace {

/** A pixel count as scene files write it: the nearest integer, saturated (Any's int conversion). */
void readPixelCount(AnyTableReader& reader, const char* key, int& destination) {
    Any value;
    // When the key is absent the destination keeps whatever value it held before, so an omitted
    // field falls back to the Specification's default.
    if (reader.getIfPresent(key, value)) {
        // A present but non-numeric value is reported through verifyType instead of being
        // converted.
        value.verifyType(Any::NUMBER);
        destination = int(value);
    }
}

// Same pattern as readPixelCount, but number() keeps the fraction, so 0.25 stays 0.25 where a
// pixel count would round to an integer.
void readLength(AnyTableReader& reader, const char* key, float& destination) {
    Any value;
    if (reader.getIfPresent(key, value)) {
        value.verifyType(Any::NUMBER);
        destination = float(value.number());
    }
}

} // namespace

// Only filename is required, and it must be a string; every other field keeps its default when
// absent.
HeightfieldModel::Specification::Specification(const Any& any) {
    AnyTableReader reader("HeightfieldModel::Specification", any);
    Any value;
    // verify with a false condition reports the missing filename against this Any.
    any.verify(reader.getIfPresent("filename", value), "Expected a filename field in HeightfieldModel::Specification");
    value.verifyType(Any::STRING);
    filename = value.string();

    readPixelCount(reader, "pixelsPerTileSide", pixelsPerTileSide);
    readPixelCount(reader, "pixelsPerQuadSide", pixelsPerQuadSide);
    readLength(reader, "metersPerPixel", metersPerPixel);
    readLength(reader, "maxElevation", maxElevation);
    readLength(reader, "metersPerTexCoord", metersPerTexCoord);
    // The material is replaced only when the key is present; otherwise the default material
    // specification stays.
    if (reader.getIfPresent("material", value)) {
        material = UniversalMaterial::Specification(value);
    }
    // Other keys are left alone: scene files may carry notes for other tools.

    const String problem = check();
    if (!problem.empty()) {
        any.verify(false, "HeightfieldModel::Specification: " + problem);
    }
}

// Returns an empty string when the specification is usable, otherwise only the first problem
// found. The order is the two pixel counts, then the rounded quad count, then the three lengths.
String HeightfieldModel::Specification::check() const {
    const auto countProblem = [](const char* key, int count) -> String {
        if (count < 1 || count > maxPixelsPerSide) {
            return format("%s is %d; it must be from 1 to %d", key, count, maxPixelsPerSide);
        }
        return String();
    };
    String problem = countProblem("pixelsPerTileSide", pixelsPerTileSide);
    // The quad side is tested only when the tile side passed, so a single message comes back.
    if (problem.empty()) {
        problem = countProblem("pixelsPerQuadSide", pixelsPerQuadSide);
    }
    if (!problem.empty()) {
        return problem;
    }
    // Both counts are at least 1 here, so the division inside quadsPerTileSide cannot be by zero.
    const int q = quadsPerTileSide();
    // Rounding makes this the case exactly when the quad side exceeds twice the tile side: 64/128
    // rounds to 1, but 64/129 is 0.496, which rounds to 0.
    if (q < 1) {
        return format("pixelsPerQuadSide %d is more than twice pixelsPerTileSide %d, so a tile would have no quads",
                      pixelsPerQuadSide, pixelsPerTileSide);
    }
    if (q > maxQuadsPerTileSide) {
        return format("pixelsPerTileSide %d / pixelsPerQuadSide %d gives %d quads along a tile side; at most %d fit",
                      pixelsPerTileSide, pixelsPerQuadSide, q, maxQuadsPerTileSide);
    }
    const struct {
        const char* key;
        float value;
    } lengths[] = {{"metersPerPixel", metersPerPixel},
                   {"metersPerTexCoord", metersPerTexCoord},
                   {"maxElevation", maxElevation}};
    for (const auto& length : lengths) {
        // Zero or non-finite sizes leave the picking grid without cells (division by zero).
        if (!(length.value > 0.0f) || !std::isfinite(length.value)) {
            return format("%s is %g; it must be positive and finite", length.key, double(length.value));
        }
    }
    return String();
}

int HeightfieldModel::Specification::quadsPerTileSide() const {
    // Rounds to the nearest integer, with ties going up: 256/3 = 85.33 gives 85, and 100/8 = 12.5
    // gives 13. Both counts are positive, so truncation after adding 0.5 acts as rounding.
    return int(float(pixelsPerTileSide) / float(pixelsPerQuadSide) + 0.5f);
}

// ---- Construction ---------------------------------------------------------------------------

std::shared_ptr<HeightfieldModel> HeightfieldModel::create(const Specification& specification, const String& name) {
    return std::shared_ptr<HeightfieldModel>(new HeightfieldModel(specification, name));
}

HeightfieldModel::HeightfieldModel(const Specification& specification, const String& name)
    : m_specification(specification), m_name(name) {
    // The check is repeated here so that a specification that never went through the Any
    // constructor fails with a ParseError before any file or GPU work. The line and column are
    // both 0.
    const String problem = specification.check();
    if (!problem.empty()) {
        throw ParseError(specification.filename, 0, 0, "HeightfieldModel::Specification: " + problem);
    }
    const String filename = System::findDataFile(specification.filename);
    // R8 keeps one 8-bit channel, so elevations come in 256 steps from 0 to maxElevation.
    m_elevation = Texture::fromFile(filename, ImageFormat::R8(), Texture::DIM_2D, Texture::Settings::video(),
                                    Texture::Preprocess::defaults());
    // The CPU copy is read back from the texture rather than from the file, so picks sample the
    // same texels the shaders see after preprocessing.
    m_elevationImage = m_elevation->toImage(ImageFormat::R8());
    // Cached before generateGeometry, which reads it.
    m_quadsPerTileSide = specification.quadsPerTileSide();
    m_material = UniversalMaterial::create(specification.material);
    loadShaders();
    generateGeometry();
}

void HeightfieldModel::loadShaders() {
    const auto find = [](const char* name) { return System::findDataFile(name); };
    m_shader = Shader::fromFiles(find("shader/HeightfieldModel/HeightfieldModel_Tile_render.vrt"),
                                 find("shader/UniversalSurface/UniversalSurface_render.pix"));
    m_gbufferShader = Shader::fromFiles(find("shader/HeightfieldModel/HeightfieldModel_Tile_gbuffer.vrt"),
                                        find("shader/UniversalSurface/UniversalSurface_gbuffer.pix"));
    // The depth-only pass has no pixel shader of its own.
    m_depthShader = Shader::fromFiles(find("shader/HeightfieldModel/HeightfieldModel_Tile_depth.vrt"));
}

// Builds one q-by-q quad grid that every tile of this model shares; tiles differ only in their
// matrix and their pixel offset.
void HeightfieldModel::generateGeometry() {
    const int q = m_quadsPerTileSide;
    Array<Vector3> unitPositions;
    Array<Vector2> unusedTexCoords;
    Array<int> indices;
    // Only the vertex count and the indices are used from the generated grid; its positions and
    // texture coordinates are replaced below.
    MeshAlg::generateGrid(unitPositions, unusedTexCoords, indices, q, q, Vector2(1, 1), false);

    // Vertices are stored row after row, so the grid coordinates follow from the index exactly.
    Array<Vector2> grid;
    grid.resize(size_t(unitPositions.size()));
    for (int v = 0; v < grid.size(); ++v) {
        // With q = 4 there are 5 vertices per row, so vertex 7 maps to (7 % 5, 7 / 5) = (2, 1).
        grid[v] = Vector2(float(v % (q + 1)), float(v / (q + 1)));
    }
    // Each grid vertex needs two 4-byte floats and each index 4 bytes; for example, the 25
    // vertices of q = 4 take 200 bytes before the indices are added.
    const uint64_t bytes = (2u * uint64_t(grid.size()) + uint64_t(indices.size()) + 4u) * 4u;
    const std::shared_ptr<VertexBuffer> buffer = VertexBuffer::create(bytes, VertexBuffer::USAGE_STATIC);
    // The positions and the indices share one static buffer sized above.
    m_positionArray = AttributeArray(grid, buffer);
    m_indexStream = IndexStream(indices, buffer);
}

// ---- Queries and posing ---------------------------------------------------------------------

Vector2int32 HeightfieldModel::tileCount() const {
    // Integer division drops partial tiles: a width of 1000 with 256-pixel tiles gives 3 tiles,
    // and the last 232 columns get no tile.
    return Vector2int32(m_elevationImage->width() / m_specification.pixelsPerTileSide,
                        m_elevationImage->height() / m_specification.pixelsPerTileSide);
}

float HeightfieldModel::height(int x, int y) const {
    Color1uint8 grey;
    // x and y are pixel coordinates in the elevation image.
    m_elevationImage->get(Vector2int32(x, y), grey);
    // The tile shaders read the same normalised red channel of the same texels.
    return m_specification.maxElevation * (float(grey.value) / 255.0f);
}

// Appends one Tile per whole tile, row by row (y outer, x inner), without clearing the list.
// intersect's primitive numbering depends on this order.
void HeightfieldModel::pose(const CoordinateFrame& frame, const CoordinateFrame& previousFrame,
                            Array<std::shared_ptr<Surface>>& surfaces) const {
    const Vector2int32 count = tileCount();
    for (int y = 0; y < count.y; ++y) {
        for (int x = 0; x < count.x; ++x) {
            surfaces.append(std::make_shared<Tile>(this, Vector2int32(x, y), frame, previousFrame));
        }
    }
}

// ---- Ray picks ------------------------------------------------------------------------------

bool HeightfieldModel::intersect(const Ray& worldRay, const CoordinateFrame& frame, float& maxDistance, ModelHit& hit,
                                 const std::shared_ptr<Entity>& entity) const {
    // The walk runs in object space, where the terrain starts at the origin and rises along +y;
    // the hit point is rebuilt from the world ray with the same t.
    const Ray ray = frame.toObjectSpace(worldRay);
    const int p = m_specification.pixelsPerQuadSide;
    const int q = m_quadsPerTileSide;
    // s is one quad's side in metres, and each grid cell is one quad. Corners are sampled every p
    // pixels.
    const float s = float(p) * m_specification.metersPerPixel;
    const float E = m_specification.maxElevation;
    // Quads whose four corner pixels exist have column < lastX and row < lastZ; the walk covers one
    // column and one row fewer than that.
    const int lastX = m_elevationImage->width() / p - 1;
    // Example: width 1024 and p = 4 give lastX = 255 and 254 walked columns (0 to 253). The far
    // corner of column 253 reads pixel 1016.
    const int lastZ = m_elevationImage->height() / p - 1;
    // A single cell of height E spans the whole elevation range along y.
    const Vector3int32 cells(lastX - 1, 1, lastZ - 1);
    // The image is too small for even one cell, so nothing can be hit.
    if (cells.x < 1 || cells.z < 1) {
        return false;
    }
    // Must match tileCount().x so the primitive numbers line up with pose's tile order.
    const int tilesPerRow = m_elevationImage->width() / m_specification.pixelsPerTileSide;

    const auto corner = [&](int i, int k) { return Vector3(float(i) * s, height(i * p, k * p), float(k) * s); };
    const auto heightAlongRay = [&](float distance) { return ray.origin().y + ray.direction().y * distance; };
    // A NaN time (a miss) or a negative one (behind the origin) becomes infinity, so the min below
    // prefers a real hit.
    const auto timeOrInfinity = [](float t) { return std::isnan(t) || t < 0.0f ? std::numeric_limits<float>::infinity() : t; };

    bool result = false;
    RayGridTraversal traversal(ray, cells, Vector3(s, E, s));
    // A hit at t lies inside the current cell, so the next cell is entered at or beyond t =
    // maxDistance and the loop ends there.
    while (traversal.insideGrid && traversal.enterDistance < maxDistance) {
        const Vector3int32 cell = traversal.index;
        if (cell.x < 0 || cell.y < 0 || cell.z < 0 || cell.x >= lastX || cell.z >= lastZ) {
            break;
        }
        // The nearest tMax is where the ray leaves this cell. It is infinite when the ray never
        // crosses another boundary, so the entry height stands in for the exit height.
        const float exitDistance = std::min(traversal.tMax.x, std::min(traversal.tMax.y, traversal.tMax.z));
        const float yIn = heightAlongRay(traversal.enterDistance);
        const float yOut = std::isfinite(exitDistance) ? heightAlongRay(exitDistance) : yIn;

        const Vector3 c0 = corner(cell.x, cell.z);
        const Vector3 c1 = corner(cell.x + 1, cell.z);
        const Vector3 c2 = corner(cell.x + 1, cell.z + 1);
        const Vector3 c3 = corner(cell.x, cell.z + 1);
        const float highest = std::max(std::max(c0.y, c1.y), std::max(c2.y, c3.y));
        const float lowest = std::min(std::min(c0.y, c1.y), std::min(c2.y, c3.y));
        // Within one cell the ray is a line and the surface lies between its lowest and highest
        // corner: a ray that stays above the highest or below the lowest cannot meet it here.
        // A little slack keeps rays that graze a corner from slipping between two cells.
        const float slack = 1e-4f * E;
        // Example: with yIn 12, yOut 9, corners 2 to 5 and E = 100 (slack 0.01), the smaller ray
        // height 9 exceeds 5.01, so the cell is skipped.
        const bool reachable = std::min(yIn, yOut) <= highest + slack && std::max(yIn, yOut) >= lowest - slack;
        if (reachable) {
            // Both triangles face +y, so only rays from above hit them.
            float a0, a1, a2, b0, b1, b2;
            // a0..a2 and b0..b2 receive the barycentric weights of each triangle, and one pair of
            // them is passed to the hit.
            const float t0 = timeOrInfinity(ray.intersectionTime(c0, c3, c2, c3 - c0, c2 - c0, a0, a1, a2));
            const float t1 = timeOrInfinity(ray.intersectionTime(c0, c2, c1, c2 - c0, c1 - c0, b0, b1, b2));
            // When both times are infinite, t is infinite, fails the test below, and records no
            // hit.
            const bool first = t0 < t1;
            const float t = first ? t0 : t1;
            if (t < maxDistance) {
                maxDistance = t;
                const Vector3 normal =
                    first ? (c3 - c0).cross(c2 - c0).direction() : (c2 - c0).cross(c1 - c0).direction();
                // The index of the triangle in the posed tile mesh: (c0, c2, c1) is the first of its
                // quad, (c0, c3, c2) the second.
                const int tileX = cell.x / q;
                const int tileZ = cell.z / q;
                const int localX = cell.x - q * tileX;
                const int localZ = cell.z - q * tileZ;
                // Example: with q = 4, tilesPerRow = 3 and cell (5, 9), the tile is (1, 2) and the
                // local cell is (1, 1). That gives (2·3+1)·32 + 2·(1·4+1) = 234, plus 1 for (c0,
                // c3, c2).
                const int64_t primitive = (int64_t(tileZ) * tilesPerRow + tileX) * 2 * int64_t(q) * q +
                                          2 * (int64_t(localZ) * q + localX) + (first ? 1 : 0);
                // The cast is needed because intersect is const while the hit stores a non-const
                // model pointer.
                const auto self = std::const_pointer_cast<HeightfieldModel>(sharedThis<HeightfieldModel>());
                // The normal is rotated back into world space. The point comes straight from the
                // world ray, so it matches the returned distance.
                hit.set(self, entity, m_material, frame.rotation * normal,
                        worldRay.origin() + worldRay.direction() * t, String(), 0,
                        int32_t(std::min<int64_t>(primitive, INT32_MAX)), first ? a0 : b0, first ? a2 : b2);
                result = true;
            }
        }
        // The traversal advances whether or not this cell was hit; the loop condition decides when
        // to stop.
        traversal.advance();
    }
    return result;
}

} // namespace Tarrow
