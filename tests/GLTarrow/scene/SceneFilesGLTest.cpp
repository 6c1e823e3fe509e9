// Scene files: loading by path and by scanned name, the default camera, the faults a file can hold
// (each leaving an empty scene and naming the file and line), saving and reloading, the scan's log,
// the scene's bookkeeping of lights and visible entities, and one frame of a small scene with its sky.
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/Skybox.h>
#include <GLTarrow/scene/VisibleEntity.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "TemporaryDirectory.h"
#include "TestClock.h"
#include "sceneCube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

// Fixture on a GL device and window. Each test gets a fresh temporary folder holding a cube OBJ,
// and a fresh Scene.
class SceneFilesGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        cube = dir.write("cube.obj", TarrowTest::cubeOBJ());
        scene = Scene::create();
    }

    // The search paths and filename table are static, so they are reset after each test. Otherwise
    // names scanned here would show up in the next test's lookups.
    void TearDown() override {
        scene.reset();
        Scene::setSceneSearchPaths(Array<String>());
        Scene::clearFilenameTable();
        DeviceOnWindowTest::TearDown();
    }

    /** The models table every test file uses: one cube. */
    std::string models() const {
        return "models = { cube = ArticulatedModel::Specification { filename = \"" + cube + "\"; cachable = false; }; };\n";
    }

    /** Writes a scene file; the text is the table's body. */
    std::string write(const std::string& name, const std::string& body) const {
        // The body is wrapped in braces, so callers give only the table's entries. The path of the
        // written file is returned.
        return dir.write(name, "{\n" + body + "}\n");
    }

    // Points the scan at one folder and clears the cached name table, so the next lookup by name
    // scans that folder afresh.
    void scanOnly(const std::string& directory) {
        Array<String> paths;
        paths.append(directory);
        Scene::setSceneSearchPaths(paths);
        Scene::clearFilenameTable();
    }

    // Joins the entity names, or the camera names, with commas and no trailing comma; for example
    // ["a", "skybox"] gives "a,skybox".
    std::string names(bool cameras = false) const {
        Array<String> list;
        if (cameras) {
            scene->getCameraNames(list);
        } else {
            scene->getEntityNames(list);
        }
        std::string joined;
        for (int i = 0; i < list.size(); ++i) {
            joined += (i ? "," : "") + list[i];
        }
        return joined;
    }

    // The state a failed load must leave: no entities, cameras, lights, environment maps, models
    // or skybox.
    void expectEmpty() const {
        EXPECT_EQ(scene->entityArray().size(), 0);
        EXPECT_EQ(scene->cameraArray().size(), 0);
        EXPECT_EQ(scene->localLightingEnvironment().lightArray.size(), 0);
        EXPECT_EQ(scene->localLightingEnvironment().environmentMapArray.size(), 0);
        EXPECT_EQ(scene->modelTable().size(), 0);
        EXPECT_EQ(scene->skybox(), nullptr);
    }

    TarrowTest::TemporaryDirectory dir;
    std::string cube;
    std::shared_ptr<Scene> scene;
};

TEST_F(SceneFilesGLTest, loadsByPathOrByTheNameTheScanFound) {
    const std::string one = write("a/one.Scene.Any", "name = \"One\";\n" + models() +
                                                         "entities = {\n"
                                                         "  a = VisibleEntity { model = \"cube\"; };\n"
                                                         "  sun = Light { castsShadows = false; };\n"
                                                         "  eye = Camera { frame = Point3(1, 2, 3); };\n"
                                                         "};\n");
    // The scan reaches files in nested folders and takes the lowercase ".scn.any" suffix as well
    // as ".Scene.Any".
    write("b/deeper/two.scn.any", "name = \"Two\";\n");
    write("b/upper.SCN.ANY", "name = \"Upper\";\n");
    scanOnly(dir.path());

    // Loading by name goes through the scanned table: "One" is the name key inside
    // a/one.Scene.Any.
    const Any any = scene->load("One");
    EXPECT_EQ(any["name"].string(), "One");
    EXPECT_EQ(scene->name(), "One");
    ASSERT_NE(scene->entity("a"), nullptr);
    EXPECT_EQ(scene->typedEntity<VisibleEntity>("a")->model(), scene->modelTable().get("cube"));
    EXPECT_EQ(names(true), "eye") << "a scene with a camera gets no default one";
    EXPECT_EQ(scene->defaultCamera()->frame().translation, Vector3(1, 2, 3));
    ASSERT_EQ(scene->localLightingEnvironment().lightArray.size(), 1);
    EXPECT_EQ(scene->localLightingEnvironment().lightArray[0], scene->entity("sun"));
    // The file names no sky, so a white one is added, and its cube map becomes the scene's single
    // environment map.
    ASSERT_EQ(scene->localLightingEnvironment().environmentMapArray.size(), 1) << "the white sky lights the scene";
    EXPECT_EQ(scene->localLightingEnvironment().environmentMapArray[0].texture, Texture::whiteCube());

    // The scan is recursive and matches the two suffixes with case: "upper.SCN.ANY" is not listed,
    // but a path given directly is taken as a path whatever the case of its suffix.
    const Array<String> found = Scene::sceneNames();
    // Two names only, because the suffix match is case-sensitive and skips "upper.SCN.ANY".
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], "One");
    EXPECT_EQ(found[1], "Two");
    // Loaded by path, the scene's name is that path even though the file says "Upper". The table
    // still gains an "Upper" entry.
    scene->load(dir / "b/upper.SCN.ANY");
    EXPECT_EQ(scene->name(), dir / "b/upper.SCN.ANY");
    EXPECT_EQ(Scene::filenameTable().get("Upper"), dir / "b/upper.SCN.ANY") << "entered on loading";

    // A name the table lacks throws FileNotFound. The message gives the searched folders and every
    // known name, and "Upper" is listed because loading it by path entered it.
    try {
        scene->load("Missing");
        FAIL() << "an unknown name loads nothing";
    } catch (const FileNotFound& e) {
        EXPECT_EQ(e.filename, "Missing");
        EXPECT_EQ(e.message, "Scene::load(): no scene named 'Missing' in the scene folders (" + dir.path() +
                                 "); scenes found: One, Two, Upper");
    }
    // The failed load also clears what the previous load built.
    expectEmpty();
    EXPECT_EQ(scene->entity("a"), nullptr);
    (void)one;
}

TEST_F(SceneFilesGLTest, aFileWithoutNameOrCameraIsKeyedByPathAndGetsTheDefaultCamera) {
    const std::string path = write("plain.Scene.Any", models() + "entities = { a = VisibleEntity { model = \"cube\"; }; };\n");
    scene->load(path);
    // A file with no name key is entered in the table under its own path.
    EXPECT_EQ(Scene::filenameTable().get(path), path);

    const std::shared_ptr<Camera> camera = scene->defaultCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), "camera");
    // The made camera stands at y = 1 and z = -5.
    EXPECT_NEAR(camera->frame().translation.y, 1.0f, 1e-6f);
    EXPECT_NEAR(camera->frame().translation.z, -5.0f, 1e-6f);
    // Pitched 5 degrees down: the view direction (-z axis) points slightly below the horizon.
    EXPECT_NEAR(-camera->frame().rotation.column(2).y, -std::sin(5.0f * 3.1415927f / 180.0f), 1e-5f);
    EXPECT_EQ(names(true), "camera");
    // Entities are listed apart from cameras: the made camera is not an entity, but the made white
    // sky is.
    EXPECT_EQ(names(), "a,skybox") << "the default camera is no entity; the white sky is one";
    EXPECT_FALSE(scene->toAny()["entities"].containsKey("camera"));
    EXPECT_FALSE(scene->toAny()["entities"].containsKey("skybox")) << "the made sky is not saved";
}

TEST_F(SceneFilesGLTest, aDefaultCameraThatDoesNotExistFallsBackToTheFirstCamera) {
    const std::string path = write("cams.Scene.Any", "defaultCamera = \"nobody\";\n"
                                                     "entities = { first = Camera { }; };\n");
    scene->load(path);
    // The file's defaultCamera name is kept as given even though no camera has it. The lookup then
    // falls back to the first camera in the file.
    EXPECT_EQ(scene->defaultCameraName(), "nobody");
    ASSERT_NE(scene->defaultCamera(), nullptr);
    EXPECT_EQ(scene->defaultCamera()->name(), "first");
}

TEST_F(SceneFilesGLTest, aBadFileNamesFileLineAndFaultAndLeavesAnEmptyScene) {
    const std::string good = write("good.Scene.Any", models() + "entities = { a = VisibleEntity { model = \"cube\"; };"
                                                                " c = Camera { }; l = Light { castsShadows = false; }; };\n");
    const struct {
        const char* what;
        std::string body;
        int line;
        std::string message;
    } cases[] = {
        {"entity types are compared with case", "entities = {\n  c = camera { };\n};\n", 3,
         "Unrecognized Entity type: \"camera\""},
        {"an undefined model", models() + "entities = {\n  a = VisibleEntity { model = \"sphere\"; };\n};\n", 4,
         "Can't instantiate undefined model named sphere."},
        {"a visible entity without a model", models() + "entities = {\n  a = VisibleEntity { };\n};\n", 4, "model"},
        {"an unknown model kind", "models = {\n  m = FancyModel::Specification { };\n};\n", 3,
         "Unrecognized model type: FancyModel::Specification"},
        {"a model file that is missing", "models = {\n  m = \"" + dir / "nowhere.obj" + "\";\n};\n", 3, "nowhere.obj"},
        {"a texture file that is missing",
         "localLightingEnvironment = LocalLightingEnvironment {\n  environmentMap = \"" + dir / "nowhere.png" + "\";\n};\n",
         2, "nowhere.png"},
        {"the replaced environmentMap key", models() + "entities = { a = VisibleEntity { model = \"cube\"; }; };\n"
                                                       "environmentMap = \"x.png\";\n",
         4, "environmentMap field has been replaced with localLightingEnvironment"},
        {"a key no reader takes", "entities = {\n  c = Camera {\n    fieldOfView = 3;\n  };\n};\n", 4,
         "Unread Any table key \"fieldOfView\""},
        {"an entity that is not a table", "entities = {\n  c = 3;\n};\n", 3, "Must have type TABLE"},
        {"a mistyped time", models() + "time = \"noon\";\n", 3, "Must have type NUMBER"},
        // At the stray ";" where the camera's first entry belongs, not at the end of the file.
        {"text that does not parse", "entities = {\n  c = Camera { ;\n", 3, "Expected"},
    };
    // Each case first loads a good file with content, so expectEmpty shows the failed load cleared
    // real state and not an already empty scene.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene->load(good);
        ASSERT_NE(scene->entity("a"), nullptr);
        const std::string path = write("bad.Scene.Any", c.body);
        try {
            scene->load(path);
            ADD_FAILURE() << "loaded";
        } catch (const ParseError& e) {
            // The fault names the bad file, not the good one loaded just before.
            EXPECT_EQ(e.filename, path);
            EXPECT_EQ(e.line, c.line) << e.message;
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
        expectEmpty();
    }
}

TEST_F(SceneFilesGLTest, theSkyComesFromTheFileOrTheEnvironmentMapAndLightsTheScene) {
    // Each case holds the file's sky form, the expected sky entity's name, its constant, whether
    // it is saved, and the constants of the environment maps in order.
    const struct {
        const char* what;
        std::string body;
        const char* skyName;
        float skyConstant;
        bool skySaved;
        std::vector<float> mapConstants;
    } cases[] = {
        {"environmentMap makes an unsaved sky and stays the only map",
         "localLightingEnvironment = LocalLightingEnvironment { environmentMap = 0.5; };", "skybox", 0.5f, false, {0.5f}},
        {"environmentMapArray does not count: the white sky is appended",
         "localLightingEnvironment = LocalLightingEnvironment { environmentMapArray = [0.25]; };", "skybox", 1.0f,
         false, {0.25f, 1.0f}},
        {"an empty environment-map array gives a white sky",
         "localLightingEnvironment = LocalLightingEnvironment { environmentMap = []; };", "skybox", 1.0f, false, {}},
        {"the skybox key makes a saved entity", "skybox = Skybox { constant = 0.3; };", "skybox", 0.3f, true, {0.3f}},
        {"a skybox entity wins over the key",
         "entities = { sky = Skybox { constant = 0.7; }; }; skybox = Skybox { constant = 0.3; };", "sky", 0.7f, true,
         {0.7f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene->load(write("sky.Scene.Any", c.body + "\n"));
        const std::shared_ptr<Skybox> sky = scene->skybox();
        ASSERT_NE(sky, nullptr);
        EXPECT_EQ(sky->name(), c.skyName);
        EXPECT_EQ(scene->entity(c.skyName), sky);
        // Every sky here is one keyframe of the white cube scaled by its constant, clamped outside
        // its time range.
        ASSERT_EQ(sky->keyframeArray().size(), 1);
        EXPECT_FLOAT_EQ(sky->keyframeArray()[0].constant, c.skyConstant);
        EXPECT_EQ(sky->keyframeArray()[0].texture, Texture::whiteCube());
        EXPECT_EQ(sky->extrapolationMode(), SplineExtrapolationMode::CLAMP);
        EXPECT_EQ(sky->shouldBeSaved(), c.skySaved);
        const Array<ScaledTexture>& maps = scene->localLightingEnvironment().environmentMapArray;
        ASSERT_EQ(size_t(maps.size()), c.mapConstants.size());
        for (int i = 0; i < maps.size(); ++i) {
            EXPECT_FLOAT_EQ(maps[i].constant, c.mapConstants[size_t(i)]);
        }
    }
    // The default skybox's name is taken: the key cannot make a second entity of it.
    EXPECT_THROW(scene->load(write("clash.Scene.Any", "entities = { skybox = Camera { }; };"
                                                      " skybox = Skybox { constant = 0.3; };\n")),
                 ParseError);
    expectEmpty();
}

// A sky's face pattern is found beside the scene file that names it, as the file's other textures
// are, whatever the working directory.
TEST_F(SceneFilesGLTest, skyFacePatternsAreFoundBesideTheSceneFile) {
    // Writes six 2 by 2 faces, each filled with its own red level of 40 times (f + 1), so 40 up to
    // 240.
    const char* const suffixes[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    std::filesystem::create_directories(dir / "skies");
    for (int f = 0; f < 6; ++f) {
        const std::shared_ptr<Image> face = Image::create(2, 2, ImageFormat::RGB8());
        for (int i = 0; i < 4; ++i) {
            face->set(Vector2int32(i % 2, i / 2), Color4uint8(uint8_t(40 * (f + 1)), 0, 0, 255));
        }
        // The faces go into dir/skies, the folder the scene file is written to below, not the
        // working directory.
        face->save(dir / ("skies/sky_" + std::string(suffixes[f]) + ".png"));
    }
    const struct {
        const char* form;
        const char* body;
    } cases[] = {
        {"texture", "skybox = Skybox { texture = \"sky_*.png\"; };"},
        {"keyframes", "skybox = Skybox { keyframeArray = [\"sky_*.png\"]; timeArray = [0]; };"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // Both forms are tried: a single texture pattern, and a one-keyframe array of the same
        // pattern.
        ASSERT_NO_THROW(scene->load(write("skies/sky.Scene.Any", std::string(c.body) + "\n")));
        ASSERT_NE(scene->skybox(), nullptr);
        const std::shared_ptr<Texture>& sky = scene->skybox()->keyframeArray()[0].texture;
        ASSERT_NE(sky, nullptr);
        // The "*" is filled with the six suffixes to build a cube map of 2-pixel faces, named
        // after the pattern without its extension.
        EXPECT_EQ(sky->dimension(), Texture::DIM_CUBE_MAP);
        EXPECT_EQ(sky->width(), 2);
        EXPECT_EQ(sky->name(), "sky_*");
    }
}

TEST_F(SceneFilesGLTest, aSmallSceneRendersOneFrameWithItsSky) {
    const std::string path = write("boxes.Scene.Any", models() +
                                                          "entities = {\n"
                                                          "  left = VisibleEntity { model = \"cube\"; frame = Point3(-3, 0, -8); };\n"
                                                          "  middle = VisibleEntity { model = \"cube\"; frame = Point3(0, 0, -8); };\n"
                                                          "  right = VisibleEntity { model = \"cube\"; frame = Point3(3, 0, -8); };\n"
                                                          "  sun = Light { castsShadows = false; bulbPower = Color3(2, 2, 2); };\n"
                                                          "  eye = Camera { };\n"
                                                          "};\n"
                                                          "skybox = Skybox { constant = 0.25; };\n");
    scene->load(path);
    const std::shared_ptr<Camera> eye = scene->defaultCamera();
    // The color and depth targets are 64 by 64 in 32-bit float, so values above 1 and NaNs survive
    // for the checks below.
    constexpr int size = 64;
    const auto target = Framebuffer::create(
        Texture::createEmpty("boxes", size, size, ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer()),
        Texture::createEmpty("boxes depth", size, size, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                             Texture::Settings::buffer()));
    Array<std::shared_ptr<Surface>> all;
    // onPose collects every surface. cull keeps those inside the camera's view over the whole
    // target, and the kept ones are then sorted front to back.
    scene->onPose(all);
    Array<std::shared_ptr<Surface>> visible;
    Surface::cull(eye->frame(), eye->projection(), Rect2D::xywh(0, 0, size, size), all, visible);
    Surface::sortFrontToBack(visible, -eye->frame().lookVector());
    // The target is bound only between pushState and popState, so the device's earlier state comes
    // back after the frame.
    device->pushState(target);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    device->setProjectionAndCameraMatrix(eye->projection(), eye->frame());
    Surface::render(device.get(), eye->frame(), eye->projection(), visible, all, scene->localLightingEnvironment());
    device->popState();

    const std::shared_ptr<Image4> frame = target->colorTexture(0)->toImage4();
    const auto picture = Image::create(size, size, ImageFormat::RGB8());
    int nans = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Color4 c = frame->get(x, y);
            nans += (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b)) ? 1 : 0;
            // Colors are clamped to 1 only for the saved 8-bit picture; the checks below read the
            // unclamped float frame.
            picture->set(Vector2int32(x, y), Color4(std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), 1));
        }
    }
    // The picture is saved in the temporary folder, where it can be looked at.
    picture->save(dir / "boxes.png");
    EXPECT_EQ(nans, 0);
    // Above the boxes only the sky: the white cube times its constant.
    for (const Color4& sky : {frame->get(2, 2), frame->get(size - 3, 2), frame->get(size / 2, 4)}) {
        EXPECT_NEAR(sky.r, 0.25f, 0.01f);
        EXPECT_NEAR(sky.g, 0.25f, 0.01f);
        EXPECT_NEAR(sky.b, 0.25f, 0.01f);
    }
    // The middle box faces the camera, lit from behind it by the sun and the sky.
    const Color4 box = frame->get(size / 2, size / 2);
    // The box pixel must be lit above 0.3 and differ from the sky's value, which shows a surface
    // was drawn there.
    EXPECT_GT(box.r, 0.3f);
    EXPECT_NE(box.r, frame->get(2, 2).r);
}

TEST_F(SceneFilesGLTest, theFactoriesRefuseNamesInUseAndMatchModelKindsWithoutCase) {
    // The lowercase kind "articulatedmodel::specification" is still taken as an articulated model.
    const Any spec = Any::fromString("articulatedmodel::specification { filename = \"" + cube + "\"; cachable = false; }");
    ASSERT_NE(scene->createModel(spec, "m"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ArticulatedModel>(scene->modelTable().get("m")), nullptr);
    try {
        // A second model under the same name throws ParseError with this message.
        scene->createModel(spec, "m");
        ADD_FAILURE() << "a second model of one name";
    } catch (const ParseError& e) {
        EXPECT_NE(e.message.find("A model named 'm' already exists in this scene."), std::string::npos) << e.message;
    }

    const Any entity = Any::fromString("VisibleEntity { model = \"m\"; }");
    scene->createEntity("VisibleEntity", "e", entity);
    // A second entity under a used name throws and is not inserted. Entity types are compared with
    // case, so "Visibleentity" also throws.
    EXPECT_THROW(scene->createEntity("VisibleEntity", "e", entity), ParseError);
    EXPECT_EQ(scene->entityArray().size(), 1) << "the refused entity is not inserted";
    EXPECT_THROW(scene->createEntity("Visibleentity", "f", entity), ParseError);
    EXPECT_EQ(scene->entityArray().size(), 1);
}

TEST_F(SceneFilesGLTest, savingDropsUnsavedEntitiesAndKeepsTheFileTime) {
    const std::string path = write("saved.Scene.Any", "name = \"Saved\";\ntime = 7;\n" + models() +
                                                          "entities = {\n"
                                                          "  kept = VisibleEntity { model = \"cube\"; visible = true; };\n"
                                                          "  helper = VisibleEntity { model = \"cube\"; shouldBeSaved = false; };\n"
                                                          "  sun = Light { castsShadows = false; };\n"
                                                          "};\n"
                                                          "localLightingEnvironment = LocalLightingEnvironment {"
                                                          " radianceScale = 2; };\n");
    scene->load(path);
    EXPECT_EQ(scene->time(), 7.0);
    // The step moves the scene's clock past 7, and the changes after it exist only in memory, so
    // the reload below shows what toAny wrote.
    scene->onSimulation(1.0);
    scene->typedEntity<VisibleEntity>("kept")->setVisible(false);
    scene->localLightingEnvironment().radianceScale = 3.0f;

    const Any saved = scene->toAny();
    // The saved form remembers the loaded file as its source.
    EXPECT_EQ(saved.source().filename, path) << "the application writes it back to its file";
    const std::string copy = dir / "copy.Scene.Any";
    saved.save(copy);
    scene->load(copy);
    EXPECT_EQ(scene->time(), 7.0) << "the file's time, not the time when saved";
    // Three entities: kept, sun and the made white sky. helper is left out because it has
    // shouldBeSaved = false.
    EXPECT_EQ(scene->entityArray().size(), 3) << "kept, sun and the white sky";
    EXPECT_EQ(scene->entity("helper"), nullptr);
    ASSERT_NE(scene->typedEntity<VisibleEntity>("kept"), nullptr);
    EXPECT_FALSE(scene->typedEntity<VisibleEntity>("kept")->visible());
    EXPECT_EQ(scene->localLightingEnvironment().radianceScale, 3.0f);
    EXPECT_EQ(scene->localLightingEnvironment().lightArray.size(), 1);
}

TEST_F(SceneFilesGLTest, theScanLogsEveryFileAndSkipsFailuresAndDuplicates) {
    const std::string first = write("x/first.Scene.Any", "name = \"Twin\";\n");
    const std::string second = write("y/second.Scene.Any", "name = \"Twin\";\n");
    const std::string nameless = write("z/nameless.Scene.Any", "time = 1;\n");
    const std::string broken = dir.write("z/broken.Scene.Any", "{ name = ");
    const std::string including = dir.write("z/including.Scene.Any", "{ name = #include(\"nowhere/name.any\"); }");
    scanOnly(dir.path());

    const Table<String, String>& table = Scene::filenameTable();
    // One entry only. The two "Twin" files collapse to one, the nameless file has no name, the
    // broken file does not parse, and the including file fails on its missing include.
    ASSERT_EQ(table.size(), 1);
    const String& winner = table.get("Twin");
    // Which twin wins is not fixed here, so the loser is worked out from the winner.
    const String& loser = winner == first ? second : first;
    const std::string text = log.contents();
    EXPECT_NE(text.find("Found scenes:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  \"Twin\" (" + winner + ")\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Duplicate scene names in " + loser + " and " + winner), std::string::npos) << text;
    EXPECT_NE(text.find("  <Parse error at " + nameless + ":"), std::string::npos) << text;
    EXPECT_NE(text.find("  <Parse error at " + broken + ":1("), std::string::npos) << text;
    EXPECT_NE(text.find("  <Error while loading " + including + ": Could not find 'nowhere/name.any'.>\n"),
              std::string::npos)
        << "what is missing, once: " << text;
    // The missing include is named exactly once in the whole log.
    EXPECT_EQ(log.count("nowhere/name.any"), 1) << text;
}

TEST_F(SceneFilesGLTest, aNameNoReadableFileHoldsIsReportedAtTheFileThatDoesNotParse) {
    // Another broken file, in a folder scanned first, that is not the scene's.
    TarrowTest::TemporaryDirectory first;
    // The missing ";" after "Other" makes this file unreadable too. Its folder is put first in the
    // search paths below.
    first.write("other.Scene.Any", "{ name = \"Other\" entities = {}; }");
    const std::string broken = dir.write("broken.Scene.Any", "{\n  name = \"Atrium\";\n  entities = { a = ; };\n}\n");
    // Reads the broken file directly to learn its fault's line, character and message, which the
    // load by name must repeat unchanged.
    ParseError fault;
    try {
        Any any;
        any.load(broken);
    } catch (const ParseError& e) {
        fault = e;
    }
    ASSERT_GT(fault.line, 1);
    Array<String> paths;
    paths.append(first.path());
    paths.append(dir.path());
    Scene::setSceneSearchPaths(paths);
    Scene::clearFilenameTable();
    // With no readable file the table stays empty, so each lookup scans again (the scene editor
    // lists the names before the program loads its scene).
    EXPECT_EQ(Scene::sceneNames().size(), 0);
    try {
        scene->load("Atrium");
        FAIL() << "a scene that does not parse loads nothing";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.filename, broken);
        EXPECT_EQ(e.line, fault.line);
        EXPECT_EQ(e.character, fault.character);
        EXPECT_EQ(e.message, fault.message) << "the parse fault alone, nothing about the name";
    }
    expectEmpty();
    // The scans reported the file in the log only, once.
    const std::string text = log.contents();
    const size_t at = text.find("<Parse error at " + broken + format(":%d(", fault.line));
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("<Parse error at " + broken, at + 1), std::string::npos) << text;
    // Both unreadable files are remembered, the other one first because its folder is searched
    // first.
    ASSERT_EQ(Scene::unreadableSceneFiles().size(), 2);
    EXPECT_NE(Scene::unreadableSceneFiles()[0].filename, broken) << "the other file was scanned first";
    Scene::clearFilenameTable();
    EXPECT_EQ(Scene::unreadableSceneFiles().size(), 0) << "forgotten with the names";
}

TEST_F(SceneFilesGLTest, aSearchPathWithoutScenesIsScannedAgainOnEveryLookup) {
    TarrowTest::TemporaryDirectory empty;
    scanOnly(empty.path());
    try {
        scene->load("Later");
        ADD_FAILURE();
    } catch (const FileNotFound& e) {
        EXPECT_EQ(e.message, "Scene::load(): no scene named 'Later' in the scene folders (" + empty.path() +
                                 "); scenes found: none");
    }
    empty.write("later.Scene.Any", "{ name = \"Later\"; }");
    // Clears the file-system cache for the folder, so the new scan sees the file written after the
    // failed lookup.
    FileSystem::clearCache(empty.path());
    scene->load("Later");
    EXPECT_EQ(scene->name(), "Later");
}

TEST_F(SceneFilesGLTest, lightsAndVisibleEntitiesAreKeptTrackOfOnInsertRemoveAndClear) {
    // The model is built directly, not through a scene file, and given to the visible entity
    // below.
    const auto model = ArticulatedModel::create(ArticulatedModel::Specification(Any(String(cube))));
    const auto light = [&](const char* name) {
        AnyTableReader reader(Any::fromString("Light { castsShadows = false; }"));
        return Light::create(name, scene.get(), reader);
    };
    const auto a = light("a");
    const auto b = light("b");
    const auto visible = VisibleEntity::create("v", scene.get(), model);

    // Inserting lights moves the light change time forward; inserting the visible entity moves the
    // visible change time.
    const double before = scene->lastLightChangeTime();
    scene->insert(a);
    scene->insert(b);
    EXPECT_GT(scene->lastLightChangeTime(), before);
    const double visibleBefore = scene->lastVisibleChangeTime();
    scene->insert(visible);
    EXPECT_GT(scene->lastVisibleChangeTime(), visibleBefore);
    ASSERT_EQ(scene->localLightingEnvironment().lightArray.size(), 2);

    scene->remove(a);
    ASSERT_EQ(scene->localLightingEnvironment().lightArray.size(), 1);
    EXPECT_EQ(scene->localLightingEnvironment().lightArray[0], b);
    // Removing an entity that is no longer present leaves the light list as it is.
    scene->remove(a);
    EXPECT_EQ(scene->localLightingEnvironment().lightArray.size(), 1) << "removing twice changes nothing";

    scene->localLightingEnvironment().radianceScale = 4.0f;
    // clear empties the light list and also resets radianceScale from 4 back to 1.
    scene->clear();
    EXPECT_EQ(scene->localLightingEnvironment().lightArray.size(), 0);
    EXPECT_EQ(scene->localLightingEnvironment().radianceScale, 1.0f);
}

TEST_F(SceneFilesGLTest, theChangeTimesRiseToTheLatestEntityChangeAndNeverFall) {
    TarrowTest::TestClock clock;
    // Installs the test clock for this scope, so the stamped times move only when advance is
    // called.
    TarrowTest::ScopedTestClock scopedClock(clock);
    const auto model = ArticulatedModel::create(ArticulatedModel::Specification(Any(String(cube))));
    AnyTableReader lightReader(Any::fromString("Light { castsShadows = false; track = orbit(1, 4); }"));
    const auto light = Light::create("light", scene.get(), lightReader);
    AnyTableReader movingReader(Any::fromString("VisibleEntity { model = \"cube\"; track = orbit(1, 4); }"));
    Scene::ModelTable models;
    models.set("cube", model);
    const auto moving = VisibleEntity::create("moving", scene.get(), movingReader, models);
    const auto still = VisibleEntity::create("still", scene.get(), model);
    // The still entity's change time is older than any the scene stamps from here on.
    clock.advance(1.0);
    scene->insert(moving);
    scene->insert(light);
    scene->insert(still);
    const double visibleAtInsert = scene->lastVisibleChangeTime();
    const double lightAtInsert = scene->lastLightChangeTime();
    ASSERT_LT(still->lastChangeTime(), visibleAtInsert);

    clock.advance(1.0);
    // The orbiting entity and light change on this step, and the scene's change times take their
    // newer stamps.
    scene->onSimulation(0.5);
    EXPECT_GT(moving->lastChangeTime(), visibleAtInsert);
    EXPECT_EQ(scene->lastVisibleChangeTime(), moving->lastChangeTime());
    EXPECT_GT(light->lastChangeTime(), lightAtInsert);
    EXPECT_EQ(scene->lastLightChangeTime(), light->lastChangeTime());

    // A step that moves nothing keeps them.
    const double visible = scene->lastVisibleChangeTime();
    const double lit = scene->lastLightChangeTime();
    clock.advance(1.0);
    scene->onSimulation(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(scene->lastVisibleChangeTime(), visible);
    EXPECT_EQ(scene->lastLightChangeTime(), lit);
}

TEST_F(SceneFilesGLTest, loadingSettlesEveryEntityFiveTimesAtTheFileTime) {
    // An entity that follows itself one metre on is a counter of its steps: made at 1 (its track at
    // time 0, before it is in the scene), placed at 2 by its insertion, 4 after the two settling
    // steps of setting the time and 7 after the three passes that let followers of followers settle.
    const std::string path = write("drift.Scene.Any", "time = 3;\n"
                                                      "entities = {\n"
                                                      "  drift = MarkerEntity { track = transform(entity(\"drift\"), "
                                                      "Point3(1, 0, 0)); };\n"
                                                      "  spin = MarkerEntity { track = orbit(2, 4); };\n"
                                                      "};\n");
    scene->load(path);
    ASSERT_NE(scene->entity("drift"), nullptr);
    EXPECT_FLOAT_EQ(scene->entity("drift")->frame().translation.x, 7.0f);
    EXPECT_EQ(scene->time(), 3.0);
    // At three quarters of its period the orbit is at -x, and settled: its previous frame too.
    EXPECT_NEAR(scene->entity("spin")->frame().translation.x, -2.0f, 1e-4f);
    EXPECT_NEAR(scene->entity("spin")->previousFrame().translation.x, -2.0f, 1e-4f);
    scene->onSimulation(0.1);
    // One more step moves the drifting entity one more metre, from 7 to 8.
    EXPECT_FLOAT_EQ(scene->entity("drift")->frame().translation.x, 8.0f);
}

TEST_F(SceneFilesGLTest, anEntityMovedWhileLoadingIsBoundedWhereItEndsUp) {
    // Inserted at time 0, then moved along its track to the file's time 3: its bounds must be
    // those of where it stands, without a frame being posed first.
    const std::string path = write("slide.Scene.Any", models() + "time = 3;\n"
                                   "entities = { slide = VisibleEntity { model = \"cube\"; track = PFrameSpline {"
                                   " control = ( Point3(0, 0, 0), Point3(10, 0, 0) ); time = (0, 10); }; }; };\n");
    scene->load(path);
    const std::shared_ptr<Entity> slide = scene->entity("slide");
    ASSERT_NE(slide, nullptr);
    ASSERT_GT(slide->frame().translation.x, 1.0f);
    AABox bounds;
    slide->getLastBounds(bounds);
    // The cube's bounds must be centred on the entity's current translation.
    EXPECT_NEAR(bounds.center().x, slide->frame().translation.x, 1e-4f);
}

TEST_F(SceneFilesGLTest, aModelGivenAsAPlainStringIsAnArticulatedModelOfThatFile) {
    // A model given as a bare file name string becomes an ArticulatedModel of that file.
    ASSERT_NE(scene->createModel(Any(String(cube)), "plain"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ArticulatedModel>(scene->modelTable().get("plain")), nullptr);
}

} // namespace
} // namespace Tarrow
