// VisibleEntity: reading its keys, advancing the model's pose, posing the model with lazily kept
// bounds, and picking through the model.
#include <GLTarrow/scene/VisibleEntity.h>

#include <GLTarrow/model/HeightfieldModel.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// Components are compared exactly, with no tolerance, so even the smallest change of position or
// rotation counts as motion.
bool sameFrame(const CoordinateFrame& a, const CoordinateFrame& b) {
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z && a.rotation == b.rotation;
}

/** Same translations, and rotations equal or exactly negated (the same rotation). */
bool samePartFrames(const Table<String, PhysicsFrame>& a, const Table<String, PhysicsFrame>& b) {
    // Tables of different sizes differ. Otherwise each part of a must appear in b with an
    // identical translation.
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& entry : a) {
        const PhysicsFrame* other = b.getPointer(entry.key);
        if (other == nullptr || !(other->translation == entry.value.translation)) {
            return false;
        }
        const Quat& q = entry.value.rotation;
        const Quat& r = other->rotation;
        // A quaternion and its negation are the same rotation, so a sign flip from pose evaluation
        // does not count as motion.
        if (!(q == r) && !(q.x == -r.x && q.y == -r.y && q.z == -r.z && q.w == -r.w)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Entity::init reads the keys common to all entities, init() reads the VisibleEntity keys, and
// verifyDone() comes last, after both.
std::shared_ptr<VisibleEntity> VisibleEntity::create(const String& name, Scene* scene, AnyTableReader& reader,
                                                     const Scene::ModelTable& models) {
    std::shared_ptr<VisibleEntity> entity(new VisibleEntity());
    entity->Entity::init(name, scene, reader);
    entity->init(reader, models);
    reader.verifyDone();
    return entity;
}

// Built in code: visible, saved and changeable, with default scattering, no material overrides and
// no pose splines.
std::shared_ptr<VisibleEntity> VisibleEntity::create(const String& name, Scene* scene,
                                                     const std::shared_ptr<Model>& model,
                                                     const CoordinateFrame& frame) {
    std::shared_ptr<VisibleEntity> entity(new VisibleEntity());
    entity->Entity::init(name, scene, frame, nullptr, true, true);
    entity->initModel(model, true, ExpressiveLightScatteringProperties(), {}, {});
    return entity;
}

// The model name is checked before the optional keys are read. Its kind is checked only at the
// end, and is reported at the name.
void VisibleEntity::init(AnyTableReader& reader, const Scene::ModelTable& models) {
    bool visible = true;
    reader.getIfPresent("visible", visible);

    // A missing key is the reader's KeyNotFound-style ParseError at the entity's table.
    reader.any().verify(reader.any().containsKey("model"), "A VisibleEntity needs a \"model\"");
    Any modelName;
    reader.getIfPresent("model", modelName);
    // The name must be a string naming an entry of models. For example, "model" : "tree" with no
    // model named tree fails at that value.
    modelName.verifyType(Any::STRING);
    modelName.verify(models.containsKey(modelName.string()),
                     "Can't instantiate undefined model named " + modelName.string() + ".");

    // Left empty when absent, so a rigid articulated model then keeps its rest pose.
    ArticulatedModel::PoseSplineTable poseSplineTable;
    Any poseSpline;
    if (reader.getIfPresent("poseSpline", poseSpline)) {
        poseSplineTable = ArticulatedModel::PoseSplineTable(poseSpline);
    }

    ExpressiveLightScatteringProperties scattering;
    Any scatteringAny;
    if (reader.getIfPresent("expressiveLightScatteringProperties", scatteringAny)) {
        scattering = ExpressiveLightScatteringProperties(scatteringAny);
    }
    // Read after the expressive properties, so when both keys are present this one overrides their
    // castsShadows.
    if (reader.getIfPresent("castsShadows", scattering.castsShadows)) {
        debugPrintf("Warning: castsShadows field is deprecated.  Use expressiveLightScatteringProperties");
    }

    // Maps each key to a new material; initModel() applies these only to articulated models.
    Table<String, std::shared_ptr<UniversalMaterial>> materialTable;
    Any materials;
    if (reader.getIfPresent("materialTable", materials)) {
        materials.verifyType(Any::TABLE);
        for (const auto& entry : materials.table()) {
            materialTable.set(entry.key,
                              UniversalMaterial::create(UniversalMaterial::Specification(entry.value)));
        }
    }

    Any md3Pose;
    // Read whatever the model kind, but only the MD3 branch of simulatePose() uses the sequence.
    if (reader.getIfPresent("md3Pose", md3Pose)) {
        m_md3PoseSequence = MD3::PoseSequence(md3Pose);
    }

    // get() is reached only after the containsKey check above has passed.
    const std::shared_ptr<Model>& model = models.get(modelName.string());
    // This gives a ParseError at the model name before initModel()'s assertion could fire on a
    // model of another kind.
    modelName.verify(std::dynamic_pointer_cast<ArticulatedModel>(model) != nullptr ||
                         std::dynamic_pointer_cast<HeightfieldModel>(model) != nullptr ||
                         std::dynamic_pointer_cast<MD2Model>(model) != nullptr ||
                         std::dynamic_pointer_cast<MD3Model>(model) != nullptr,
                     "A VisibleEntity cannot show the model " + modelName.string() + " of this kind");
    initModel(model, visible, scattering, materialTable, poseSplineTable);
}

// Tests the kinds in order (heightfield, MD2, MD3, then articulated) and sets m_modelKind, which
// every switch in this class follows. Heightfields take neither scattering nor materials, and MD2
// and MD3 take scattering only.
void VisibleEntity::initModel(const std::shared_ptr<Model>& model, bool visible,
                              const ExpressiveLightScatteringProperties& scattering,
                              const Table<String, std::shared_ptr<UniversalMaterial>>& materialTable,
                              const ArticulatedModel::PoseSplineTable& poseSplineTable) {
    m_poseSplineTable = poseSplineTable;
    m_visible = visible;
    m_model = model;
    m_heightfieldModel = std::dynamic_pointer_cast<HeightfieldModel>(model);
    if (m_heightfieldModel != nullptr) {
        m_modelKind = HEIGHTFIELD_MODEL;
        return;
    }
    m_md2Model = std::dynamic_pointer_cast<MD2Model>(model);
    if (m_md2Model != nullptr) {
        m_modelKind = MD2_MODEL;
        m_md2Pose.expressiveLightScatteringProperties = scattering;
        return;
    }
    m_md3Model = std::dynamic_pointer_cast<MD3Model>(model);
    if (m_md3Model != nullptr) {
        m_modelKind = MD3_MODEL;
        m_md3Pose.expressiveLightScatteringProperties = scattering;
        return;
    }
    m_modelKind = ARTICULATED_MODEL;
    m_articulatedModel = std::dynamic_pointer_cast<ArticulatedModel>(model);
    alwaysAssert(m_articulatedModel != nullptr, "VisibleEntity: a model of a kind it cannot show");
    m_articulatedPose.expressiveLightScatteringProperties = scattering;
    // Both poses get the same scattering and materials, because the previous pose is also posed,
    // for motion between steps.
    m_articulatedPreviousPose.expressiveLightScatteringProperties = scattering;
    m_articulatedPose.materialTable = materialTable;
    m_articulatedPreviousPose.materialTable = materialTable;
}

// A nil result from Entity::toAny() is returned unchanged. Otherwise the table is named
// VisibleEntity and gains "visible".
Any VisibleEntity::toAny() const {
    Any any = Entity::toAny();
    if (any.isNil()) {
        return any;
    }
    any.setName("VisibleEntity");
    any["visible"] = m_visible;
    return any;
}

// The base class runs first, then the model's pose for the same time.
void VisibleEntity::onSimulation(double absoluteTime, double deltaTime) {
    Entity::onSimulation(absoluteTime, deltaTime);
    simulatePose(absoluteTime, deltaTime);
}

// m_lastChangeTime set here is what makes onPose() recompute the bounds.
void VisibleEntity::simulatePose(double absoluteTime, double deltaTime) {
    // A step of 0 (the scene's insertion step) places the entity without counting as motion.
    const bool advances = std::isnan(deltaTime) || deltaTime > 0.0;
    switch (m_modelKind) {
    case ARTICULATED_MODEL: {
        if (advances) {
            // Saved before the new pose is computed, so the previous pose holds the last step's
            // part frames; a zero step keeps it.
            m_articulatedPreviousPose.frameTable = m_articulatedPose.frameTable;
        }
        // Only a skinned model plays its own animation; a rigid one follows the entity's pose splines,
        // whatever animations it carries.
        if (m_articulatedModel->boneArray().size() == 0) {
            m_poseSplineTable.evaluate(float(absoluteTime), m_articulatedPose);
        } else {
            // The table's first key in iteration order names the animation that plays.
            for (const auto& entry : m_articulatedModel->animationTable()) {
                entry.value.getCurrentPose(absoluteTime, m_articulatedPose);
                break;
            }
        }
        // Part motion counts only when the frame tables differ, with a negated rotation counting
        // as the same.
        if (!samePartFrames(m_articulatedPose.frameTable, m_articulatedPreviousPose.frameTable)) {
            m_lastChangeTime = System::time();
        }
        break;
    }
    // A heightfield has no pose of its own to advance.
    case HEIGHTFIELD_MODEL:
        break;
    case MD2_MODEL:
        // Advanced by the step length, with a default action.
        m_md2Pose.onSimulation(deltaTime, MD2Model::Pose::Action());
        // Key-framed models move with every step that advances time.
        if (advances) {
            m_lastChangeTime = System::time();
        }
        break;
    case MD3_MODEL:
        // The pose is sampled from the sequence at absolute time, then the model advances it by
        // the step.
        m_md3PoseSequence.getPose(float(absoluteTime), m_md3Pose);
        m_md3Model->simulatePose(m_md3Pose, deltaTime);
        if (advances) {
            m_lastChangeTime = System::time();
        }
        break;
    // Reached only if m_modelKind holds a value that initModel() never sets.
    default:
        alwaysAssert(false, "Tried to simulate a Visible Entity that was not one of the 3 supported model types.\n");
    }
}

// Static means no part motion and a frame equal to the previous one. MD2 and MD3 entities are
// never static, and an articulated one is static only when both poses have empty frame tables.
bool VisibleEntity::isStatic() const {
    const bool noPartMotion = m_modelKind == HEIGHTFIELD_MODEL ||
                              (m_modelKind == ARTICULATED_MODEL && m_articulatedPose.frameTable.size() == 0 &&
                               m_articulatedPreviousPose.frameTable.size() == 0);
    return noPartMotion && sameFrame(m_frame, m_previousFrame);
}

void VisibleEntity::onPose(Array<std::shared_ptr<Surface>>& surfaceArray) {
    // Marks where this call's surfaces begin; the bounds loop and the removal for invisible
    // entities both start there.
    const int first = surfaceArray.size();
    const bool isStatic = this->isStatic();
    // An invisible static entity whose bounds are already known has nothing to pose or measure. An
    // invisible one otherwise still poses, to keep its bounds, and drops its surfaces at the end.
    if (!m_visible && isStatic && !m_lastAABoxBounds.isEmpty()) {
        return;
    }

    switch (m_modelKind) {
    case ARTICULATED_MODEL:
        m_articulatedModel->pose(surfaceArray, m_frame, m_articulatedPose, m_previousFrame, m_articulatedPreviousPose);
        break;
    case HEIGHTFIELD_MODEL:
        m_heightfieldModel->pose(m_frame, m_previousFrame, surfaceArray);
        break;
    case MD2_MODEL:
        // MD2 and MD3 get the current frame as their previous frame too, so they carry no
        // frame-to-frame motion.
        m_md2Model->pose(surfaceArray, m_frame, m_frame, m_md2Pose);
        break;
    case MD3_MODEL:
        m_md3Model->pose(surfaceArray, m_frame, m_frame, m_md3Pose);
        break;
    default:
        alwaysAssert(false, "Tried to pose a Visible Entity that was not one of the 3 supported model types.\n");
    }

    // Bounds are recomputed when none are known yet, when the entity moves, or when its parts
    // changed after the last computation.
    if (m_lastAABoxBounds.isEmpty() || !isStatic || m_lastBoundsTime < m_lastChangeTime) {
        const Vector3 center = m_frame.translation;
        // The sphere is centred on the entity and reaches each surface sphere's far side. A
        // surface sphere centred 3 away with radius 1 makes the radius 4.
        float radius = 0.0f;
        AABox objectSpace;
        m_lastBoxBoundArray.clear();
        // Each surface box is carried into entity space and merged there, giving one box in the
        // entity's own frame.
        const CoordinateFrame toEntity = m_frame.inverse();
        for (int i = first; i < surfaceArray.size(); ++i) {
            const Surface& surface = *surfaceArray[i];
            CoordinateFrame surfaceFrame;
            surface.getCoordinateFrame(surfaceFrame);
            Sphere sphere;
            surface.getObjectSpaceBoundingSphere(sphere);
            const Sphere worldSphere = surfaceFrame.toWorldSpace(sphere);
            radius = std::max(radius, (worldSphere.center - center).length() + worldSphere.radius);

            AABox box;
            surface.getObjectSpaceBoundingBox(box);
            m_lastBoxBoundArray.append(surfaceFrame.toWorldSpace(box));
            AABox inEntity;
            (toEntity * surfaceFrame).toWorldSpace(box, inEntity);
            objectSpace.merge(inEntity);
        }
        // Stored before the empty case is replaced, so this box stays empty for an entity with no
        // surfaces.
        m_lastSphereBounds = Sphere(center, radius);
        m_lastObjectSpaceAABoxBounds = objectSpace;
        if (objectSpace.isEmpty()) {
            // No surfaces: the bounds shrink to the entity's position, so they count as known.
            objectSpace = AABox(Vector3::zero(), Vector3::zero());
        }
        // The entity-space box is placed in the world, and bounds() gives the axis-aligned box
        // that encloses it.
        m_lastBoxBounds = m_frame.toWorldSpace(objectSpace);
        m_lastBoxBounds.bounds(m_lastAABoxBounds);
        // Compared with m_lastChangeTime on later calls to decide whether to recompute.
        m_lastBoundsTime = System::time();
    }

    // Only the surfaces added by this call are removed; the bounds just computed remain.
    if (!m_visible) {
        surfaceArray.resize(first);
    }
}

// The test uses the current frame and pose of the entity's model kind, not the previous ones.
bool VisibleEntity::intersect(const Ray& ray, float& distance, ModelHit& info) const {
    // The hit record names this entity; the model's test takes it as a shared pointer.
    const std::shared_ptr<Entity> self = std::const_pointer_cast<VisibleEntity>(
        std::static_pointer_cast<const VisibleEntity>(shared_from_this()));
    switch (m_modelKind) {
    case ARTICULATED_MODEL:
        return m_articulatedModel->intersect(ray, m_frame, m_articulatedPose, distance, info, self);
    case HEIGHTFIELD_MODEL:
        return m_heightfieldModel->intersect(ray, m_frame, distance, info, self);
    case MD2_MODEL:
        return m_md2Model->intersect(ray, m_frame, m_md2Pose, distance, info, self);
    case MD3_MODEL:
        return m_md3Model->intersect(ray, m_frame, m_md3Pose, distance, info, self);
    default:
        alwaysAssert(false, "Tried to intersect a Visible Entity that was not one of the 3 supported model types.\n");
        return false;
    }
}

} // namespace Tarrow
