// Articulated models: construction, the add operations, lookups and the three traversals.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/debugAssert.h>

namespace Tarrow {

namespace {

bool notNull(const void* pointer) {
    return pointer != nullptr;
}

} // namespace

std::shared_ptr<ArticulatedModel> ArticulatedModel::createEmpty(const String& name) {
    // Made through a shared_ptr so that the sharedThis calls in the traversals work.
    std::shared_ptr<ArticulatedModel> model(new ArticulatedModel());
    model->m_name = name;
    return model;
}

// The model owns every part, mesh and geometry it has added, and deletes each of them here.
ArticulatedModel::~ArticulatedModel() {
    for (Part* part : m_partArray) {
        delete part;
    }
    for (Mesh* mesh : m_meshArray) {
        delete mesh;
    }
    for (Geometry* geometry : m_geometryArray) {
        delete geometry;
    }
}

const ArticulatedModel::Pose& ArticulatedModel::defaultPose() {
    // One shared, default-built pose for all callers.
    static const Pose pose;
    return pose;
}

int32_t ArticulatedModel::Mesh::triangleCount() const {
    alwaysAssert(primitive == PrimitiveType::TRIANGLES, "Only implemented for PrimitiveType::TRIANGLES");
    // Example: 9 indices give 3 triangles.
    return int32_t(cpuIndexArray.size() / 3);
}

ArticulatedModel::Part* ArticulatedModel::addPart(const String& name, Part* parent) {
    // Parts and meshes draw IDs from the same counter, so no part and mesh share an ID. Parts
    // without a parent are the roots the traversal starts from.
    Part* part = new Part(name, parent, m_nextID++);
    m_partArray.append(part);
    if (parent != nullptr) {
        parent->children.append(part);
    } else {
        m_rootArray.append(part);
    }
    return part;
}

ArticulatedModel::Geometry* ArticulatedModel::addGeometry(const String& name) {
    Geometry* geometry = new Geometry(name);
    m_geometryArray.append(geometry);
    return geometry;
}

ArticulatedModel::Mesh* ArticulatedModel::addMesh(const String& name, Part* part, Geometry* geom) {
    alwaysAssert(notNull(geom), "Cannot add a mesh with null geometry");
    // If the assertion lets execution go on, a null geometry yields no mesh.
    if (geom == nullptr) {
        return nullptr;
    }
    Mesh* mesh = new Mesh(name, part, geom, m_nextID++);
    m_meshArray.append(mesh);
    return mesh;
}

ArticulatedModel::Part* ArticulatedModel::part(const String& name) {
    // Linear search; where names repeat, the first added wins. mesh() and geometry() below work
    // the same way.
    for (Part* candidate : m_partArray) {
        if (candidate->name == name) {
            return candidate;
        }
    }
    return nullptr;
}

const ArticulatedModel::Part* ArticulatedModel::part(const String& name) const {
    // The const form reuses the non-const search; the search itself changes nothing.
    return const_cast<ArticulatedModel*>(this)->part(name);
}

ArticulatedModel::Mesh* ArticulatedModel::mesh(const String& name) {
    for (Mesh* candidate : m_meshArray) {
        if (candidate->name == name) {
            return candidate;
        }
    }
    return nullptr;
}

ArticulatedModel::Geometry* ArticulatedModel::geometry(const String& name) {
    for (Geometry* candidate : m_geometryArray) {
        if (candidate->name == name) {
            return candidate;
        }
    }
    return nullptr;
}

void ArticulatedModel::getIdentifiedMeshes(const Instruction::Identifier& identifier, Array<Mesh*>& meshes) {
    // all() yields every mesh, a name yields one mesh, and an empty identifier is rejected.
    if (identifier.isAll()) {
        meshes.append(m_meshArray);
    } else if (!identifier.empty()) {
        Mesh* identifiedMesh = mesh(identifier.name);
        alwaysAssert(notNull(identifiedMesh), format("Tried to access nonexistent mesh %s", identifier.name.c_str()));
        if (identifiedMesh != nullptr) {
            meshes.append(identifiedMesh);
        }
    } else {
        alwaysAssert(false, "Only named meshes or <all> currently can be specified for getIdentifiedMeshes");
    }
}

void ArticulatedModel::getIdentifiedGeometry(const Instruction::Identifier& identifier, Array<Geometry*>& geometry) {
    if (identifier.isAll()) {
        geometry.append(m_geometryArray);
    } else if (!identifier.empty()) {
        // A name that matches nothing is skipped: no null geometry may reach a visitor.
        if (Geometry* identified = this->geometry(identifier.name)) {
            geometry.append(identified);
        }
    } else {
        alwaysAssert(false, "Only named geometry or <all> currently can be specified for identifiedGeometry");
    }
}

namespace {

CoordinateFrame poseFrameOf(const ArticulatedModel::Part* part, const ArticulatedModel::Pose& pose) {
    // A pose gives a part an extra frame by the part's name; parts not in the table get a default
    // frame.
    if (!pose.frameTable.empty()) {
        if (const PhysicsFrame* frame = pose.frameTable.getPointer(part->name)) {
            return frame->toCoordinateFrame();
        }
    }
    return CoordinateFrame();
}

void visitPart(ArticulatedModel::Part* part, const CoordinateFrame& parentFrame,
               const std::shared_ptr<ArticulatedModel>& model, int depth, const ArticulatedModel::Pose& pose,
               ArticulatedModel::PartCallback& callback) {
    // Frames compose from parent to child: parent, then the part's own frame, then its pose frame.
    // Children are visited before the part's callback, so each callback runs after its whole
    // subtree, with roots at depth 0.
    const CoordinateFrame frame = parentFrame * part->cframe * poseFrameOf(part, pose);
    for (ArticulatedModel::Part* child : part->children) {
        visitPart(child, frame, model, depth + 1, pose, callback);
    }
    callback(part, frame, model, depth);
}

} // namespace

void ArticulatedModel::forEachPart(PartCallback& callback, const CoordinateFrame& rootFrame, const Pose& pose) {
    const std::shared_ptr<ArticulatedModel> model = sharedThis<ArticulatedModel>();
    // A copy: a callback may add parts.
    const Array<Part*> roots = m_rootArray;
    for (Part* root : roots) {
        visitPart(root, rootFrame, model, 0, pose, callback);
    }
}

void ArticulatedModel::forEachMesh(const Instruction::Identifier& identifier, MeshCallback& callback) {
    const std::shared_ptr<ArticulatedModel> model = sharedThis<ArticulatedModel>();
    Array<Mesh*> meshes;
    getIdentifiedMeshes(identifier, meshes);
    for (Mesh* mesh : meshes) {
        callback(model, mesh);
    }
}

void ArticulatedModel::forEachGeometry(const Instruction::Identifier& identifier, GeometryCallback& callback) {
    const std::shared_ptr<ArticulatedModel> model = sharedThis<ArticulatedModel>();
    Array<Geometry*> geometry;
    getIdentifiedGeometry(identifier, geometry);
    for (Geometry* each : geometry) {
        callback(model, each);
    }
}

void ArticulatedModel::removeMesh(Mesh* mesh) {
    // A mesh not in this model is neither removed nor deleted.
    const int index = m_meshArray.findIndex(mesh);
    if (index >= 0) {
        m_meshArray.remove(index);
        delete mesh;
    }
}

} // namespace Tarrow
