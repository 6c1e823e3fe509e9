// The entity registry, the dependency-ordered simulation, time, posing, picking and debug drawing.
#include <GLTarrow/scene/Scene.h>

#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Skybox.h>
#include <GLTarrow/scene/VisibleEntity.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

std::shared_ptr<Scene> Scene::create() {
    return std::shared_ptr<Scene>(new Scene());
}

// Gives null for an unknown name.
std::shared_ptr<Entity> Scene::entity(const String& name) const {
    const std::shared_ptr<Entity>* found = m_entityTable.getPointer(name);
    return found ? *found : nullptr;
}

std::shared_ptr<Camera> Scene::defaultCamera() const {
    // Falls back to the first camera when no Camera is found under the default name, and gives
    // null when the scene has no cameras at all.
    std::shared_ptr<Camera> camera = typedEntity<Camera>(m_defaultCameraName);
    if (!camera && m_cameraArray.size() > 0) {
        camera = m_cameraArray[0];
    }
    return camera;
}

void Scene::getEntityNames(Array<String>& names) const {
    // Appends to the caller's array without clearing it, in the current simulation order.
    for (int i = 0; i < m_entityArray.size(); ++i) {
        names.append(m_entityArray[i]->name());
    }
}

void Scene::getCameraNames(Array<String>& names) const {
    for (int i = 0; i < m_cameraArray.size(); ++i) {
        names.append(m_cameraArray[i]->name());
    }
}

void Scene::addDependency(const String& dependentName, const String& prerequisiteName) {
    // Neither name needs to exist yet, and duplicates are allowed. The flag makes the next
    // onSimulation re-sort the entities.
    m_dependencyTable.getCreate(dependentName).append(prerequisiteName);
    m_dependencyTableWasEdited = true;
}

std::shared_ptr<Entity> Scene::insert(const std::shared_ptr<Entity>& entity) {
    // Overwrites any table entry of the same name, while the array keeps both entities.
    // createEntity rejects such duplicates before it calls this method.
    m_entityTable.set(entity->name(), entity);
    m_entityArray.append(entity);
    m_lastStructuralChangeTime = System::time();
    if (std::dynamic_pointer_cast<VisibleEntity>(entity)) {
        m_lastVisibleChangeTime = System::time();
    }
    if (const std::shared_ptr<Camera> camera = std::dynamic_pointer_cast<Camera>(entity)) {
        m_cameraArray.append(camera);
    }
    if (const std::shared_ptr<Light> light = std::dynamic_pointer_cast<Light>(entity)) {
        m_localLightingEnvironment.lightArray.append(light);
        m_lastLightChangeTime = System::time();
    }
    if (const std::shared_ptr<Skybox> skybox = std::dynamic_pointer_cast<Skybox>(entity)) {
        // A later skybox replaces the earlier one.
        m_skybox = skybox;
    }
    // A step of exactly 0 puts a tracked entity at the current time without touching its
    // previous frame; posing once computes its bounds.
    entity->onSimulation(m_time, 0.0);
    Array<std::shared_ptr<Surface>> ignored;
    entity->onPose(ignored);
    return entity;
}

void Scene::remove(const std::shared_ptr<Entity>& entity) {
    // Another entity of the same name may have replaced this one in the table; its entry stays.
    const std::shared_ptr<Entity>* entry = m_entityTable.getPointer(entity->name());
    if (entry != nullptr && *entry == entity) {
        m_entityTable.remove(entity->name());
    }
    const int index = m_entityArray.findIndex(entity);
    if (index != -1) {
        m_entityArray.remove(index);
    }
    // The change times are stamped even when the entity was not found.
    m_lastStructuralChangeTime = System::time();
    if (std::dynamic_pointer_cast<VisibleEntity>(entity)) {
        m_lastVisibleChangeTime = System::time();
    }
    if (const std::shared_ptr<Camera> camera = std::dynamic_pointer_cast<Camera>(entity)) {
        const int cameraIndex = m_cameraArray.findIndex(camera);
        if (cameraIndex != -1) {
            m_cameraArray.remove(cameraIndex);
        }
    }
    if (const std::shared_ptr<Light> light = std::dynamic_pointer_cast<Light>(entity)) {
        Array<std::shared_ptr<Light>>& lights = m_localLightingEnvironment.lightArray;
        const int lightIndex = lights.findIndex(light);
        if (lightIndex != -1) {
            lights.remove(lightIndex);
        }
        m_lastLightChangeTime = System::time();
    }
}

void Scene::clear() {
    m_dependencyTable.clear();
    m_dependencyTableWasEdited = false;
    m_entityTable.clear();
    m_entityArray.clear();
    m_cameraArray.clear();
    // The times are reset to now rather than zero, so anything comparing against them sees a
    // change.
    m_localLightingEnvironment = LocalLightingEnvironment();
    m_skybox.reset();
    m_time = 0.0;
    m_sourceAny = Any(0);
    const double now = System::time();
    m_lastStructuralChangeTime = now;
    m_lastVisibleChangeTime = now;
    m_lastLightChangeTime = now;
}

void Scene::onPose(Array<std::shared_ptr<Surface>>& surfaceArray) {
    // Entities append to the caller's array in simulation order.
    for (int i = 0; i < m_entityArray.size(); ++i) {
        m_entityArray[i]->onPose(surfaceArray);
    }
}

void Scene::sortEntitiesByDependency() {
    // Iterative depth-first topological sort. Entities inserted without a later addDependency stay
    // at the end of the array until the table is next edited.
    if (m_dependencyTableWasEdited && m_dependencyTable.size() > 0) {
        Array<std::shared_ptr<Entity>> stack;
        Table<const Entity*, VisitorState> state;
        // Seeded in reverse, so that entities pop in their existing order. With [A, B] and A
        // depending on B: A pops, is marked VISITING and is pushed back under B. B has no
        // prerequisites and is appended. A pops again and is appended, giving [B, A].
        for (int i = m_entityArray.size() - 1; i >= 0; --i) {
            stack.push(m_entityArray[i]);
            state.set(m_entityArray[i].get(), NOT_VISITED);
        }
        // Refilled below; each entity is appended only on its single change to VISITED, so it
        // appears at most once.
        m_entityArray.clear(false);
        bool cycleReported = false;

        while (stack.size() > 0) {
            const std::shared_ptr<Entity> entity = stack.pop();
            bool created = false;
            VisitorState& visit = state.getCreate(entity.get(), created);
            // An entity reached through the name table but not in the seed set starts unvisited.
            if (created) {
                visit = NOT_VISITED;
            }
            switch (visit) {
            case NOT_VISITED: {
                visit = VISITING;
                const SmallArray<String, 2>* prerequisites = m_dependencyTable.getPointer(entity->name());
                if (prerequisites == nullptr) {
                    visit = VISITED;
                    m_entityArray.append(entity);
                    break;
                }
                // Pushed back beneath its prerequisites, so it pops again as VISITING only after
                // they are placed.
                stack.push(entity);
                for (int i = 0; i < prerequisites->size(); ++i) {
                    const std::shared_ptr<Entity> prerequisite = this->entity((*prerequisites)[i]);
                    // A name that names no entity is skipped.
                    if (!prerequisite) {
                        continue;
                    }
                    const VisitorState* prerequisiteState = state.getPointer(prerequisite.get());
                    // A prerequisite that is not in the seed set is pushed and appended too, so it
                    // joins the array.
                    if (prerequisiteState == nullptr || *prerequisiteState == NOT_VISITED) {
                        stack.push(prerequisite);
                    } else if (*prerequisiteState == VISITING && !cycleReported) {
                        // One already on the search path closes a cycle; it is broken by placing
                        // the entities in the order the search leaves them.
                        logPrintf("Scene: \"%s\" depends on \"%s\", which depends on it in turn; the cycle is "
                                  "simulated in a fixed order\n",
                                  entity->name().c_str(), prerequisite->name().c_str());
                        cycleReported = true;
                    }
                }
                break;
            }
            case VISITING:
                visit = VISITED;
                m_entityArray.append(entity);
                break;
            case VISITED:
                break;
            }
        }
    }
    m_dependencyTableWasEdited = false;
}

void Scene::onSimulation(double deltaTime) {
    sortEntitiesByDependency();
    // A NaN step advances the time by zero, yet entities still receive the NaN; setTime relies on
    // this.
    m_time += std::isnan(deltaTime) ? 0.0 : deltaTime;
    // The count is read anew each step: an entity inserted by another's simulation runs this step too.
    for (int i = 0; i < m_entityArray.size(); ++i) {
        const std::shared_ptr<Entity> entity = m_entityArray[i];
        entity->onSimulation(m_time, deltaTime);
        // A Light that is also a VisibleEntity updates only the light change time.
        if (std::dynamic_pointer_cast<Light>(entity)) {
            m_lastLightChangeTime = std::max(m_lastLightChangeTime, entity->lastChangeTime());
        } else if (std::dynamic_pointer_cast<VisibleEntity>(entity)) {
            m_lastVisibleChangeTime = std::max(m_lastVisibleChangeTime, entity->lastChangeTime());
        }
    }
    if (m_editing) {
        m_lastEditingTime = System::time();
    }
}

void Scene::setTime(double time) {
    m_time = time;
    // Twice, so that an entity that follows one simulated after it catches up too.
    onSimulation(std::numeric_limits<double>::quiet_NaN());
    onSimulation(std::numeric_limits<double>::quiet_NaN());
}

std::shared_ptr<Entity> Scene::intersectBounds(const Ray& ray, float& distance, bool intersectMarkers,
                                               const Array<std::shared_ptr<Entity>>& exclude) {
    std::shared_ptr<Entity> result;
    // Each entity shrinks distance on a nearer hit, so the last entity to report a hit is the
    // nearest, provided each one reports only hits below distance, as MarkerEntity does. Hit
    // details go to ModelHit::scratch and are discarded.
    for (int i = 0; i < m_entityArray.size(); ++i) {
        const std::shared_ptr<Entity>& entity = m_entityArray[i];
        if ((!intersectMarkers && entity->isMarker()) || exclude.contains(entity)) {
            continue;
        }
        if (entity->intersectBounds(ray, distance, ModelHit::scratch())) {
            result = entity;
        }
    }
    return result;
}

std::shared_ptr<Entity> Scene::intersect(const Ray& ray, float& distance, bool intersectMarkers,
                                         const Array<std::shared_ptr<Entity>>& exclude, ModelHit& info) {
    std::shared_ptr<Entity> result;
    for (int i = 0; i < m_entityArray.size(); ++i) {
        const std::shared_ptr<Entity>& entity = m_entityArray[i];
        if ((!intersectMarkers && entity->isMarker()) || exclude.contains(entity)) {
            continue;
        }
        // info is overwritten by each nearer hit, so it describes the returned entity.
        if (entity->intersect(ray, distance, info)) {
            result = entity;
        }
    }
    return result;
}

std::shared_ptr<Entity> Scene::intersectEyeRay(const std::shared_ptr<Camera>& camera, const Vector2& pixel,
                                               const Rect2D& viewport, const Vector2int16& guardBand,
                                               bool intersectMarkers, const Array<std::shared_ptr<Entity>>& exclude,
                                               ModelHit& info) {
    const float width = viewport.isEmpty() ? 0.0f : viewport.width();
    const float height = viewport.isEmpty() ? 0.0f : viewport.height();
    const float gx = float(guardBand.x);
    const float gy = float(guardBand.y);
    // The guard band shifts the pixel and widens the viewport on both sides. A viewport of
    // 800×600, a band of (16, 8) and pixel (100, 50) cast through (116, 58) in an 832×616
    // rectangle.
    const Ray ray = camera->worldRay(pixel.x + gx, pixel.y + gy,
                                     Rect2D::xywh(0.0f, 0.0f, width + 2.0f * gx, height + 2.0f * gy));
    info.clear();
    // Starts at infinity so that any hit counts.
    float distance = std::numeric_limits<float>::infinity();
    return intersect(ray, distance, intersectMarkers, exclude, info);
}

void Scene::visualize(RenderDevice* rd, const SceneVisualizationSettings& settings) {
    for (int i = 0; i < m_entityArray.size(); ++i) {
        m_entityArray[i]->visualize(rd, settings);
    }
}

void Scene::setEditing(bool editing) {
    m_editing = editing;
    // Stamped on every call, including one that leaves the mode unchanged.
    m_lastEditingTime = System::time();
}

} // namespace Tarrow
