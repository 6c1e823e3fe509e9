// Fuzz target for scene files: the Any text, then the whole load (models, entities with their
// tracks, lights, markers, cameras, the lighting environment) on an OpenGL context of a hidden
// window. A failed load must leave the scene empty; a loaded scene must write itself back.
#include "FuzzTarget.h"

#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/scene/Scene.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>

#include "support/VirtualDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

/**
 A hidden window for the context, made once, with the working directory in the scratch folder
 where the seeds' model file "cube.obj" lies.
*/
void prepare() {
    static bool ready = false;
    if (ready) {
        return;
    }
    ready = true;
    if (!TarrowTest::ensureDisplay()) {
        std::fprintf(stderr, "SceneFileFuzz needs an X display (or Xvfb)\n");
        std::abort();
    }
    Tarrow::OSWindow::Settings settings;
    settings.width = 64;
    settings.height = 64;
    settings.visible = false;
    settings.msaaSamples = 0;
    settings.caption = "scene fuzz";
    Tarrow::OSWindow::setCurrent(Tarrow::GLFWWindow::create(settings));
    TarrowFuzz::writeScratchFile("cube.obj", "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\n"
                                             "v 1 1 1\nv -1 1 1\nf 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 5 8\n"
                                             "f 1 8 4\nf 2 3 7\nf 2 7 6\nf 1 2 6\nf 1 6 5\nf 4 8 7\nf 4 7 3\n");
    if (chdir(TarrowFuzz::scratchDirectory().c_str()) != 0) {
        std::abort();
    }
    // No scene is looked up by name: the scan of the search path never runs.
}

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    return {
        "{ name = \"Seed\"; time = 2; defaultCamera = \"eye\";\n"
        "  models = { cube = ArticulatedModel::Specification { filename = \"cube.obj\"; cachable = false; };\n"
        "             plain = \"cube.obj\"; };\n"
        "  entities = {\n"
        "    box = VisibleEntity { model = \"cube\"; frame = Point3(0, 1, 0); visible = false;\n"
        "      poseSpline = { root = PhysicsFrameSpline { control = [Point3(0, 0, 0), Point3(0, 1, 0)]; time = [0, 1]; }; };\n"
        "      expressiveLightScatteringProperties = ExpressiveLightScatteringProperties { castsShadows = false; };\n"
        "      materialTable = { root = UniversalMaterial::Specification { lambertian = Color3(1, 0, 0); }; }; };\n"
        "    follower = VisibleEntity { model = \"plain\"; castsShadows = true;\n"
        "      track = transform(entity(\"box\"), Point3(0, 2, 0)); };\n"
        "    sun = Light { type = \"DIRECTIONAL\"; castsShadows = false; bulbPower = Power3(2, 2, 2); };\n"
        "    lamp = Light { type = \"SPOT\"; spotHalfAngleDegrees = 30; castsShadows = false; frame = Point3(0, 4, 0); };\n"
        "    mark = MarkerEntity { osBoxArray = [AABox(Point3(0, 0, 0), Point3(1, 1, 1)), Box(Point3(2, 0, 0), Point3(3, 1, 1))];\n"
        "      color = Color3(1, 0.5, 0); track = orbit(2, 4); };\n"
        "    eye = Camera { frame = CFrame::fromXYZYPRDegrees(0, 1, 5, 0, -10, 0);\n"
        "      depthOfFieldSettings = DepthOfFieldSettings { enabled = true; model = \"PHYSICAL\"; }; };\n"
        "  };\n"
        "  localLightingEnvironment = LocalLightingEnvironment { radianceScale = 2; environmentMapArray = [0.5, 1];\n"
        "    ambientOcclusionSettings = AmbientOcclusionSettings { enabled = true; radius = 1; }; };\n"
        "}\n",
        "{ entities = { c = Camera { }; }; environmentMap = \"sky.png\"; }\n",
        "{ models = { m = MD2Model::Specification { }; }; }\n",
        "{ }\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    prepare();
    const std::string path = TarrowFuzz::writeScratchFile("input.Scene.Any", data, size);
    static const std::shared_ptr<Scene> scene = Scene::create();
    bool failed = true;
    try {
        scene->load(path);
        const Any saved = scene->toAny();
        (void)saved.unparse();
        failed = false;
    } catch (const ParseError&) {
    } catch (const FileNotFound&) {
    } catch (const String&) {
        // the tokenizer's message for a character it does not know
    }
    // No half-built scene stays behind a failure.
    if (failed && (scene->entityArray().size() != 0 || scene->modelTable().size() != 0 ||
                   scene->cameraArray().size() != 0 || scene->localLightingEnvironment().lightArray.size() != 0)) {
        __builtin_trap();
    }
    return 0;
}
