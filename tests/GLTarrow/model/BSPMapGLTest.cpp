// Level maps with a GPU: textures found in the map's folder and in archives, light maps, and the
// conversion to an articulated model (meshes per texture and light map, the light-map atlas, alpha
// pruning, shared meshes), drawn under the software rasteriser.
#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/BSPMap.h>

#include "../render/EffectGLTest.h"
#include "BSPMapBuilder.h"

#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/superFastHash.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Projection.h>
#include <ZipWriter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace Tarrow {
namespace {

using _BSPMAP::Map;
using TarrowTest::BSPMapBuilder;

class BSPMapGLTest : public TarrowTest::EffectGLTest {
protected:
    TarrowTest::TemporaryDirectory folder;

    /** An image file of one colour, written under the folder; its bytes are returned. */
    std::string writeImage(const std::string& name, const Color4uint8& color, const ImageFormat* format = ImageFormat::RGB8()) {
        const auto image = Image::create(4, 4, format);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                image->set(Vector2int32(x, y), color);
            }
        }
        folder.write(name, "");
        image->save(folder / name);
        return TarrowTest::TemporaryDirectory::read(folder / name);
    }

    std::string writeMap(const std::string& name, const BSPMapBuilder& builder) {
        const std::string path = folder.write("maps/" + name, builder.bytes());
        FileSystem::clearCache(folder.path());
        return path;
    }

    std::shared_ptr<ArticulatedModel> convert(const std::string& path, const std::string& extra = "") {
        return ArticulatedModel::create(ArticulatedModel::Specification(Any::fromString(
            "ArticulatedModel::Specification { filename = \"" + path + "\"; cachable = false; " + extra + " }")));
    }

    /** The model's meshes by name, the texture's folders left out. */
    static std::map<std::string, const ArticulatedModel::Mesh*> meshesByName(const ArticulatedModel& model) {
        std::map<std::string, const ArticulatedModel::Mesh*> byName;
        for (const ArticulatedModel::Mesh* mesh : model.meshArray()) {
            const String name = mesh->name;
            byName[name.substr(name.rfind('/') + 1)] = mesh;
        }
        return byName;
    }

    /** The model drawn without lights (light maps alone) into a size x size colour texture, saved as frameName. */
    std::shared_ptr<Texture> render(ArticulatedModel& model, const CoordinateFrame& camera, int size,
                                    const std::string& frameName) {
        Array<std::shared_ptr<Surface>> surfaces;
        model.pose(surfaces, CoordinateFrame(), ArticulatedModel::defaultPose(), CoordinateFrame(),
                   ArticulatedModel::defaultPose());
        LocalLightingEnvironment environment;
        const auto target = Framebuffer::create(
            Texture::createEmpty("color", size, size, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
            Texture::createEmpty("depth", size, size, ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer()));
        device->pushState(target);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), camera);
        for (const std::shared_ptr<Surface>& surface : surfaces) {
            surface->render(device.get(), environment);
        }
        device->popState();

        const auto picture = Image::create(size, size, ImageFormat::RGB8());
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Color4 c = target->colorTexture(0)->readTexel(x, y, device.get());
                picture->set(Vector2int32(x, size - 1 - y),
                             Color4(std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), 1));
            }
        }
        saveFrame(*picture, frameName);
        return target->colorTexture(0);
    }
};

TEST_F(BSPMapGLTest, texturesAreFoundInTheFolderThenTheArchive) {
    TarrowTest::ScopedCommonLog log;
    // The folder's ".tga" wins over the archive's ".jpg" of the same name; ".png" only in the archive.
    writeImage("textures/a.tga", Color4uint8(100, 0, 0, 255));
    const std::string jpg = writeImage("scratch/a.jpg", Color4uint8(0, 100, 0, 255));
    const std::string png = writeImage("scratch/b.png", Color4uint8(0, 0, 100, 255));
    folder.write("textures/broken.png", "not an image");
    const std::string archive = folder / "pak0.pk3";
    TarrowTest::writeZip(archive, {{"textures/a.jpg", jpg}, {"textures/b.png", png}});

    BSPMapBuilder builder;
    builder.textures = {{"textures/a", 0}, {"textures/b", 0}, {"textures/missing", 0}, {"../textures/a", 0},
                        {"/etc/passwd", 0}, {"textures/broken", 0}};
    writeMap("m.bsp", builder);

    const std::shared_ptr<Map> map = Map::fromFile(folder.path(), "m.bsp", archive, "");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->m_textures.size(), 6);
    // Map textures are brightened twice: 100 becomes 200.
    EXPECT_NEAR(map->m_textures[0]->max().r, 200.0f / 255.0f, 0.01f);
    EXPECT_EQ(map->m_textures[0]->max().g, 0.0f);
    EXPECT_NEAR(map->m_textures[1]->max().b, 200.0f / 255.0f, 0.01f);
    EXPECT_EQ(map->m_defaultTexture, Texture::white());
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(map->m_textures[i], Texture::white()) << i;
    }
    const std::string text = log.contents();
    EXPECT_NE(text.find("BSPMap reports 1 of its 6 textures missing in \"" + folder / "maps/m.bsp\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("BSPMap refuses texture #3 \"../textures/a\""), std::string::npos) << text;
    EXPECT_NE(text.find("BSPMap refuses texture #4 \"/etc/passwd\""), std::string::npos) << text;
    EXPECT_NE(text.find("** BSPMap reports error while loading"), std::string::npos) << text;

    // No archive named: the data files are searched for "pak0.pk3".
    std::shared_ptr<Map> searched;
    {
        const TarrowTest::ScopedProcessState restored;
        System::setAppDataDir(folder.path() + "/");
        searched = Map::fromFile(folder.path(), "m.bsp", "", "");
    }
    ASSERT_TRUE(searched);
    EXPECT_NEAR(searched->m_textures[1]->max().b, 200.0f / 255.0f, 0.01f);

    // "<none>": the folder alone.
    const std::shared_ptr<Map> folderOnly = Map::fromFile(folder.path(), "m.bsp", "<none>", "");
    ASSERT_TRUE(folderOnly);
    EXPECT_EQ(folderOnly->m_textures[1], Texture::white());

    // The map itself may sit inside an archive, and a missing map is no map.
    const std::string packed = folder / "maps.pk3";
    TarrowTest::writeZip(packed, {{"maps/inside.bsp", BSPMapBuilder::sample().bytes()}});
    FileSystem::clearCache(folder.path());
    const std::shared_ptr<Map> inside = Map::fromFile(packed, "inside.bsp", "<none>", "");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->m_lightMaps.size(), 1);
    EXPECT_EQ(inside->m_defaultLightMap->width(), 1);
    EXPECT_FALSE(Map::fromFile(folder.path(), "nothing.bsp", "<none>", ""));
}

// One triangle per light map i, at its own place, with light-map coordinates around (0.5, 0.5) and
// texture coordinates (i, corner) to find its vertices again after cleaning.
BSPMapBuilder lightMapGrid(int n) {
    BSPMapBuilder builder;
    builder.textures = {{"textures/missing", 0}};
    for (int i = 0; i < n; ++i) {
        const float x = float(i) * 100.0f;
        builder.vertices.push_back(BSPMapBuilder::vertex(x, 0, 0, float(i), 0, 0.5f, 0.5f));
        builder.vertices.push_back(BSPMapBuilder::vertex(x + 64, 0, 0, float(i), 1, 1.0f, 0.5f));
        builder.vertices.push_back(BSPMapBuilder::vertex(x, 64, 0, float(i), 2, 0.5f, 1.0f));
        builder.meshVertices.insert(builder.meshVertices.end(), {0, 2, 1});
        builder.faces.push_back(BSPMapBuilder::face(3, 0, i, 3 * i, 3, 3 * i, 3));
        // A gradient, so that a flipped or shifted cell shows: (2x, 2y, 40i).
        std::string texels(128 * 128 * 3, '\0');
        for (int y = 0; y < 128; ++y) {
            for (int x2 = 0; x2 < 128; ++x2) {
                const size_t at = size_t(y * 128 + x2) * 3;
                texels[at] = char(x2);
                texels[at + 1] = char(y);
                texels[at + 2] = char(40 * i);
            }
        }
        builder.lightMaps.push_back(texels);
    }
    builder.lightGrid = builder.matchingLightGrid();
    return builder;
}

TEST_F(BSPMapGLTest, theLightMapAtlas) {
    const struct {
        int lightMaps;
        int side;
    } cases[] = {{1, 128}, {3, 256}, {5, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lightMaps);
        const std::string path = writeMap(format("grid%d.bsp", c.lightMaps), lightMapGrid(c.lightMaps));
        const std::shared_ptr<Map> map = Map::fromFile(folder.path(), FilePath::baseExt(path), "<none>", "");
        ASSERT_TRUE(map);
        const auto model = convert(path);
        EXPECT_EQ(model->name(), FilePath::baseExt(path));
        ASSERT_EQ(model->meshArray().size(), 1);
        const ArticulatedModel::Mesh* mesh = model->meshArray()[0];
        EXPECT_EQ(mesh->name, "<white>-LM0");
        EXPECT_EQ(mesh->triangleCount(), c.lightMaps);
        ASSERT_EQ(mesh->material->numLightMapDirections(), 1);
        const std::shared_ptr<Texture> atlas = mesh->material->lightMap(0).texture();
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->name(), "Quake Lightmap");
        EXPECT_EQ(atlas->width(), c.side);
        EXPECT_EQ(atlas->height(), c.side);
        EXPECT_FLOAT_EQ(mesh->material->lightMap(0).constant().r, 3.1415927f);

        // Each light map's texels sit in its cell, unchanged.
        const int perRow = c.side / 128;
        for (int i = 0; i < c.lightMaps; ++i) {
            for (const Vector2int32 texel : {Vector2int32(0, 0), Vector2int32(127, 5), Vector2int32(9, 127), Vector2int32(64, 70)}) {
                const Color4 expected = map->m_lightMaps[i]->readTexel(texel.x, texel.y, device.get());
                const Color4 actual =
                    atlas->readTexel(128 * (i % perRow) + texel.x, 128 * (i / perRow) + texel.y, device.get());
                EXPECT_NEAR(actual.r, expected.r, 0.002f) << i;
                EXPECT_NEAR(actual.g, expected.g, 0.002f) << i;
                EXPECT_NEAR(actual.b, expected.b, 0.002f) << i;
                // Texels read back as stored: the brightened bytes.
                EXPECT_NEAR(expected.r, float(Map::brightenLightMapByte(uint8_t(texel.x))) / 255.0f, 0.002f);
            }
        }

        // Light-map coordinates moved into the cells: (0.5, 0.5) of light map i.
        const CPUVertexArray& vertices = model->geometryArray()[0]->cpuVertexArray;
        ASSERT_TRUE(vertices.hasTexCoord1);
        int found = 0;
        for (int v = 0; v < vertices.size(); ++v) {
            if (vertices.vertex[v].texCoord0.y != 0.0f) {
                continue;
            }
            const int i = int(vertices.vertex[v].texCoord0.x);
            const Vector2 expected((0.5f + float(i % perRow)) * 128.0f / float(c.side),
                                   (0.5f + float(i / perRow)) * 128.0f / float(c.side));
            const Vector2 actual = vertices.texCoord1[v].toVector2();
            EXPECT_NEAR(actual.x, expected.x, 1e-4f) << i;
            EXPECT_NEAR(actual.y, expected.y, 1e-4f) << i;
            ++found;
        }
        EXPECT_EQ(found, c.lightMaps);
        if (c.lightMaps == 3) {
            // Light map 2 in column 0, row 1.
            EXPECT_EQ(perRow, 2);
        }
    }
}

TEST_F(BSPMapGLTest, meshesPerTextureWithPruningAndSharing) {
    TarrowTest::ScopedCommonLog log;
    writeImage("textures/solid.png", Color4uint8(200, 200, 200, 255));
    // Half-transparent after the doubling stays; nearly transparent goes.
    writeImage("textures/fence.png", Color4uint8(200, 200, 200, 128), ImageFormat::RGBA8());
    writeImage("textures/ghost.png", Color4uint8(200, 200, 200, 25), ImageFormat::RGBA8());
    writeImage("textures/unused.png", Color4uint8(200, 200, 200, 255));
    BSPMapBuilder builder;
    builder.textures = {{"textures/solid", 0}, {"textures/fence", 0}, {"textures/ghost", 0}, {"textures/m1", 0},
                        {"textures/m2", 0}, {"textures/unused", 0}};
    for (int t = 0; t < 5; ++t) {
        builder.addFloorQuad(64, t, 0);
    }
    // Light map 1 lies in the atlas too, so this face joins its texture's one mesh.
    builder.addFloorQuad(32, 0, 1);
    builder.lightMaps = {BSPMapBuilder::lightMap(50, 50, 50), BSPMapBuilder::lightMap(80, 80, 80)};
    builder.lightGrid = builder.matchingLightGrid();
    const std::string path = writeMap("mix.bsp", builder);

    const auto model = convert(path);
    std::map<std::string, const ArticulatedModel::Mesh*> byName = meshesByName(*model);
    // Texture names are the files' base names; meshes are named after them and light map 0, the atlas.
    EXPECT_EQ(model->meshArray().size(), 3);
    ASSERT_TRUE(byName.count("solid-LM0"));
    ASSERT_TRUE(byName.count("fence-LM0"));
    ASSERT_TRUE(byName.count("<white>-LM0"));
    EXPECT_FALSE(byName.count("ghost-LM0")) << "nearly transparent";
    EXPECT_FALSE(byName.count("unused-LM0")) << "no triangles";
    EXPECT_FALSE(byName["solid-LM0"]->twoSided);
    EXPECT_TRUE(byName["fence-LM0"]->twoSided);
    EXPECT_EQ(byName["solid-LM0"]->triangleCount(), 4);
    // The two missing textures share one mesh.
    EXPECT_EQ(byName["<white>-LM0"]->triangleCount(), 4);
    EXPECT_EQ(model->partArray().size(), 1);
    EXPECT_EQ(model->partArray()[0]->name, "root");
    EXPECT_EQ(model->geometryArray()[0]->name, "root_geom");

    const auto stripped = convert(path, "stripLightMaps = true;");
    for (const ArticulatedModel::Mesh* mesh : stripped->meshArray()) {
        EXPECT_EQ(mesh->material->numLightMapDirections(), 0);
    }
    EXPECT_TRUE(stripped->geometryArray()[0]->cpuVertexArray.hasTexCoord1);
    const auto noCoords = convert(path, "stripLightMapCoords = true;");
    EXPECT_FALSE(noCoords->geometryArray()[0]->cpuVertexArray.hasTexCoord1);
}

TEST_F(BSPMapGLTest, mapNormalsBecomeUnitNormals) {
    TarrowTest::ScopedCommonLog log;
    BSPMapBuilder builder;
    builder.textures = {{"textures/floor", 0}};
    builder.addFloorQuad(64);
    // Five units long, tilted towards Quake's y: the engine's (0, 4, -3) / 5.
    for (_BSPMAP::MapVertex& vertex : builder.vertices) {
        vertex.normal = Vector3(0, 3, 4);
    }
    builder.lightMaps = {BSPMapBuilder::lightMap(50, 50, 50)};
    builder.lightGrid = builder.matchingLightGrid();
    const auto model = convert(writeMap("tilted.bsp", builder));
    ASSERT_EQ(model->geometryArray().size(), 1);
    const CPUVertexArray& vertices = model->geometryArray()[0]->cpuVertexArray;
    ASSERT_GT(vertices.size(), 0);
    for (const CPUVertexArray::Vertex& vertex : vertices.vertex) {
        EXPECT_NEAR(vertex.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(vertex.normal.y, 0.8f, 1e-6f);
        EXPECT_NEAR(vertex.normal.z, -0.6f, 1e-6f);
    }
}

TEST_F(BSPMapGLTest, texturesWhoseNamesHashAlikeKeepTheirOwnMeshes) {
    // Two names of one hash under the same light map: only the names themselves tell their meshes apart.
    const std::string names[2] = {"9wfaaa", "728baa"};
    ASSERT_EQ(superFastHash(names[0].data(), names[0].size()), superFastHash(names[1].data(), names[1].size()));
    BSPMapBuilder builder;
    for (int t = 0; t < 2; ++t) {
        writeImage("textures/" + names[t] + ".png", Color4uint8(uint8_t(50 + 100 * t), 100, 100, 255));
        builder.textures.push_back({"textures/" + names[t], 0});
        builder.addFloorQuad(8, t, 0);
    }
    builder.lightMaps = {BSPMapBuilder::lightMap(50, 50, 50)};
    builder.lightGrid = builder.matchingLightGrid();
    const auto model = convert(writeMap("alike.bsp", builder));
    const auto byName = meshesByName(*model);
    ASSERT_EQ(byName.size(), size_t(2));
    for (const std::string& name : names) {
        const auto mesh = byName.find(name + "-LM0");
        ASSERT_NE(mesh, byName.end()) << name;
        EXPECT_EQ(mesh->second->triangleCount(), 2) << name;
        EXPECT_EQ(mesh->second->material->bsdf()->lambertian().texture()->name(), name);
    }
}

TEST_F(BSPMapGLTest, badMapsFailWithTheirReason) {
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"IBSP" + BSPMapBuilder::int32s({48}), "not a map of a version this engine reads"},
        {"IBSP" + BSPMapBuilder::int32s({46, 1000, 10}), "ends inside its directory"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.write("maps/bad.bsp", c.bytes);
        FileSystem::clearCache(folder.path());
        std::string message = "no error";
        try {
            convert(path);
        } catch (const ParseError& error) {
            message = error.message;
            EXPECT_EQ(error.filename, path);
        } catch (const String& text) {
            message = text;
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Not in a "maps/" folder: looked for in the one beside its parent folder.
    const std::string elsewhere = folder.write("other/e.bsp", BSPMapBuilder::sample().bytes());
    FileSystem::clearCache(folder.path());
    try {
        convert(elsewhere);
        ADD_FAILURE() << "no error";
    } catch (const String& text) {
        EXPECT_NE(text.find(folder / "maps/e.bsp"), std::string::npos) << text;
    }
}

TEST_F(BSPMapGLTest, aConvertedMapIsLitByItsLightMap) {
    // A grey floor and a bulging patch whose light map darkens from right to left, seen from above
    // at a slant.
    writeImage("textures/white.png", Color4uint8(127, 127, 127, 255));
    BSPMapBuilder builder;
    builder.textures = {{"textures/white", 0}};
    builder.addFloorQuad(64, 0, 0);
    builder.addPatch(3, 3, 0, 0, 40);
    // The patch sits beside the quad.
    for (size_t v = 4; v < builder.vertices.size(); ++v) {
        builder.vertices[v].position.x -= 80;
    }
    std::string texels(128 * 128 * 3, '\0');
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            for (int k = 0; k < 3; ++k) {
                texels[size_t(y * 128 + x) * 3 + size_t(k)] = char(x);
            }
        }
    }
    builder.lightMaps = {texels};
    builder.lightGrid = builder.matchingLightGrid();
    const auto model = convert(writeMap("lit.bsp", builder));

    // Looking down at 55 degrees (engine y up); the map's x runs to the right.
    const CoordinateFrame camera = CoordinateFrame::fromXYZYPRDegrees(-0.25f, 2.6f, 1.2f, 0.0f, -55.0f, 0.0f);
    ASSERT_EQ(model->meshArray().size(), 1);
    const int size = 160;
    const std::shared_ptr<Texture> frame = render(*model, camera, size, "bsp-light-mapped-floor");

    // Along a row through the quad, brightness rises with the light map from left to right.
    Array<float> row;
    for (int x = 0; x < size; ++x) {
        const float r = frame->readTexel(x, size / 2, device.get()).r;
        if (r > 0.0f) {
            row.append(r);
        }
    }
    ASSERT_GT(row.size(), 20);
    EXPECT_LT(row[2], row[row.size() - 3]);
}

/** The median of the channel over the pixels where it is the only one lit. */
float medianWhereAlone(const std::shared_ptr<Texture>& frame, int channel, RenderDevice* device) {
    Array<float> values;
    for (int y = 0; y < frame->height(); ++y) {
        for (int x = 0; x < frame->width(); ++x) {
            const Color4 c = frame->readTexel(x, y, device);
            const float v[3] = {c.r, c.g, c.b};
            if (v[channel] > 0.01f && v[(channel + 1) % 3] < 0.005f && v[(channel + 2) % 3] < 0.005f) {
                values.append(v[channel]);
            }
        }
    }
    if (values.size() < 50) {
        ADD_FAILURE() << values.size() << " pixels of channel " << channel;
        return 0.0f;
    }
    values.sort();
    return values[values.size() / 2];
}

TEST_F(BSPMapGLTest, facesLitByVertexKeepTheirTextureUnderTheDefaultLightMap) {
    // Two faces: a red quad lit by a light map of middle brightness, and beside it a green quad and
    // a green patch lit by vertex alone (no light map). The textures are as bright as map textures
    // get without clipping (127, doubled on loading).
    writeImage("textures/red.png", Color4uint8(127, 0, 0, 255));
    writeImage("textures/green.png", Color4uint8(0, 127, 0, 255));
    BSPMapBuilder builder;
    builder.textures = {{"textures/red", 0}, {"textures/green", 0}};
    builder.addFloorQuad(64, 0, 0);
    builder.addFloorQuad(64, 1, -1);
    builder.addPatch(3, 3, 1, -1, 0);
    // Vertex-lit faces carry light-map coordinates the compiler never meant to be used.
    for (size_t v = 4; v < builder.vertices.size(); ++v) {
        builder.vertices[v].position.x -= 80;
        builder.vertices[v].position.y += v >= 8 ? 70 : 0;
        builder.vertices[v].lightMapCoord = Tarrow::Vector2(-3.0f, 7.0f);
    }
    builder.lightMaps = {BSPMapBuilder::lightMap(69, 69, 69)};
    builder.lightGrid = builder.matchingLightGrid();
    const auto model = convert(writeMap("vertexlit.bsp", builder));

    std::map<std::string, const ArticulatedModel::Mesh*> byName = meshesByName(*model);
    ASSERT_EQ(model->meshArray().size(), 2);
    ASSERT_TRUE(byName.count("red-LM0"));
    ASSERT_TRUE(byName.count("green-LM0"));
    EXPECT_EQ(byName["red-LM0"]->triangleCount(), 2);
    EXPECT_EQ(byName["green-LM0"]->triangleCount(), 2 + 200);
    // Two cells: the map's light map, then the default one; the vertex-lit faces sample the middle
    // of the default cell whatever their own coordinates.
    const std::shared_ptr<Texture> atlas = byName["green-LM0"]->material->lightMap(0).texture();
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->width(), 256);
    const CPUVertexArray& vertices = model->geometryArray()[0]->cpuVertexArray;
    for (const int v : byName["green-LM0"]->cpuIndexArray) {
        EXPECT_NEAR(vertices.texCoord1[v].toVector2().x, 0.75f, 1e-4f) << v;
        EXPECT_NEAR(vertices.texCoord1[v].toVector2().y, 0.25f, 1e-4f) << v;
    }
    const Color4 corner = atlas->readTexel(128, 0, device.get());
    for (const Vector2int32 texel : {Vector2int32(255, 0), Vector2int32(128, 127), Vector2int32(200, 60)}) {
        EXPECT_NEAR(atlas->readTexel(texel.x, texel.y, device.get()).g, corner.g, 0.002f);
    }
    EXPECT_GT(corner.g, 0.1f);

    const CoordinateFrame camera = CoordinateFrame::fromXYZYPRDegrees(-0.24f, 5.0f, -1.2f, 0.0f, -80.0f, 0.0f);
    const std::shared_ptr<Texture> frame = render(*model, camera, 160, "bsp-vertex-lit-faces");
    // The default grey is a light-map byte of 128, like the red face's 69 brightened to 129: both
    // faces are lit alike, pi times the texture times the decoded byte, well short of white.
    const auto decoded = [](float byte) { return std::pow((byte / 255.0f + 0.055f) / 1.055f, 2.4f); };
    const float texture = decoded(254.0f);
    const float red = medianWhereAlone(frame, 0, device.get());
    const float green = medianWhereAlone(frame, 1, device.get());
    EXPECT_NEAR(red, 3.1415927f * texture * decoded(129.0f), 0.03f);
    EXPECT_NEAR(green, 3.1415927f * texture * decoded(128.0f), 0.03f);
    EXPECT_LT(green, 0.8f);

    // A map lit by vertex alone, with no light map at all, still gives its faces.
    BSPMapBuilder vertexOnly;
    vertexOnly.textures = {{"textures/green", 0}};
    vertexOnly.addFloorQuad(64, 0, -1);
    vertexOnly.lightGrid = vertexOnly.matchingLightGrid();
    const auto bare = convert(writeMap("vertexonly.bsp", vertexOnly));
    ASSERT_EQ(bare->meshArray().size(), 1);
    EXPECT_EQ(bare->meshArray()[0]->triangleCount(), 2);
    EXPECT_EQ(bare->meshArray()[0]->material->lightMap(0).texture()->width(), 128);
}

TEST_F(BSPMapGLTest, texturesInTheArchivesBesideTheMap) {
    TarrowTest::ScopedCommonLog log;
    const auto image = [&](const std::string& name, const Color4uint8& color) {
        return writeImage("scratch/" + name, color);
    };
    const std::string red = image("red.png", Color4uint8(100, 0, 0, 255));
    const std::string green = image("green.png", Color4uint8(0, 100, 0, 255));
    const std::string blue = image("blue.png", Color4uint8(0, 0, 100, 255));
    BSPMapBuilder builder;
    builder.textures = {{"textures/second", 0}, {"textures/both", 0}, {"textures/own", 0}, {"textures/gone", 0},
                        {"textures/lost", 0}};
    for (int t = 0; t < 5; ++t) {
        builder.addFloorQuad(64, t, 0);
    }
    builder.lightMaps = {BSPMapBuilder::lightMap(100, 100, 100)};
    builder.lightGrid = builder.matchingLightGrid();
    // A game folder: the map in one archive, its textures in the others; a later name wins, but the
    // map's own archive comes first.
    const std::string game = folder / "game";
    folder.write("game/readme.txt", "not an archive");
    TarrowTest::writeZip(game + "/pak1-maps.pk3", {{"maps/x.bsp", builder.bytes()}, {"textures/own.png", blue}});
    TarrowTest::writeZip(game + "/pak0.pk3", {{"textures/second.png", red}, {"textures/both.png", red}});
    TarrowTest::writeZip(game + "/pak2.pk3", {{"textures/both.png", green}, {"textures/own.png", green}});
    TarrowTest::writeZip(game + "/other.zip", {{"textures/gone.png", green}});
    FileSystem::clearCache(folder.path());

    const std::string inArchive = game + "/pak1-maps.pk3/";
    const std::shared_ptr<Map> map = Map::fromFile(inArchive, "x.bsp", "", "");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->m_textures.size(), 5);
    const struct {
        int texture;
        Color3 color;
    } found[] = {{0, Color3(1, 0, 0)}, {1, Color3(0, 1, 0)}, {2, Color3(0, 0, 1)}};
    for (const auto& f : found) {
        const Color4 max = map->m_textures[f.texture]->max();
        // Map textures are brightened twice: 100 becomes 200.
        EXPECT_NEAR(max.r, f.color.r * 200.0f / 255.0f, 0.01f) << f.texture;
        EXPECT_NEAR(max.g, f.color.g * 200.0f / 255.0f, 0.01f) << f.texture;
        EXPECT_NEAR(max.b, f.color.b * 200.0f / 255.0f, 0.01f) << f.texture;
    }
    EXPECT_EQ(map->m_textures[3], Texture::white()) << "only .pk3 archives are searched";
    EXPECT_EQ(map->m_textures[4], Texture::white());
    // One line for the map, not one per texture.
    const std::string text = log.contents();
    EXPECT_NE(text.find("BSPMap reports 2 of its 5 textures missing in \"" + inArchive + "maps/x.bsp\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("missing texture"), std::string::npos) << text;

    // "<none>" keeps to the map's folder.
    const std::shared_ptr<Map> folderOnly = Map::fromFile(inArchive, "x.bsp", "<none>", "");
    ASSERT_TRUE(folderOnly);
    EXPECT_EQ(folderOnly->m_textures[0], Texture::white());
    EXPECT_EQ(folderOnly->m_textures[2]->max().b, map->m_textures[2]->max().b);

    // The model conversion finds them too: no white mesh.
    const auto model = convert(inArchive + "maps/x.bsp");
    const auto byName = meshesByName(*model);
    EXPECT_EQ(byName.size(), 4u);
    for (const char* name : {"<white>-LM0", "both-LM0", "own-LM0", "second-LM0"}) {
        EXPECT_EQ(byName.count(name), 1u) << name;
    }
}

TEST_F(BSPMapGLTest, faceSetsDrawThemselvesWithClientArrays) {
    BSPMapBuilder builder = BSPMapBuilder::sample();
    // The patch beside the quad, so that each covers its own pixels.
    for (size_t v = 4; v < 13; ++v) {
        builder.vertices[v].position.x -= 80;
    }
    writeMap("drawn.bsp", builder);
    const std::shared_ptr<Map> map = Map::fromFile(folder.path(), "drawn.bsp", "<none>", "");
    ASSERT_TRUE(map);

    const auto target = Framebuffer::create(
        Texture::createEmpty("color", 64, 64, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    // Two texels, dark on the left and white on the right, for the draws that sample texture unit 0.
    GLuint halves = 0;
    glGenTextures(1, &halves);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, halves);
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const auto coverage = [&](int face, bool textured = false) {
        device->pushState(target);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        glUseProgram(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, halves);
        textured ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Seen from above: engine x to the right, -z up.
        glOrtho(-3, 3, -1, 3, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glRotatef(90, 1, 0, 0);
        map->m_faceSets[face]->render(*map);
        // No array stays switched on for later draws, and unit 0 is the client unit again.
        GLint clientUnit = 0;
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientUnit);
        EXPECT_EQ(clientUnit, GL_TEXTURE0) << face;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << face;
        for (const GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
            glClientActiveTexture(unit);
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << face << " unit " << unit - GL_TEXTURE0;
        }
        glDisable(GL_TEXTURE_2D);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        device->popState();
        int left = 0;
        int right = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (target->colorTexture(0)->readTexel(x, y, device.get()).r > 0.5f) {
                    (x < 32 ? left : right) += 1;
                }
            }
        }
        return std::make_pair(left, right);
    };
    // The quad (1.92 units square at x 0) covers 1.92 x 64 / 6 by 1.92 x 64 / 4 pixels right of the
    // middle; the patch, moved by -2.4, as much left of it.
    const int area = int(1.92f * 64 / 6 * 1.92f * 64 / 4);
    const auto quad = coverage(0);
    EXPECT_EQ(quad.first, 0);
    EXPECT_NEAR(quad.second, area, 60);
    const auto patch = coverage(1);
    EXPECT_NEAR(patch.first, area, 60);
    EXPECT_EQ(patch.second, 0);
    EXPECT_EQ(coverage(2), std::make_pair(0, 0)) << "a billboard draws nothing";
    // Texture coordinates run from 0 on the quad's left edge to 1 on its right: only the right
    // half shows the white texel.
    const auto texturedQuad = coverage(0, true);
    EXPECT_EQ(texturedQuad.first, 0);
    EXPECT_NEAR(texturedQuad.second, area / 2, 40);
    glDeleteTextures(1, &halves);

    // Sort keys: the distance along the direction to the first vertex; a billboard keeps its own.
    map->m_faceSets[0]->updateSortKey(*map, Vector3(1, 0, 0), Vector3(-1, 0, 0));
    EXPECT_FLOAT_EQ(map->m_faceSets[0]->sortKey, 1.0f);
    map->m_faceSets[2]->sortKey = 7.0f;
    map->m_faceSets[2]->updateSortKey(*map, Vector3(1, 0, 0), Vector3(-1, 0, 0));
    EXPECT_EQ(map->m_faceSets[2]->sortKey, 7.0f);
}

} // namespace
} // namespace Tarrow
