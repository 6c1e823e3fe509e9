// Scene files: loading by name or path, saving, and the table of scene names built by scanning
// the search path.
#include <GLTarrow/scene/Scene.h>

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Skybox.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <exception>
#include <limits>

namespace Tarrow {

namespace {

Array<String>& sceneSearchPaths() {
    static Array<String> paths;
    return paths;
}

Table<String, String>& sceneNameTable() {
    static Table<String, String> table;
    return table;
}

// The scene files the last scan of the search path could not read.
Array<ParseError>& unreadableFiles() {
    static Array<ParseError> files;
    return files;
}

/**
 The fault to report for a scene name no readable file declares: that of the unreadable file whose
 text holds the name in double quotes (most likely the scene's own file), else the first; null
 when the scan read every file.
*/
const ParseError* likelyHomeOf(const String& sceneName) {
    const Array<ParseError>& unreadable = unreadableFiles();
    const String quoted = "\"" + sceneName + "\"";
    for (int i = 0; i < unreadable.size(); ++i) {
        try {
            if (readWholeFile(unreadable[i].filename).find(quoted) != String::npos) {
                return &unreadable[i];
            }
        } catch (...) {
            // Gone since the scan: it cannot be the scene's file.
        }
    }
    return unreadable.size() > 0 ? &unreadable[0] : nullptr;
}

/** A failure of code the scene file drove (a texture, a model file) reported at the value that asked for it. */
[[noreturn]] void failAt(const Any& value, const String& message) {
    const Any::Source& source = value.source();
    throw ParseError(source.filename, source.line, source.character, message);
}

/**
 Runs build (which creates a model or an entity from value) so that every failure is a ParseError:
 those of the readers keep their own position, others are placed at value.
*/
template <class F>
void atValue(const Any& value, F&& build) {
    try {
        build();
    } catch (const ParseError&) {
        throw;
    } catch (const FileNotFound& e) {
        failAt(value, e.message.empty() ? "File not found: " + e.filename : e.message);
    } catch (const String& e) {
        failAt(value, e);
    } catch (const std::exception& e) {
        failAt(value, e.what());
    }
}

} // namespace

Any Scene::load(const String& sceneName) {
    clear();
    m_modelTable.clear();
    m_name = sceneName;

    const String lower = toLower(sceneName);
    String filename;
    if (endsWith(lower, ".scn.any") || endsWith(lower, ".scene.any")) {
        filename = sceneName;
    } else {
        const Table<String, String>& table = filenameTable();
        const String* found = table.getPointer(sceneName);
        if (found == nullptr) {
            // A scene file that does not parse is the likely home of the scene: what is wrong with it
            // is the whole story (its name could not be read, so the lookup itself says nothing).
            if (const ParseError* fault = likelyHomeOf(sceneName)) {
                throw *fault;
            }
            const Array<String>& paths = sceneSearchPaths();
            String folders;
            for (int i = 0; i < paths.size(); ++i) {
                folders += (i == 0 ? "" : ", ") + paths[i];
            }
            Array<String> names;
            for (const auto& entry : table) {
                names.append(entry.key);
            }
            std::sort(names.begin(), names.end());
            String known;
            for (int i = 0; i < names.size(); ++i) {
                known += (i == 0 ? "" : ", ") + names[i];
            }
            throw FileNotFound(sceneName, "Scene::load(): no scene named '" + sceneName + "' in the scene folders (" +
                                              folders + "); scenes found: " + (known.empty() ? String("none") : known));
        }
        filename = *found;
    }

    try {
        return loadFile(filename);
    } catch (...) {
        // A failed load leaves an empty scene, never part of the file's contents.
        clear();
        m_modelTable.clear();
        throw;
    }
}

Any Scene::loadFile(const String& filename) {
    Any any;
    any.load(filename);
    any.verifyType(Any::TABLE);

    // Checked before anything is built, so a file using the old key leaves nothing behind.
    if (any.containsKey("environmentMap")) {
        any["environmentMap"].verify(false, "environmentMap field has been replaced with localLightingEnvironment");
    }

    const String name = any.containsKey("name") ? any["name"].string() : filename;
    Table<String, String>& names = filenameTable();
    if (!names.containsKey(name)) {
        names.set(name, filename);
    }
    m_sourceAny = any;

    bool hasEnvironmentMap = false;
    if (any.containsKey("localLightingEnvironment")) {
        const Any& environment = any["localLightingEnvironment"];
        atValue(environment, [&] { m_localLightingEnvironment = LocalLightingEnvironment(environment); });
        hasEnvironmentMap = environment.type() == Any::TABLE && environment.containsKey("environmentMap");
    }

    if (any.containsKey("models")) {
        const Any& models = any["models"];
        models.verifyType(Any::TABLE);
        for (const auto& entry : models.table()) {
            atValue(entry.value, [&] { createModel(entry.value, entry.key); });
        }
    }

    if (any.containsKey("entities")) {
        const Any& entities = any["entities"];
        entities.verifyType(Any::TABLE);
        for (const auto& entry : entities.table()) {
            // An entity is a named table; its name is the class.
            entry.value.verifyType(Any::TABLE);
            atValue(entry.value, [&] { createEntity(entry.value.name(), entry.key, entry.value); });
        }
    }

    // The skybox: an entity of the file, else the "skybox" key, else one made (not saved) from the
    // environment map or, without one, white.
    if (!m_skybox) {
        if (any.containsKey("skybox")) {
            const Any& skybox = any["skybox"];
            atValue(skybox, [&] { createEntity("Skybox", "skybox", skybox); });
            m_skybox = typedEntity<Skybox>("skybox");
        } else {
            const Array<ScaledTexture>& maps = m_localLightingEnvironment.environmentMapArray;
            // An empty environment-map array has no first map: the sky is white then.
            const ScaledTexture first = (hasEnvironmentMap && maps.size() > 0) ? maps[0]
                                                                                : ScaledTexture(Texture::whiteCube(), 1.0f);
            Array<ScaledTexture> keyframes;
            keyframes.append(first);
            Array<double> times;
            times.append(0.0);
            insert(Skybox::create("skybox", this, keyframes, times, 0.0, SplineExtrapolationMode::CLAMP, false, false));
        }
    }
    if (!hasEnvironmentMap) {
        // Without maps of its own the scene is lit by its sky.
        const ScaledTexture& sky = m_skybox->keyframeArray()[0];
        m_localLightingEnvironment.environmentMapArray.append(ScaledTexture(sky.texture, sky.constant));
    }

    if (m_cameraArray.size() == 0) {
        // Not an entity: it is not simulated, posed, picked or saved.
        const std::shared_ptr<Camera> camera = Camera::create("camera");
        camera->setFrame(CoordinateFrame::fromXYZYPRDegrees(0.0f, 1.0f, -5.0f, 0.0f, -5.0f, 0.0f));
        m_cameraArray.append(camera);
    }

    double time = 0.0;
    if (any.containsKey("time")) {
        time = any["time"].number();
    }
    setTime(time);

    const double now = System::time();
    m_lastStructuralChangeTime = now;
    m_lastVisibleChangeTime = now;
    m_lastLightChangeTime = now;

    m_defaultCameraName = any.containsKey("defaultCamera") ? any["defaultCamera"].string() : String();

    // Entities whose tracks follow others settle over three passes.
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < m_entityArray.size(); ++i) {
            m_entityArray[i]->onSimulation(m_time, std::numeric_limits<double>::quiet_NaN());
        }
    }
    Array<std::shared_ptr<Surface>> ignored;
    onPose(ignored);
    return any;
}

Any Scene::toAny() const {
    // A new or cleared scene has no source text: start from an empty scene table.
    Any any = (m_sourceAny.type() == Any::TABLE) ? m_sourceAny : Any(Any::TABLE, "Scene");
    Any entities(Any::TABLE);
    for (int i = 0; i < m_entityArray.size(); ++i) {
        const std::shared_ptr<Entity>& entity = m_entityArray[i];
        if (entity->shouldBeSaved()) {
            entities[entity->name()] = entity->toAny();
        }
    }
    any["entities"] = entities;
    any["localLightingEnvironment"] = m_localLightingEnvironment.toAny();
    return any;
}

void Scene::setSceneSearchPaths(const Array<String>& paths) {
    sceneSearchPaths() = paths;
}

void Scene::clearFilenameTable() {
    sceneNameTable().clear();
    unreadableFiles().clear();
}

const Array<ParseError>& Scene::unreadableSceneFiles() {
    return unreadableFiles();
}

Table<String, String>& Scene::filenameTable() {
    Table<String, String>& table = sceneNameTable();
    if (table.size() > 0) {
        return table;
    }
    Array<ParseError>& unreadable = unreadableFiles();
    unreadable.clear();

    Array<String>& searchPaths = sceneSearchPaths();
    if (searchPaths.size() == 0) {
        searchPaths.append(".");
        const String sample = System::findDataFile("scene/CornellBox-glossy.Scene.Any", false);
        if (!sample.empty()) {
            searchPaths.append(FilePath::parent(sample));
        }
    }

    FileSystem::ListSettings settings;
    settings.files = true;
    settings.directories = false;
    settings.caseSensitive = true;
    settings.recursive = true;
    settings.includeParentPath = true;
    Array<String> paths;
    for (int i = 0; i < searchPaths.size(); ++i) {
        // Each listing takes the file-system lock for its own duration.
        FileSystem::list(FilePath::concat(searchPaths[i], "*.scn.any"), paths, settings);
        FileSystem::list(FilePath::concat(searchPaths[i], "*.Scene.Any"), paths, settings);
    }

    String report = "Found scenes:\n";
    for (int i = 0; i < paths.size(); ++i) {
        const String& path = paths[i];
        String line;
        try {
            Any any;
            any.load(path);
            any.verifyType(Any::TABLE);
            const Any& nameAny = any["name"];
            const String& name = nameAny.string();
            if (const String* existing = table.getPointer(name)) {
                line = "  Duplicate scene names in " + path + " and " + *existing + "\n";
            } else {
                table.set(name, path);
                line = format("  \"%s\" (%s)\n", name.c_str(), path.c_str());
            }
        } catch (const ParseError& e) {
            unreadable.append(e);
            line = format("  <Parse error at %s:%d(%d): %s>\n", e.filename.c_str(), e.line, e.character,
                          e.message.c_str());
        } catch (const FileNotFound& e) {
            // A file it includes is missing; the search's report leads with the name.
            line = format("  <Error while loading %s: %s>\n", path.c_str(), e.message.substr(0, e.message.find('\n')).c_str());
        } catch (...) {
            line = format("  <Error while loading %s>\n", path.c_str());
        }
        report += line;
    }
    // Only the log: a scene that cannot be loaded because of it is reported by whoever loads it.
    // A scan that found no scene runs again on the next lookup; finding the same, it has nothing
    // new to say, and a broken file's fault stays logged once.
    static String lastReport;
    if (report != lastReport) {
        logPrintfNoFlush("%s", report.c_str());
        lastReport = report;
    }
    logPrintf("%s", "");
    return table;
}

Array<String> Scene::sceneNames() {
    Array<String> names;
    for (const auto& entry : filenameTable()) {
        names.append(entry.key);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Tarrow
