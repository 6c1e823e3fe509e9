// Where a ray cast into the scene hit: the point and normal, and the entity, model, material and
// triangle that were hit. Every model kind fills it; picking and file drops read it.
#pragma once

#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class Entity;
class Material;
class Model;

class ModelHit {
public:
    /** NaN when nothing was hit. */
    Vector3 position = Vector3::nan();
    Vector3 normal = Vector3::nan();
    std::shared_ptr<Entity> entity;
    std::shared_ptr<Model> model;
    std::shared_ptr<Material> material;
    String meshName;
    int32_t meshID = 0;
    /** The hit triangle within its mesh's index list (first index / 3). */
    int32_t primitiveIndex = 0;
    /** Barycentric weights of the triangle's first vertex and of another one. */
    float u = 0.0f;
    float v = 0.0f;

    ModelHit() = default;

    /** Back to the state of a new record. */
    void clear();

    void set(const std::shared_ptr<Model>& model, const std::shared_ptr<Entity>& entity,
             const std::shared_ptr<Material>& material, const Vector3& normal, const Vector3& position,
             const String& meshName, int32_t meshID, int32_t primitiveIndex, float u, float v);

    /** A process-wide record for casts that want no details; each such cast overwrites it. Main thread only. */
    static ModelHit& scratch();
};

} // namespace Tarrow
