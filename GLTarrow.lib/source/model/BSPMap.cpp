// Level maps: finding and loading the file with its textures and light maps, the entity text, and
// the triangle export the model loader uses.
#include <GLTarrow/model/BSPMap.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>

#include <climits>

namespace Tarrow {
namespace _BSPMAP {

namespace {

// Optional white space, an optional sign and the digits after it; 0 without digits. Clamped to
// 32 bits instead of overflowing.
int32_t integerOf(const String& text) {
    // Scanning stops at the first character that is not a digit, so " -42x" gives -42, and a text
    // that is empty or only a sign gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The running value is held at INT_MAX + 1 rather than INT_MAX so that "-2147483648"
        // negates to exactly INT_MIN; for a positive text the return below brings 2147483648 and
        // anything longer down to INT_MAX, so "99999999999" gives 2147483647.
        if (value > int64_t(INT_MAX) + 1) {
            value = int64_t(INT_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    return int32_t(value > INT_MAX ? INT_MAX : value);
}

// The text between the two quotes that follow position `from` of the line; empty when there are none.
String quotedValueAfter(const String& line, size_t from) {
    // Callers pass the position just past the quoted key, so the first quoted pair found is the
    // value; a missing closing quote yields everything after the opening one, e.g. `"abc` gives
    // abc.
    const size_t open = line.find('"', from);
    if (open == String::npos) {
        return String();
    }
    const size_t close = line.find('"', open + 1);
    return close == String::npos ? line.substr(open + 1) : line.substr(open + 1, close - open - 1);
}

// Splits on spaces only, so tabs stay inside words, and drops empty runs: "  64 -8  " gives "64"
// and "-8", and an all-space text gives an empty array.
Array<String> words(const String& text) {
    Array<String> result;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i > start) {
            result.append(text.substr(start, i - start));
        }
    }
    return result;
}

String firstWord(const String& text) {
    const Array<String> all = words(text);
    return all.size() > 0 ? all[0] : String();
}

// Unlike words, this keeps empty parts: "a}}b" split at '}' gives "a", "", "b". A trailing
// separator gives a final empty part, and empty text gives one empty part, so the result is never
// empty.
Array<String> split(const String& text, char separator) {
    Array<String> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        if (end == String::npos) {
            parts.append(text.substr(start));
            return parts;
        }
        parts.append(text.substr(start, end - start));
        start = end + 1;
    }
}

// Texture names come from the file: they must stay below the folders they are looked up in.
bool escapesItsFolder(const String& name) {
    // An empty name, a leading slash or backslash, or any colon counts as escaping. Backslashes
    // become slashes first, so "..\\x" is caught by the component test just as "a/../../x" is;
    // "a/..b" is not a ".." component.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != String::npos) {
        return true;
    }
    String normalised = name;
    for (char& c : normalised) {
        if (c == '\\') {
            c = '/';
        }
    }
    for (const String& component : split(normalised, '/')) {
        if (component == "..") {
            return true;
        }
    }
    return false;
}

} // namespace

// Rounds up to whole 32-bit words, so 33 flags take 2 words and zero or a negative count takes
// none; every bit is cleared, including bits in words kept from before.
void FlagBits::resize(int n) {
    m_words.clear();
    m_words.resize(size_t(n > 0 ? (n + 31) / 32 : 0));
    for (uint32_t& word : m_words) {
        word = 0;
    }
}

uint8_t Map::brightenLightMapByte(uint8_t b) {
    // floor(1.5 b + 25.5) in integers, so every build rounds alike.
    const int value = (3 * int(b) + 51) / 2;
    // Worked values: 0 gives 25, 100 gives 175, 153 gives 255, and 154 and above reach 256 or more
    // and are clamped to 255.
    return uint8_t(value > 255 ? 255 : value);
}

std::shared_ptr<Map> Map::create() {
    return std::shared_ptr<Map>(new Map());
}

Map::~Map() {
    // Face sets are raw pointers the map owns, so they are freed here.
    deleteFaceSets();
}

// Clearing after deleting means a later call deletes nothing twice, for example the destructor's
// call after readFaces has already run this. The null slots left for skipped patches are harmless
// to delete.
void Map::deleteFaceSets() {
    for (FaceSet* set : m_faceSets) {
        delete set;
    }
    m_faceSets.clear();
}

// Returns null when the map file is missing or its version is unsupported. A damaged file makes
// the reader throw ParseError, which is not caught on this path.
std::shared_ptr<Map> Map::fromFile(const String& directory, const String& mapName, const String& archive,
                                   const String& defaultTextureFile) {
    String textureArchive = archive;
    if (textureArchive.empty()) {
        // The data-file search alone; when no archive is found, the archive stays empty: textures
        // come from the directory and the archives beside the map.
        for (const char* candidate : {"pak0.pk3", "mini-pak0.pk3"}) {
            const String found = System::findDataFile(candidate, false);
            if (!found.empty() && FileSystem::exists(found)) {
                textureArchive = found;
                break;
            }
        }
    }
    std::shared_ptr<Map> map = create();
    // load joins "maps/" to the directory by plain string concatenation rather than through
    // pathConcat.
    if (!map->load(pathConcat(directory, ""), mapName, textureArchive, defaultTextureFile)) {
        return nullptr;
    }
    return map;
}

bool Map::load(const String& directory, const String& mapName, const String& archive, const String& defaultTextureFile) {
    const String path = directory + "maps/" + mapName;
    // The file is read before any texture is made: a map that is missing, of another version or
    // damaged costs no GPU work.
    if (!FileSystem::exists(path)) {
        return false;
    }
    // Little-endian to match both file layouts; Map::read sets it again in any case.
    BinaryInput input(path, ENDIAN_LITTLE, false);
    if (!read(input)) {
        return false;
    }
    // The default texture is set before createTextures runs. findTexture hands it back for names
    // it refuses and files that fail to load, and createTextures puts it in every slot where no
    // file is found.
    if (!defaultTextureFile.empty() && FileSystem::exists(defaultTextureFile)) {
        m_defaultTexture = loadTextureFile(defaultTextureFile, 1.0f);
    } else {
        m_defaultTexture = Texture::white();
    }
    createTextures(path, directory, archive);
    return true;
}

std::shared_ptr<Texture> Map::loadTextureFile(const String& filename, float brightness) {
    Texture::Settings settings;
    settings.wrapMode = WrapMode::TILE;
    Texture::Preprocess preprocess;
    // Colour is scaled by `brightness` in all four channels: map textures loaded by findTexture
    // pass 2, the default texture 1.
    preprocess.modulate = Color4(brightness, brightness, brightness, brightness);
    preprocess.gammaAdjust = 1.0f;
    preprocess.scaleFactor = 1.0f;
    preprocess.computeMinMaxMean = true;
    preprocess.computeNormalMap = false;
    return Texture::fromFile(filename, ImageFormat::AUTO(), Texture::DIM_2D, settings, preprocess, true);
}

// Builds a list of archives to search only when the directory lies inside a zip archive; otherwise
// the list is empty. The archive holding the directory comes first, then the other .pk3 files in
// its folder from the last name to the first: with pak0, pak1 and pak2 and the map in pak1, the
// result is pak1, pak2, pak0.
Array<String> Map::archivesBeside(const String& directory) {
    Array<String> archives;
    String own;
    if (!FileSystem::inZipfile(directory, own)) {
        return archives;
    }
    archives.append(own);
    FileSystem::ListSettings settings;
    settings.directories = false;
    settings.caseSensitive = false;
    settings.includeParentPath = true;
    Array<String> found;
    // includeParentPath yields full paths, which the comparison with `own` below needs.
    FileSystem::list(FilePath::concat(FilePath::parent(own), "*.pk3"), found, settings);
    found.sort();
    // Games read their archives in name order, a later one replacing what an earlier one holds.
    for (int i = found.size() - 1; i >= 0; --i) {
        if (found[i] != own) {
            archives.append(found[i]);
        }
    }
    return archives;
}

// Tries the directory, then `archive`, then `moreArchives`, each with .jpg, .tga and .png in that
// order. The first file that exists decides: if it fails to load, the default texture is returned
// without trying later candidates. Null is returned only when no candidate exists, which
// createTextures counts as missing.
std::shared_ptr<Texture> Map::findTexture(const String& directory, const String& archive, const String& name, int index,
                                          const Array<String>& moreArchives) {
    if (escapesItsFolder(name)) {
        logPrintf("BSPMap refuses texture #%d \"%s\": its name must be relative and stay inside its folder\n", index,
                  name.c_str());
        return m_defaultTexture;
    }
    Array<String> places;
    places.append(directory);
    if (archive != "<none>" && !archive.empty()) {
        places.append(archive);
    }
    places.append(moreArchives);
    for (const String& place : places) {
        for (const char* extension : {".jpg", ".tga", ".png"}) {
            // Each extension is appended to the stored name as it stands.
            const String candidate = pathConcat(place, name) + extension;
            if (!FileSystem::exists(candidate)) {
                continue;
            }
            try {
                std::shared_ptr<Texture> texture = loadTextureFile(candidate, 2.0f);
                if (!m_defaultTexture) {
                    m_defaultTexture = texture;
                }
                return texture;
            } catch (const Image::Error& error) {
                logPrintf("** BSPMap reports error while loading %s: %s\n", error.filename.c_str(), error.reason.c_str());
                return m_defaultTexture;
            } catch (const String& error) {
                // A damaged archive member fails to read before any image is decoded.
                logPrintf("** BSPMap reports error while loading %s: %s\n", candidate.c_str(), error.c_str());
                return m_defaultTexture;
            }
        }
    }
    return nullptr;
}

void Map::createTextures(const String& path, const String& directory, const String& archive) {
    Texture::Settings lightMapDefaults;
    lightMapDefaults.interpolateMode = Texture::NEAREST_NO_MIPMAP;
    lightMapDefaults.wrapMode = WrapMode::CLAMP;
    // Faces lit by vertex take this grey where a light map would be. It is stored like the map's own
    // light maps (sRGB bytes), so 128 lights them as a light-map texel of 128 does: as a plain byte it
    // read as 0.5, which the shading's factor of pi and the doubled textures turned to white.
    const uint8_t grey[3] = {128, 128, 128};
    m_defaultLightMap = Texture::fromMemory("Default Light Map", grey, ImageFormat::SRGB8(), 1, 1, 1, ImageFormat::SRGB8(),
                                            Texture::DIM_2D, lightMapDefaults, Texture::Preprocess::defaults(), false);

    // A map read from one archive of a game's folder finds its textures in the others.
    const Array<String> besideMap = archive == "<none>" ? Array<String>() : archivesBeside(directory);
    int missing = 0;
    // m_textures runs parallel to m_textureNames, so a face's texture index selects both. If 3 of
    // 40 names are not found, those 3 slots get the default texture and the log reads "3 of its
    // 40".
    m_textures.resize(size_t(m_textureNames.size()));
    for (int i = 0; i < m_textureNames.size(); ++i) {
        m_textures[i] = findTexture(directory, archive, m_textureNames[i], i, besideMap);
        if (!m_textures[i]) {
            ++missing;
            m_textures[i] = m_defaultTexture;
        }
    }
    if (missing > 0) {
        logPrintf("BSPMap reports %d of its %d textures missing in \"%s\"\n", missing, m_textureNames.size(),
                  path.c_str());
    }

    Texture::Settings lightMapSettings;
    lightMapSettings.wrapMode = WrapMode::CLAMP;
    // Unlike the 1 x 1 default, the map's own light maps are mipmapped and filtered.
    lightMapSettings.interpolateMode = Texture::TRILINEAR_MIPMAP;
    // The texel array holds whole light maps only, because readLightMaps sizes it that way. They
    // are uploaded in file order, so a face's light-map index i selects m_lightMaps[i].
    const int count = m_lightMapTexels.size() / LIGHT_MAP_BYTES;
    m_lightMaps.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        m_lightMaps[i] = Texture::fromMemory("Light map", m_lightMapTexels.data() + size_t(i) * LIGHT_MAP_BYTES,
                                             ImageFormat::SRGB8(), LIGHT_MAP_SIZE, LIGHT_MAP_SIZE, 1, ImageFormat::SRGB8(),
                                             Texture::DIM_2D, lightMapSettings, Texture::Preprocess::defaults(), false);
    }
}

// Treats the entity text as blocks closed by '}', one entity per block, reading at most one key
// per line. Entities are appended to m_entities. Each player-start or deathmatch entity overwrites
// m_playerStart, so the last one wins.
void Map::readEntities(const String& text) {
    if (text.empty()) {
        m_playerStart = Vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    const Array<String> blocks = split(text, '}');
    for (int i = 0; i < blocks.size(); ++i) {
        MapEntity entity;
        for (const String& line : split(blocks[i], '\n')) {
            size_t key;
            // Each offset past a key is the key's length with its quotes: 11 for "classname", 8
            // for "origin", 12 for "spawnflags" and "targetname", 7 for "model" and 8 for
            // "target". Only the first key that matches on a line is read.
            if ((key = line.find("\"classname\"")) != String::npos) {
                // The block index keeps names unique: classname "light" in block 7 becomes "light
                // 7".
                entity.name = firstWord(quotedValueAfter(line, key + 11)) + " " + format("%d", i);
            } else if ((key = line.find("\"origin\"")) != String::npos) {
                // Coordinates are read as integers before conversion to engine axes: "64 -128
                // 24.5" gives (64, -128, 24), and missing ones are 0.
                const Array<String> xyz = words(quotedValueAfter(line, key + 8));
                const float x = float(xyz.size() > 0 ? integerOf(xyz[0]) : 0);
                const float y = float(xyz.size() > 1 ? integerOf(xyz[1]) : 0);
                const float z = float(xyz.size() > 2 ? integerOf(xyz[2]) : 0);
                entity.position = toEngine(Vector3(x, y, z));
            } else if ((key = line.find("\"spawnflags\"")) != String::npos) {
                entity.spawnFlags = integerOf(quotedValueAfter(line, key + 12));
            } else if ((key = line.find("\"targetname\"")) != String::npos) {
                entity.targetName = firstWord(quotedValueAfter(line, key + 12));
            } else if ((key = line.find("\"model\"")) != String::npos) {
                // "*3" names sub-model 3, which is m_subModels[2] (model 0 is the world).
                String value = quotedValueAfter(line, key + 7);
                if (!value.empty() && value[0] == '*') {
                    value = value.substr(1);
                }
                // A value without '*', such as a file path, reads as 0 and gives -1.
                entity.modelIndex = integerOf(value) - 1;
            } else if ((key = line.find("\"target\"")) != String::npos) {
                entity.target = firstWord(quotedValueAfter(line, key + 8));
            } else if (line != "{") {
                // Any other line except a bare "{" is kept whole, with its newline restored.
                entity.otherInfo += line + "\n";
            }
        }
        // Blocks with no classname line, such as the empty part after the last '}', make no
        // entity.
        if (entity.name.empty()) {
            continue;
        }
        // These are substring tests, so a name like "info_player_start 0", with its block index
        // appended, still matches.
        if (entity.name.find("info_player_deathmatch") != String::npos ||
            entity.name.find("info_player_start") != String::npos) {
            const Vector3& p = entity.position;
            // A position equal to Vector3::inf() on all three axes counts as unplaced and falls
            // back to the origin.
            const bool placed = p.x != Vector3::inf().x || p.y != Vector3::inf().y || p.z != Vector3::inf().z;
            m_playerStart = placed ? p : Vector3(0.0f, 0.0f, 0.0f);
        }
        m_entities.append(entity);
    }
}

// Exports the map as one triangle list. The per-vertex arrays are rebuilt from m_vertices and then
// grow with patch vertices. The index arrays are only appended to, three indices per triangle,
// with one texture index and one light-map index per triangle. The texture and light-map arrays
// returned are the ones those indices select.
void Map::getTriangles(Array<Vector3>& positions, Array<Vector3>& normals, Array<int>& indices, Array<Vector2>& texCoords,
                       Array<int>& textureIndices, Array<Vector2>& lightMapCoords, Array<int>& lightMapIndices,
                       Array<std::shared_ptr<Texture>>& textures, Array<std::shared_ptr<Texture>>& lightMaps) const {
    textures = m_textures;
    lightMaps = m_lightMaps;
    const int n = m_vertices.size();
    positions.resize(size_t(n));
    normals.resize(size_t(n));
    texCoords.resize(size_t(n));
    lightMapCoords.resize(size_t(n));
    for (int v = 0; v < n; ++v) {
        positions[v] = m_vertices[v].position;
        normals[v] = m_vertices[v].normal;
        texCoords[v] = m_vertices[v].texCoord;
        lightMapCoords[v] = m_vertices[v].lightMapCoord;
    }

    // Faces lit by their vertex colours alone name no light map (any negative index); they are lit by
    // the grey default light map, which follows the map's own in the exported list.
    const int defaultLightMap = m_lightMapTexels.size() / LIGHT_MAP_BYTES;
    bool usesDefaultLightMap = false;
    for (const FaceSet* set : m_faceSets) {
        if (set == nullptr) {
            continue;
        }
        const int lightMap = set->lightMapIndex < 0 ? defaultLightMap : set->lightMapIndex;
        // Type 3 is treated as a Mesh and type 2 as a Patch; sets of any other type add no
        // triangles.
        if (set->type() == 3) {
            const Mesh* mesh = static_cast<const Mesh*>(set);
            // Corner offsets count from the face's first vertex, and readFaces checked them
            // against its vertex count. Each triangle is emitted as corners 2, 1, 0, the reverse
            // of the file's order.
            for (int t = 0; t < mesh->meshIndexCount / 3; ++t) {
                usesDefaultLightMap = usesDefaultLightMap || lightMap == defaultLightMap;
                lightMapIndices.append(lightMap);
                textureIndices.append(mesh->textureIndex);
                const int32_t* corner = &m_meshIndices[mesh->firstMeshIndex + 3 * t];
                indices.append(mesh->firstVertex + corner[2]);
                indices.append(mesh->firstVertex + corner[1]);
                indices.append(mesh->firstVertex + corner[0]);
            }
        } else if (set->type() == 2) {
            const Patch* patch = static_cast<const Patch*>(set);
            for (const PatchPiece& piece : patch->pieces) {
                // Patch pieces carry their own vertices, appended after the map's vertices, so
                // their local indices are shifted by the position where they start.
                const int base = positions.size();
                for (const MapVertex& v : piece.vertices) {
                    positions.append(v.position);
                    normals.append(v.normal);
                    texCoords.append(v.texCoord);
                    lightMapCoords.append(v.lightMapCoord);
                }
                // Each row is a triangle strip: a row of `count` indices yields count - 2
                // triangles, and alternating the order keeps their winding alike. A row of five
                // gives s2 s1 s0, then s1 s2 s3, then s4 s3 s2.
                for (int row = 0; row < piece.rowIndexCount.size(); ++row) {
                    const int count = piece.rowIndexCount[row];
                    const int32_t* s = piece.indices.data() + piece.rowFirstIndex[row];
                    for (int k = 2; k < count; ++k) {
                        usesDefaultLightMap = usesDefaultLightMap || lightMap == defaultLightMap;
                        lightMapIndices.append(lightMap);
                        textureIndices.append(patch->textureIndex);
                        if (k % 2 == 0) {
                            indices.append(base + s[k]);
                            indices.append(base + s[k - 1]);
                            indices.append(base + s[k - 2]);
                        } else {
                            indices.append(base + s[k - 2]);
                            indices.append(base + s[k - 1]);
                            indices.append(base + s[k]);
                        }
                    }
                }
            }
        }
    }
    // Null until the map's textures are made (a map only read has no light-map textures either).
    if (usesDefaultLightMap && m_defaultLightMap) {
        lightMaps.append(m_defaultLightMap);
    }
}

} // namespace _BSPMAP
} // namespace Tarrow
