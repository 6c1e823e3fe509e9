// The container of a 3-D world: named entities simulated in dependency order against the scene's
// clock, posed into surfaces each frame, and picked by rays.
#pragma once

#include <Tarrow/core/Any.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {

class Camera;
class Entity;
class ModelHit;
class RenderDevice;
class SceneVisualizationSettings;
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

    /** Drops every entity, camera and dependency and sets the time to 0; keeps the models and the name. */
    virtual void clear();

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

    /** The scene as scene-file text: the source file with the entities that are saved written anew. */
    Any toAny() const;

    /** The name or path last loaded; empty in a new scene. */
    const String& name() const { return m_name; }
    /** Simulation time in seconds. */
    double time() const { return m_time; }
    /** Every entity, in simulation order. */
    const Array<std::shared_ptr<Entity>>& entityArray() const { return m_entityArray; }
    /** Every camera, in insertion order. */
    const Array<std::shared_ptr<Camera>>& cameraArray() const { return m_cameraArray; }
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

    Table<String, SmallArray<String, 2>> m_dependencyTable;
    bool m_dependencyTableWasEdited = false;
    String m_name;
    Any m_sourceAny;
    double m_time = 0.0;
    Table<String, std::shared_ptr<Entity>> m_entityTable;
    Array<std::shared_ptr<Entity>> m_entityArray;
    Array<std::shared_ptr<Camera>> m_cameraArray;
    double m_lastStructuralChangeTime = 0.0;
    double m_lastVisibleChangeTime = 0.0;
    double m_lastLightChangeTime = 0.0;
    bool m_editing = false;
    double m_lastEditingTime = 0.0;
    String m_defaultCameraName;
};

} // namespace Tarrow
