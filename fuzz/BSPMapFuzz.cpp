// Fuzz target for level maps: both file layouts through the reader (lumps, faces and patch
// tessellation, entities, light grid, visibility), then the triangle export, whose every index
// must land inside the arrays it fills (faces lit by vertex included).
#include "FuzzTarget.h"

#include <GLTarrow/model/BSPMap.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>

#include "GLTarrow/model/BSPMapBuilder.h"

#include <cstdlib>
#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    using TarrowTest::BSPMapBuilder;
    BSPMapBuilder old = BSPMapBuilder::sample();
    old.oldLayout = true;
    old.version = 29;
    old.meshVertices.clear();
    for (auto& face : old.faces) {
        face.meshVertexCount = 0;
    }
    old.visibility = std::string("\x05\x00\x01\x02\xff", 5);
    old.leaves = BSPMapBuilder::int32s({0, 0, 0, 0, 0, 0, 0}) + BSPMapBuilder::int32s({0, 3, 0, 0, 0, 0, 0});

    BSPMapBuilder wide;
    wide.textures = {{"t", 0}};
    wide.addPatch(5, 3, 0, 0, 8);
    wide.addPatch(3, 3, 0, -1, 8);
    wide.addFloorQuad(32);
    wide.lightMaps = {BSPMapBuilder::lightMap(1, 2, 3)};
    wide.lightGrid = wide.matchingLightGrid();
    // Visibility without leaves to expand it for.
    BSPMapBuilder noLeaves;
    noLeaves.oldLayout = true;
    noLeaves.version = 30;
    noLeaves.visibility = "\x01";
    return {BSPMapBuilder::sample().bytes(), old.bytes(), wide.bytes(), noLeaves.bytes()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.bsp");
        const std::shared_ptr<_BSPMAP::Map> map = _BSPMAP::Map::create();
        if (!map->read(input)) {
            return 0;
        }
        Array<Vector3> positions, normals;
        Array<int> indices, textureIndices, lightMapIndices;
        Array<Vector2> texCoords, lightMapCoords;
        Array<std::shared_ptr<Texture>> textures, lightMaps;
        map->getTriangles(positions, normals, indices, texCoords, textureIndices, lightMapCoords, lightMapIndices,
                          textures, lightMaps);
        for (const int index : indices) {
            if (index < 0 || index >= positions.size()) {
                std::abort();
            }
        }
        const int textureCount = map->m_textureNames.size();
        // Faces lit by vertex take the default light map, one past the map's own.
        const int lightMapCount = map->m_lightMapTexels.size() / _BSPMAP::Map::LIGHT_MAP_BYTES + 1;
        for (int k = 0; k < textureIndices.size(); ++k) {
            if (textureIndices[k] < 0 || textureIndices[k] >= textureCount || lightMapIndices[k] < 0 ||
                lightMapIndices[k] >= lightMapCount) {
                std::abort();
            }
        }
        if (map->m_visData.size() != int64_t(map->m_visClusterCount) * map->m_visRowBytes) {
            std::abort();
        }
    } catch (const ParseError&) {
    }
    return 0;
}
