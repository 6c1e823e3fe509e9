// The container of a 3-D world: named entities simulated in dependency order against the scene's
// clock, posed into surfaces each frame, and picked by rays.
#pragma once

#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {

class AnyTableReader;
class Camera;
class Entity;
class Model;
class ModelHit;
class RenderDevice;
class SceneVisualizationSettings;
class Skybox;
class Surface;

/**
 The scene owns its entities; each holds a plain pointer back. Entities are kept in a table by name
 and an array in simulation order: inserting under a name already in use replaces the table entry
 while the array keeps both. Main thread only.
*/
class Scene : public ReferenceCountedObject {
public:
    /** An entity's state during the dependency sort. */
    enum VisitorState { NOT_VISITED = 0, VISITING = 1, VISITED = 2 };

    /** The scene's models by name; visible entities name the model they show. */
    using ModelTable = Table<String, std::shared_ptr<Model>>;

    /**
     Builds one entity class from its scene-file table: the class's create reads the entity keys
     and its own from the reader and ends with AnyTableReader::verifyDone.

     The classes scene files may name are the table s_entityKinds in Scene_factories.cpp, one line
     per class: {"TypeName", &createEntityFromReader<Class>} for a class whose
     create(name, scene, reader) needs nothing else, or a function of this type.
    */
    using EntityFactory = std::shared_ptr<Entity> (*)(const String& name, Scene* scene, AnyTableReader& reader,
                                                      const ModelTable& models);

    /**
     Builds one model kind from its scene-file value (a named table such as "MD2Model::Specification
     { ... }") under the given name; errors are ParseErrors at the value.

     The kinds are the table s_modelKinds in Scene_factories.cpp, tried in order, one line per kind:
     {"NamePrefix", &createModelFromSpecification<Class>} for a class with a Specification
     constructed from an Any and create(specification, name), or a function of this type. The prefix
     is matched against the value's name without regard to case. A VisibleEntity shows a model of a
     new kind once VisibleEntity::initModel recognises it (see VisibleEntity.h).
    */
    using ModelFactory = std::shared_ptr<Model> (*)(const Any& any, const String& name);

    static std::shared_ptr<Scene> create();
    ~Scene() override = default;

    /** The entity of that name; null when there is none. */
    std::shared_ptr<Entity> entity(const String& name) const;

    /** The entity of that name as T; null when there is none or it is of another class. */
    template <class T>
    std::shared_ptr<T> typedEntity(const String& name) const {
        return std::dynamic_pointer_cast<T>(entity(name));
    }

    /** Appends every entity of class T, in simulation order. */
    template <class T>
    void getTypedEntityArray(Array<std::shared_ptr<T>>& result) const {
        for (int i = 0; i < m_entityArray.size(); ++i) {
            if (std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(m_entityArray[i])) {
                result.append(typed);
            }
        }
    }

    /** The camera named by the scene file's "defaultCamera", else the first camera; null without one. */
    std::shared_ptr<Camera> defaultCamera() const;

    /** Appends (without emptying the array first) every entity's name, in simulation order. */
    void getEntityNames(Array<String>& names) const;
    /** Appends every camera's name in insertion order. */
    void getCameraNames(Array<String>& names) const;

    /**
     Records that the entity named dependentName reads the state of the one named
     prerequisiteName, so the next simulation step simulates the prerequisite first. Neither needs
     to exist yet; names that never name an entity are ignored.
    */
    void addDependency(const String& dependentName, const String& prerequisiteName);

    /**
     Enters the entity under its name and appends it to the simulation order (last until the next
     dependency sort), then simulates it with a step of 0 and poses it once so it takes its place
     and computes its bounds.
    */
    virtual std::shared_ptr<Entity> insert(const std::shared_ptr<Entity>& entity);

    /**
     Takes the entity out of the arrays (keeping the order of the rest) and drops its name's
     table entry when that entry is this entity.
    */
    virtual void remove(const std::shared_ptr<Entity>& entity);

    /**
     Drops every entity, camera, light, dependency and the skybox, resets the lighting environment
     and sets the time to 0; keeps the models and the name.
    */
    virtual void clear();

    /**
     Replaces the contents with a scene file's: sceneName ending in ".scn.any" or ".scene.any"
     (any case) is a path, anything else a name looked up in filenameTable(). Returns the file's
     Any. A failure (an unknown name, a file that does not parse, a bad model or entity) throws and
     leaves the scene empty, never half-built: ParseErrors name the file, line and fault. An unknown
     name is, unchanged, the ParseError of a scene file the scan could not read when there is one
     (the one whose text holds the name in double quotes, else the first), else a FileNotFound
     naming the folders searched and the scenes found.
    */
    virtual Any load(const String& sceneName);

    /**
     Builds the entity of the scene-file type typeName (compared with case) from its table and
     inserts it. An unknown type, a name already used by an entity of this scene, or a bad value
     throws ParseError and inserts nothing.
    */
    virtual void createEntity(const String& typeName, const String& name, const Any& any);

    /**
     Builds the model any describes (a file name, or a named value selecting the model kind) and
     enters it under name. A name already in the model table or an unknown kind throws ParseError.
    */
    virtual std::shared_ptr<Model> createModel(const Any& any, const String& name);

    /** The scene names found on the search path, sorted by byte value. */
    static Array<String> sceneNames();

    /** Replaces the directories scanned for scene files (recursively). */
    static void setSceneSearchPaths(const Array<String>& paths);

    /**
     Scene name -> file path, built on first use by scanning the search path (when empty: "." and
     the folder of the engine's sample scenes) for "*.scn.any" and "*.Scene.Any"; every file found
     is logged under "Found scenes:". A scan that found nothing runs again on the next call.
    */
    static Table<String, String>& filenameTable();

    /** Forgets the scene names, so the next lookup scans the search path again (for files added since). */
    static void clearFilenameTable();

    /** The faults of the scene files the last scan could not read; the scan has logged each of them. */
    static const Array<ParseError>& unreadableSceneFiles();

    /** Every entity appends its posed surfaces, in simulation order. */
    virtual void onPose(Array<std::shared_ptr<Surface>>& surfaceArray);

    /**
     Sorts by dependency when dependencies were added, advances the clock by deltaTime and
     simulates every entity. NaN settles the entities without moving the clock.
    */
    virtual void onSimulation(double deltaTime);

    /** Sets the clock and settles every entity, followers included, at that time. */
    virtual void setTime(double time);

    /**
     The entity whose bounds the ray hits nearest, strictly nearer than distance on entry (which
     becomes the hit distance); earlier entities win ties. Markers only when intersectMarkers is
     set; entities in exclude never. Null when nothing is hit.
    */
    virtual std::shared_ptr<Entity> intersectBounds(const Ray& ray, float& distance, bool intersectMarkers,
                                                    const Array<std::shared_ptr<Entity>>& exclude);

    /** As intersectBounds, with each entity's own test; the entity hit fills info. */
    virtual std::shared_ptr<Entity> intersect(const Ray& ray, float& distance, bool intersectMarkers,
                                              const Array<std::shared_ptr<Entity>>& exclude, ModelHit& info);

    /**
     Clears info and casts the camera's ray through pixel of the viewport grown by the guard band
     on every side (the pixel is taken as relative to the viewport without the band).
    */
    std::shared_ptr<Entity> intersectEyeRay(const std::shared_ptr<Camera>& camera, const Vector2& pixel,
                                            const Rect2D& viewport, const Vector2int16& guardBand,
                                            bool intersectMarkers, const Array<std::shared_ptr<Entity>>& exclude,
                                            ModelHit& info);

    /** Each entity draws what the settings ask for. */
    void visualize(RenderDevice* rd, const SceneVisualizationSettings& settings);

    /** The scene editor's lock: set while the user edits the scene. */
    void setEditing(bool editing);
    bool editing() const { return m_editing; }

    /**
     The scene as scene-file text: the source file with the entities that are saved and the
     lighting environment written anew; "time" keeps the value the file had.
    */
    Any toAny() const;

    /** The name or path last loaded; empty in a new scene. */
    const String& name() const { return m_name; }
    /** Simulation time in seconds. */
    double time() const { return m_time; }
    /** Every entity, in simulation order. */
    const Array<std::shared_ptr<Entity>>& entityArray() const { return m_entityArray; }
    /** Every camera, in insertion order, and the default camera load makes when the file has none. */
    const Array<std::shared_ptr<Camera>>& cameraArray() const { return m_cameraArray; }
    /** Lights (in insertion order), environment maps and occlusion settings for shading. */
    const LocalLightingEnvironment& localLightingEnvironment() const { return m_localLightingEnvironment; }
    LocalLightingEnvironment& localLightingEnvironment() { return m_localLightingEnvironment; }
    /** The skybox entity; null when there is none. */
    const std::shared_ptr<Skybox>& skybox() const { return m_skybox; }
    const ModelTable& modelTable() const { return m_modelTable; }
    /** System::time() of the last insertion, removal, clear or load. */
    double lastStructuralChangeTime() const { return m_lastStructuralChangeTime; }
    double lastVisibleChangeTime() const { return m_lastVisibleChangeTime; }
    double lastLightChangeTime() const { return m_lastLightChangeTime; }
    /** System::time() when editing was last switched, or of the last step taken while editing. */
    double lastEditingTime() const { return m_lastEditingTime; }
    const String& defaultCameraName() const { return m_defaultCameraName; }

protected:
    Scene() = default;

    /** Reorders the entities so each comes after those it depends on, when dependencies were added. */
    void sortEntitiesByDependency();

    /** The body of load once the file is known; load empties the scene when it throws. */
    Any loadFile(const String& filename);

    Table<String, SmallArray<String, 2>> m_dependencyTable;
    bool m_dependencyTableWasEdited = false;
    String m_name;
    Any m_sourceAny;
    double m_time = 0.0;
    LocalLightingEnvironment m_localLightingEnvironment;
    Table<String, std::shared_ptr<Entity>> m_entityTable;
    Array<std::shared_ptr<Entity>> m_entityArray;
    Array<std::shared_ptr<Camera>> m_cameraArray;
    std::shared_ptr<Skybox> m_skybox;
    double m_lastStructuralChangeTime = 0.0;
    double m_lastVisibleChangeTime = 0.0;
    double m_lastLightChangeTime = 0.0;
    ModelTable m_modelTable;
    bool m_editing = false;
    double m_lastEditingTime = 0.0;
    String m_defaultCameraName;
};

} // namespace Tarrow
