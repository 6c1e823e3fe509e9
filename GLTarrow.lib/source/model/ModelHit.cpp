// The ray-hit record.
#include <GLTarrow/model/ModelHit.h>

namespace Tarrow {

// Assigns a default-constructed record over this one, so every field returns to its default at
// once.
void ModelHit::clear() {
    *this = ModelHit();
}

// Overwrites all ten fields from the arguments; the shared pointers are copied, so the record
// shares ownership of model, entity and material.
void ModelHit::set(const std::shared_ptr<Model>& model, const std::shared_ptr<Entity>& entity,
                   const std::shared_ptr<Material>& material, const Vector3& normal, const Vector3& position,
                   const String& meshName, int32_t meshID, int32_t primitiveIndex, float u, float v) {
    this->model = model;
    this->entity = entity;
    this->material = material;
    this->normal = normal;
    this->position = position;
    this->meshName = meshName;
    this->meshID = meshID;
    this->primitiveIndex = primitiveIndex;
    this->u = u;
    this->v = v;
}

// Returns one function-local static shared by all callers, so each use overwrites what the
// previous caller left.
ModelHit& ModelHit::scratch() {
    static ModelHit record;
    return record;
}

} // namespace Tarrow
