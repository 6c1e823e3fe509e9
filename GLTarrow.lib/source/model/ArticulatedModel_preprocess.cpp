// Carrying out preprocess instructions: the part, mesh and geometry visitors, the geometry
// transform, moving to the origin, scaling, materials, mesh merging and bounds.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Set.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Box.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

using Identifier = ArticulatedModel::Instruction::Identifier;

// Accumulates one world-space axis-aligned box over the meshes of every part it visits. Each call
// only adds to the box, so one instance handed to forEachPart collects the whole model.
class BoundsCallback : public ArticulatedModel::PartCallback {
public:
    void operator()(ArticulatedModel::Part* part, const CoordinateFrame& frame,
                    const std::shared_ptr<ArticulatedModel>& model, int) override {
        // Meshes are matched to the visited part by their logical part, so each visit walks the
        // whole mesh array. A mesh with an empty box adds nothing instead of stretching the
        // bounds.
        for (const ArticulatedModel::Mesh* mesh : model->meshArray()) {
            if (mesh->logicalPart == part && !mesh->boxBounds.isEmpty()) {
                AABox world;
                // The mesh box is in the part's space. Placing it in the world gives an oriented
                // box, and the axis-aligned box enclosing that is what gets merged.
                frame.toWorldSpace(mesh->boxBounds).bounds(world);
                bounds.merge(world);
            }
        }
    }
    // Starts empty, so the first merged box becomes the bounds. It stays empty when no mesh
    // contributes.
    AABox bounds = AABox::empty();
};

// Scales only the translations of each part's frame and of its inverse bind pose, leaving
// rotations as they are. Joints move apart by the factor without changing orientation.
class ScalePartTransformCallback : public ArticulatedModel::PartCallback {
public:
    explicit ScalePartTransformCallback(float factor) : m_factor(factor) {}
    void operator()(ArticulatedModel::Part* part, const CoordinateFrame&, const std::shared_ptr<ArticulatedModel>&,
                    int) override {
        part->cframe.translation *= m_factor;
        part->inverseBindPoseTransform.translation *= m_factor;
    }

private:
    float m_factor;
};

// Scales every vertex position of a geometry about that geometry's own origin. Normals and
// tangents are not touched.
class ScaleGeometryTransformCallback : public ArticulatedModel::GeometryCallback {
public:
    explicit ScaleGeometryTransformCallback(float factor) : m_factor(factor) {}
    void operator()(const std::shared_ptr<ArticulatedModel>&, ArticulatedModel::Geometry* geometry) override {
        for (CPUVertexArray::Vertex& vertex : geometry->cpuVertexArray.vertex) {
            vertex.position *= m_factor;
        }
    }

private:
    float m_factor;
};

class RemoveMeshCallback : public ArticulatedModel::MeshCallback {
public:
    // Takes each mesh that the instruction's identifier selects out of the model.
    void operator()(const std::shared_ptr<ArticulatedModel>& model, ArticulatedModel::Mesh* mesh) override {
        model->removeMesh(mesh);
    }
};

class ReverseWindingCallback : public ArticulatedModel::MeshCallback {
public:
    void operator()(const std::shared_ptr<ArticulatedModel>&, ArticulatedModel::Mesh* mesh) override {
        Array<int32_t>& indices = mesh->cpuIndexArray;
        // Whole triangles only: a trailing partial triangle is left as it is.
        for (int i = 0; i + 2 < indices.size(); i += 3) {
            // Swapping the first and third index flips the triangle's winding. For example (4, 5,
            // 6) becomes (6, 5, 4), so the other side becomes the front face.
            std::swap(indices[i], indices[i + 2]);
        }
    }
};

class SetTwoSidedCallback : public ArticulatedModel::MeshCallback {
public:
    explicit SetTwoSidedCallback(bool twoSided) : m_twoSided(twoSided) {}
    void operator()(const std::shared_ptr<ArticulatedModel>&, ArticulatedModel::Mesh* mesh) override {
        mesh->twoSided = m_twoSided;
    }

private:
    bool m_twoSided;
};

// Without keepLightMaps, one shared material goes on every mesh; setMaterial builds it before the
// walk. With keepLightMaps, a fresh material is built for each mesh, so each mesh keeps the
// lightmaps of the material it had.
class SetMaterialCallback : public ArticulatedModel::MeshCallback {
public:
    SetMaterialCallback(bool keepLightMaps, const UniversalMaterial::Specification& specification)
        : keepLightMaps(keepLightMaps), specification(specification) {}
    void operator()(const std::shared_ptr<ArticulatedModel>&, ArticulatedModel::Mesh* mesh) override {
        if (keepLightMaps) {
            // A mesh without a material has no lightmaps to keep.
            if (mesh->material) {
                // The specification is a member and is changed in place. The lightmaps set for one
                // mesh are replaced at the next mesh, not carried over to it.
                specification.setLightMaps(mesh->material);
            } else {
                specification.setLightMaps(std::shared_ptr<Texture>());
            }
            material = UniversalMaterial::create(specification);
        }
        mesh->material = material;
    }
    // Public so that setMaterial can fill in the shared material before forEachMesh starts.
    bool keepLightMaps;
    UniversalMaterial::Specification specification;
    std::shared_ptr<UniversalMaterial> material;
};

// The parts an instruction's part identifier names; an unknown name is an error at the instruction.
Array<ArticulatedModel::Part*> targetParts(ArticulatedModel& model, const ArticulatedModel::Instruction& instruction) {
    Array<ArticulatedModel::Part*> parts;
    // root() selects every root part and all() selects every part. Anything else names a single
    // part.
    if (instruction.part.isRoot()) {
        parts = model.rootArray();
    } else if (instruction.part.isAll()) {
        parts = model.partArray();
    } else {
        ArticulatedModel::Part* part = model.part(instruction.part.name);
        // A name that matches no part is reported against the instruction's own source.
        instruction.source.verify(part != nullptr, "Part not found.");
        parts.append(part);
    }
    return parts;
}

// A mesh identifier from a file that names no mesh is bad input, not a broken contract.
void verifyMeshes(ArticulatedModel& model, const ArticulatedModel::Instruction& instruction) {
    const Identifier& identifier = instruction.mesh;
    // An empty identifier is rejected. all() passes without a lookup, and any other name must
    // match a mesh.
    instruction.source.verify(!identifier.empty(), "A mesh name or all() is required");
    if (!identifier.isAll()) {
        instruction.source.verify(model.mesh(identifier.name) != nullptr, "Could not find mesh");
    }
}

} // namespace

// Instructions run in the order given, each on the model as the earlier ones left it. For example,
// a scale followed by MOVE_CENTER_TO_ORIGIN centres the already scaled model.
void ArticulatedModel::preprocess(const Array<Instruction>& instructions) {
    for (const Instruction& instruction : instructions) {
        const Any& source = instruction.source;
        switch (instruction.type) {
        case Instruction::SCALE:
            scaleWholeModel(float(instruction.arg));
            break;
        case Instruction::MOVE_CENTER_TO_ORIGIN:
            moveToOrigin(true);
            break;
        case Instruction::MOVE_BASE_TO_ORIGIN:
            moveToOrigin(false);
            break;
        case Instruction::SET_CFRAME: {
            const CoordinateFrame frame(instruction.arg);
            for (Part* part : targetParts(*this, instruction)) {
                part->cframe = frame;
            }
            break;
        }
        case Instruction::TRANSFORM_CFRAME: {
            const CoordinateFrame frame(instruction.arg);
            for (Part* part : targetParts(*this, instruction)) {
                // The given frame is composed on the left of the part's current frame, so it is
                // applied on top of that frame. SET_CFRAME above replaces the frame instead.
                part->cframe = frame * part->cframe;
            }
            break;
        }
        case Instruction::TRANSFORM_GEOMETRY: {
            const Matrix4 transform(instruction.arg);
            for (Part* part : targetParts(*this, instruction)) {
                // Each target part is transformed on its own, together with the translations of
                // its direct children.
                transformGeometry(part, transform);
            }
            break;
        }
        case Instruction::REMOVE_MESH: {
            verifyMeshes(*this, instruction);
            RemoveMeshCallback callback;
            forEachMesh(instruction.mesh, callback);
            break;
        }
        case Instruction::SET_MATERIAL: {
            verifyMeshes(*this, instruction);
            // A third entry in the instruction's source sets whether lightmaps are kept. Without
            // that entry they are kept.
            const bool keep = (source.size() == 3) ? bool(source[2]) : true;
            setMaterial(instruction.mesh, UniversalMaterial::Specification(instruction.arg), keep, source);
            break;
        }
        case Instruction::SET_TWO_SIDED: {
            verifyMeshes(*this, instruction);
            SetTwoSidedCallback callback(bool(instruction.arg));
            forEachMesh(instruction.mesh, callback);
            break;
        }
        case Instruction::MERGE_ALL:
            // The criterion arrives as a string in the argument and is converted before merging.
            mergeMeshes(toMeshMergeCriterion(instruction.arg.string()));
            break;
        case Instruction::RENAME_PART: {
            source.verify(!instruction.part.isAll() && !instruction.part.isRoot(),
                          "The argument to renamePart() cannot be all() or root()");
            Part* part = this->part(instruction.part.name);
            source.verify(part != nullptr, "Could not find part");
            part->name = instruction.arg.string();
            break;
        }
        case Instruction::RENAME_MESH: {
            const String newName = instruction.arg.string();
            // all() is accepted here only when the model has exactly one mesh. The later size
            // check makes sure exactly one mesh was found before it is renamed.
            source.verify(!instruction.mesh.isAll() || m_meshArray.size() == 1, "Must rename only one mesh");
            verifyMeshes(*this, instruction);
            Array<Mesh*> meshes;
            getIdentifiedMeshes(instruction.mesh, meshes);
            source.verify(meshes.size() == 1, "Must rename only one mesh");
            meshes[0]->name = newName;
            break;
        }
        case Instruction::REVERSE_WINDING: {
            verifyMeshes(*this, instruction);
            ReverseWindingCallback callback;
            forEachMesh(instruction.mesh, callback);
            break;
        }
        case Instruction::COPY_TEXCOORD0_TO_TEXCOORD1:
            source.verify(instruction.part.isAll(),
                          "COPY_TEXCOORD0_TO_TEXCOORD1 currently implemented only for entire model");
            // Every geometry must have texture coordinate 0. A geometry that has none is reported
            // against the instruction.
            for (Geometry* geometry : m_geometryArray) {
                source.verify(geometry->cpuVertexArray.copyTexCoord0ToTexCoord1(),
                              "Can't copy texCoord0 to texCoord1, since there are no texCoord0s");
            }
            break;
        case Instruction::OFFSET_AND_SCALE_TEXCOORD1: {
            source.verify(instruction.part.isAll(),
                          "OFFSET_AND_SCALE_TEXCOORD1 currently implemented only for entire model");
            const Vector2 offset(instruction.arg);
            // The offset comes from the instruction argument and the scale from the third entry of
            // the source.
            const Vector2 scale(source[2]);
            for (Geometry* geometry : m_geometryArray) {
                geometry->cpuVertexArray.offsetAndScaleTexCoord1(offset, scale);
            }
            break;
        }
        // These two types, like any unlisted type, are reported as not implemented.
        case Instruction::REMOVE_PART:
        case Instruction::ADD:
        default:
            source.verify(false, "Instruction not implemented");
            break;
        }
    }
}

// Moves only the geometry used by meshes whose logical part is `part`. It also moves the
// translations of part's direct children.
void ArticulatedModel::transformGeometry(Part* part, const Matrix4& transform) {
    Set<Geometry*> done;
    for (Mesh* mesh : m_meshArray) {
        alwaysAssert(mesh->geometry != nullptr, "Found a NULL mesh in transformGeometry");
        // Several meshes can share one geometry. `done` makes sure each geometry is transformed
        // once, because a second pass would apply the matrix twice.
        if (mesh->logicalPart != part || mesh->geometry == nullptr || done.contains(mesh->geometry)) {
            continue;
        }
        done.insert(mesh->geometry);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (CPUVertexArray::Vertex& vertex : mesh->geometry->cpuVertexArray.vertex) {
            vertex.position = transform.transformPointHomogeneous(vertex.position);
            // Cleaning recomputes what a general matrix would have skewed.
            vertex.normal = Vector3(nan, nan, nan);
            vertex.tangent = Vector4(nan, nan, nan, nan);
        }
    }
    for (Part* child : part->children) {
        // Only the child's origin is carried through the matrix. The child's rotation stays as it
        // was.
        child->cframe.translation = transform.transformPointHomogeneous(child->cframe.translation);
    }
}

void ArticulatedModel::moveToOrigin(bool centreY) {
    // Bounds are recomputed first, so the mesh boxes that BoundsCallback reads match the current
    // vertices.
    computeBounds();
    BoundsCallback callback;
    forEachPart(callback);
    const AABox& box = callback.bounds;
    // The negated box centre, which is the translation that brings the centre to the origin.
    Vector3 translate = -(box.low() + box.high()) * 0.5f;
    if (!centreY) {
        // Example: a box from (-1, 0, -2) to (3, 4, 2) gives (-1, -2, 0). Raising y by half the
        // height, 2, makes it (-1, 0, 0), so the base sits at y = 0 while x and z stay centred.
        translate.y += box.isEmpty() ? 0.0f : (box.high().y - box.low().y) * 0.5f;
    }
    // A model without meshes has no box to move; that comes from the file, so it is an input error.
    if (!translate.isFinite()) {
        throw String("ArticulatedModel::moveToOrigin(): Cannot translate by non-finite amount or NaN (\"" + m_name +
                     "\" has no geometry to place)");
    }
    // A pure translation, applied through transformGeometry to each root's geometry and to the
    // origins of that root's children.
    const Matrix4 transform(Matrix3::identity(), translate);
    const Array<Part*> roots = m_rootArray;
    for (Part* root : roots) {
        transformGeometry(root, transform);
    }
}

// Part translations, all geometry and all animation control points are scaled by the same factor,
// so poses and vertices keep their proportions.
void ArticulatedModel::scaleWholeModel(float factor) {
    ScalePartTransformCallback parts(factor);
    forEachPart(parts);
    ScaleGeometryTransformCallback geometry(factor);
    forEachGeometry(Identifier::all(), geometry);
    scaleAnimations(factor);
}

void ArticulatedModel::scaleAnimations(float factor) {
    for (auto& animation : m_animationTable) {
        for (auto& spline : animation.value.poseSpline) {
            // Each pose spline of each animation has its control points scaled in place.
            spline.value.scaleControlPoints(factor);
        }
    }
}

void ArticulatedModel::setMaterial(const Identifier& identifier, const UniversalMaterial::Specification& specification,
                                   bool keepLightMaps, const Any&) {
    SetMaterialCallback callback(keepLightMaps, specification);
    // The shared material is created once here, and only when lightmaps are not kept. Otherwise
    // the callback builds a material per mesh.
    if (!keepLightMaps) {
        callback.material = UniversalMaterial::create(specification);
    }
    forEachMesh(identifier, callback);
}

void ArticulatedModel::mergeMeshes(MeshMergeCriterion criterion) {
    // NEVER leaves every mesh as it is.
    if (criterion == NEVER) {
        return;
    }
    // Meshes are grouped by material pointer, and meshes without a material share the null key.
    // Only meshes in the same group are tried as merge targets.
    Table<const UniversalMaterial*, Array<Mesh*>> byMaterial;
    int i = 0;
    while (i < m_meshArray.size()) {
        Mesh* mesh = m_meshArray[i];
        bool created = false;
        // `created` is true the first time a material is seen. The first mesh of each material
        // therefore always becomes a candidate itself.
        Array<Mesh*>& candidates = byMaterial.getCreate(mesh->material.get(), created);
        Mesh* target = nullptr;
        if (!created) {
            for (Mesh* other : candidates) {
                if (other->primitive != mesh->primitive || other->twoSided != mesh->twoSided ||
                    other->logicalPart != mesh->logicalPart) {
                    continue;
                }
                // Indices refer to one geometry: meshes of different geometry are never joined,
                // under ALWAYS either, so no index can point outside the target's vertices.
                if (other->geometry != mesh->geometry) {
                    continue;
                }
                // Under ALWAYS, any compatible candidate takes the mesh. Otherwise the candidate
                // must have no material, or be opaque: no alpha and a zero transmissive factor.
                if (criterion == ALWAYS ||
                    (other->material == nullptr ||
                     (!other->material->hasAlpha() &&
                      other->material->bsdf()->transmissive().factors() == UniversalBSDF::Component3::FACTOR_ZERO))) {
                    target = other;
                    break;
                }
            }
        }
        if (target == nullptr) {
            candidates.append(mesh);
            ++i;
            continue;
        }
        // The target gains each joint of the merged mesh, with no joint added twice.
        for (Part* joint : mesh->contributingJoints) {
            if (!target->contributingJoints.contains(joint)) {
                target->contributingJoints.append(joint);
            }
        }
        // The merged mesh's indices are appended unchanged after the target's own indices.
        target->cpuIndexArray.append(mesh->cpuIndexArray);
        // The alphabetically smaller name is kept. For example, merging "b" into "a", or "a" into
        // "b", leaves the name "a".
        if (mesh->name < target->name) {
            target->name = mesh->name;
        }
        // `i` is not advanced, because the removal shifts the next mesh into slot i. The merged
        // mesh was never added to a candidate list, so deleting it leaves no pointer to it in
        // byMaterial.
        m_meshArray.remove(i);
        delete mesh;
    }
}

void ArticulatedModel::computeBounds() {
    for (Geometry* geometry : m_geometryArray) {
        // Each geometry is handed the whole mesh array to compute its bounds from.
        geometry->computeBounds(m_meshArray);
    }
}

} // namespace Tarrow
