// Level maps as articulated models: one mesh per texture and light map over one geometry, with
// every light map merged on the GPU into a single atlas.
#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/BSPMap.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Set.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/superFastHash.h>

#include <cmath>

namespace Tarrow {

namespace {

// Side in pixels of one light map. Each light map fills one square cell of this size in the atlas,
// and all atlas arithmetic below works in multiples of it.
constexpr int CELL = _BSPMAP::Map::LIGHT_MAP_SIZE;

// Key of the mesh table in loadBSP. It pairs a texture name with a light-map index, so each pair
// gets one mesh.
class MaterialIdentifier {
public:
    String textureName;
    // -1 is only the default-constructed value; the keys loadBSP builds use indices from 0 upward.
    int32_t lightMapIndex = -1;

    MaterialIdentifier() = default;
    MaterialIdentifier(const String& name, int32_t index) : textureName(name), lightMapIndex(index) {}

    // Combines the name's hash and the index with XOR. Equal keys give equal hashes because both
    // inputs are the same fields that operator== compares.
    size_t hashCode() const { return size_t(superFastHash(textureName.data(), textureName.size()) ^ uint32_t(lightMapIndex)); }
    bool operator==(const MaterialIdentifier& other) const {
        return lightMapIndex == other.lightMapIndex && textureName == other.textureName;
    }
};

/** The side of the square atlas that holds n cells of 128 x 128. */
int atlasSide(int n) {
    // Doubles from 2 until the square's area covers n cells, using 64-bit products. With cells of
    // 128 and n = 5, 256 squared is 65536, short of 81920, so the result is 512: a 4 x 4 grid.
    int side = 2;
    while (int64_t(side) * side < int64_t(n) * CELL * CELL) {
        side *= 2;
    }
    return side;
}

std::shared_ptr<Texture> blitLightMapAtlas(const Array<std::shared_ptr<Texture>>& lightMaps, int side) {
    alwaysAssert(lightMaps.size() > 0, "No lightmaps sent to be merged");
    // The shader is static, so it is loaded from its data file on the first call and reused on
    // later calls.
    static const std::shared_ptr<Shader> shader =
        Shader::fromFiles(System::findDataFile("ArticulatedModel/ArticulatedModel_blitShader.pix"));

    // The atlas has one mip level and sRGB storage, and is filled only by the cell draws below.
    const std::shared_ptr<Texture> atlas = Texture::createEmpty("Quake Lightmap", side, side, ImageFormat::SRGB8(),
                                                                Texture::DIM_2D, Texture::Settings::video(), 1);
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(atlas);
    RenderDevice* device = RenderDevice::current();
    // push2D makes the atlas the render target. popState below restores the earlier state, so the
    // two calls must stay paired.
    device->push2D(framebuffer);
    device->setSRGBConversion(true);
    // Cells fill a row left to right, then move down a row. With a side of 512 there are 4 per
    // row, so light map 5 lands at xOffset 128, yOffset 128.
    const int perRow = side / CELL;
    for (int i = 0; i < lightMaps.size(); ++i) {
        Args args;
        args.setUniform("blittedTexture", lightMaps[i]);
        args.setUniform("xOffset", CELL * (i % perRow));
        args.setUniform("yOffset", CELL * (i / perRow));
        args.setUniform("texWidth", CELL);
        args.setUniform("texHeight", CELL);
        // Each pass covers the whole viewport; the offsets and cell size passed above tell the
        // shader where light map i goes.
        args.setRect(device->viewport(), -1.0f);
        device->apply(shader, args);
    }
    device->popState();
    return atlas;
}

/**
 Moves each used vertex's light-map coordinates into the cell of the first triangle that uses it.
 Vertices of faces lit by vertex go to the middle of the default light map's cell (uniformCell),
 whatever coordinates the file gave them: that cell is one grey, but its neighbours are not.
*/
void remapLightMapCoords(const Array<int>& indices, const Array<int>& lightMapIndices, int side, int uniformCell,
                         Array<Vector2>& lightMapCoords) {
    // A vertex shared by triangles with different light maps is moved once, into the first
    // triangle's cell. Later triangles find it in the set and leave it.
    Set<int> moved;
    const int perRow = side / CELL;
    const float scale = float(CELL) / float(side);
    for (int p = 0; p < indices.size(); ++p) {
        const int v = indices[p];
        if (moved.contains(v)) {
            continue;
        }
        moved.insert(v);
        // Light-map indices are stored per triangle, so corner p belongs to triangle p / 3.
        const int m = lightMapIndices[p / 3];
        // column and row give the cell's corner in atlas units 0..1, and scale shrinks 0..1 into
        // one cell. With side 512 and m = 5: column = row = 0.25 and scale = 0.25, so (0.5, 0.5)
        // becomes (0.375, 0.375), the centre of that cell.
        const float column = float(CELL * (m % perRow)) / float(side);
        const float row = float(CELL * (m / perRow)) / float(side);
        Vector2& coord = lightMapCoords[v];
        if (m == uniformCell) {
            // There is no else: the centre is then scaled into the cell like any other coordinate.
            coord = Vector2(0.5f, 0.5f);
        }
        coord = Vector2(scale * coord.x + column, scale * coord.y + row);
    }
}

} // namespace

void ArticulatedModel::loadBSP(const Specification& specification) {
    const String resolved = FileSystem::resolve(specification.filename, FileSystem::currentDirectory());
    // The map sits in a "maps/" folder; textures are found from the folder above it.
    const String directory = FilePath::parent(FilePath::parent(resolved));
    const String mapName = FilePath::baseExt(specification.filename);

    const std::shared_ptr<_BSPMAP::Map> map = _BSPMAP::Map::fromFile(directory, mapName, "", "<white>");
    // A null map means loading failed. The two throws tell a missing file apart from one that
    // exists but could not be read.
    if (!map) {
        const String path = pathConcat(directory, "") + "maps/" + mapName;
        if (!FileSystem::exists(path)) {
            throw String(format("ArticulatedModel::loadBSP(): no map \"%s\" for \"%s\" (maps are read from a \"maps/\" folder)",
                                path.c_str(), specification.filename.c_str()));
        }
        throw String(format("ArticulatedModel::loadBSP(): \"%s\" is not a map of a version this engine reads",
                            path.c_str()));
    }

    Array<Vector3> positions;
    Array<Vector3> normals;
    Array<int> indices;
    Array<Vector2> texCoords;
    Array<int> textureIndices;
    Array<Vector2> lightMapCoords;
    Array<int> lightMapIndices;
    Array<std::shared_ptr<Texture>> textures;
    Array<std::shared_ptr<Texture>> lightMaps;
    map->getTriangles(positions, normals, indices, texCoords, textureIndices, lightMapCoords, lightMapIndices, textures,
                      lightMaps);

    // After this block the only light map is the atlas and every triangle's light-map index is 0.
    // The mesh loop below then makes one mesh per texture name.
    if (lightMaps.size() > 0) {
        const int side = atlasSide(lightMaps.size());
        // Checked before the atlas is created, so nothing is drawn for an atlas larger than the
        // GPU's limit.
        if (side > GLCaps::maxTextureSize()) {
            throw String(format("ArticulatedModel::loadBSP(): the %d light maps of \"%s\" need an atlas of %d x %d "
                                "pixels, more than this GPU's limit of %d",
                                lightMaps.size(), specification.filename.c_str(), side, side, GLCaps::maxTextureSize()));
        }
        const std::shared_ptr<Texture> atlas = blitLightMapAtlas(lightMaps, side);
        // The export appends the default light map last when faces lit by vertex use it.
        const int uniformCell = lightMaps.last() == map->m_defaultLightMap ? lightMaps.size() - 1 : -1;
        // Must run before the indices are reset to 0 below, because it reads each triangle's own
        // light-map index.
        remapLightMapCoords(indices, lightMapIndices, side, uniformCell, lightMapCoords);
        lightMaps.clear();
        lightMaps.append(atlas);
        for (int& index : lightMapIndices) {
            index = 0;
        }
    }

    m_name = mapName;
    Part* part = addPart("root");
    Geometry* geometry = addGeometry("root_geom");

    Table<MaterialIdentifier, Mesh*> meshTable;
    // Textures sharing a name share a key. Only the first one creates the mesh and material; later
    // ones are skipped by containsKey.
    for (const std::shared_ptr<Texture>& texture : textures) {
        const String& name = texture->name();
        // The texture is the lambertian colour at full white; the other BSDF components are black
        // with no texture.
        const UniversalBSDF::Component4 lambertian(Color4(1.0f, 1.0f, 1.0f, 1.0f), texture);
        const std::shared_ptr<UniversalBSDF> bsdf =
            UniversalBSDF::create(lambertian, UniversalBSDF::Component4(Color4(0.0f, 0.0f, 0.0f, 0.0f), std::shared_ptr<Texture>()),
                                  UniversalBSDF::Component3(Color3(0.0f, 0.0f, 0.0f), std::shared_ptr<Texture>()), 1.0f,
                                  Color3(0.0f, 0.0f, 0.0f), 1.0f, Color3(0.0f, 0.0f, 0.0f));
        for (int i = 0; i < lightMaps.size(); ++i) {
            const MaterialIdentifier key(name, i);
            if (meshTable.containsKey(key)) {
                continue;
            }
            Mesh* mesh = addMesh(format("%s-LM%d", name.c_str(), i), part, geometry);
            meshTable.set(key, mesh);
            // Textures that are not opaque are drawn from both sides.
            mesh->twoSided = !texture->opaque();
            Array<UniversalBSDF::Component3> lightMapComponents;
            // With stripLightMaps the meshes are still made, but their material gets no light-map
            // component.
            if (!specification.stripLightMaps) {
                lightMapComponents.append(UniversalBSDF::Component3(Color3(3.1415927f, 3.1415927f, 3.1415927f), lightMaps[i]));
            }
            mesh->material = UniversalMaterial::create(bsdf, UniversalBSDF::Component3(Color3(0.0f, 0.0f, 0.0f), std::shared_ptr<Texture>()),
                                                       nullptr, lightMapComponents, nullptr, Color4::inf(), "");
        }
    }

    CPUVertexArray& vertices = geometry->cpuVertexArray;
    vertices.vertex.resize(size_t(positions.size()));
    if (!specification.stripLightMapCoords) {
        // texCoord1 stays empty when light-map coordinates are stripped, and hasTexCoord1 below
        // records that.
        vertices.texCoord1.resize(size_t(positions.size()));
    }
    for (int v = 0; v < positions.size(); ++v) {
        CPUVertexArray::Vertex& vertex = vertices.vertex[v];
        vertex.position = positions[v];
        // Normals from the map are divided by their length to make them unit vectors.
        vertex.normal = normals[v] / normals[v].length();
        // Tangents are left as NaN, hasTangent is set false below, and none are derived here.
        vertex.tangent = Vector4::nan();
        vertex.texCoord0 = texCoords[v];
        if (!specification.stripLightMapCoords) {
            // Light-map coordinates are stored as 16-bit normalised values, taken after the
            // remapping above placed them in the atlas.
            vertices.texCoord1[v] = Vector2unorm16(lightMapCoords[v]);
        }
    }
    vertices.hasTangent = false;
    vertices.hasTexCoord0 = true;
    vertices.hasTexCoord1 = !specification.stripLightMapCoords;

    // A triangle whose texture or light map has no mesh (faces naming light maps the file lacks) is left out.
    for (int k = 0; k < textureIndices.size(); ++k) {
        // textureIndices has one entry per triangle; the corners of triangle k are indices 3k,
        // 3k+1 and 3k+2.
        const int t = textureIndices[k];
        if (t < 0 || t >= textures.size()) {
            continue;
        }
        // getPointer returns null for a pair with no mesh. When light maps exist, the light-map
        // index here is 0 after the atlas step.
        Mesh* const* mesh = meshTable.getPointer(MaterialIdentifier(textures[t]->name(), lightMapIndices[k]));
        if (mesh == nullptr) {
            continue;
        }
        (*mesh)->cpuIndexArray.append(indices[3 * k]);
        (*mesh)->cpuIndexArray.append(indices[3 * k + 1]);
        (*mesh)->cpuIndexArray.append(indices[3 * k + 2]);
    }

    // Empty meshes and those whose texture is nearly transparent everywhere are dropped; the last
    // mesh moves into the hole, so the survivors do not keep their order.
    for (int i = 0; i < m_meshArray.size();) {
        // i is not advanced after a removal, so the mesh moved into slot i is tested as well.
        Mesh* mesh = m_meshArray[i];
        // A lambertian component whose max() alpha is below 0.4 counts as nearly transparent.
        if (mesh->cpuIndexArray.size() == 0 || mesh->material->bsdf()->lambertian().max().a < 0.4f) {
            // The mesh array holds raw pointers, so a dropped mesh is deleted here. meshTable
            // still points to it but is not read again.
            delete mesh;
            m_meshArray[i] = m_meshArray.last();
            m_meshArray.pop();
        } else {
            ++i;
        }
    }
}

} // namespace Tarrow
