// An entity that shows one of the scene's models: it advances the model's pose each step, poses
// the model at its frame into surfaces, keeps its bounds from those surfaces, and is picked
// through the model's own ray test.
#pragma once

#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/MD2Model.h>
#include <GLTarrow/model/MD3Model.h>
#include <GLTarrow/model/MD3PoseSequence.h>
#include <GLTarrow/render/ExpressiveLightScatteringProperties.h>
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Scene.h>
#include <Tarrow/core/Table.h>

#include <memory>

namespace Tarrow {

class HeightfieldModel;
class Model;
class UniversalMaterial;

/**
 The model is shared with the scene's model table and fixed at creation. An invisible entity poses
 only to refresh its bounds and adds no surfaces; a static one (constant frame, no part motion)
 whose bounds are known does no work when posed.

 Adding a model kind: give it a ModelKind value, a typed pointer (and pose) set in initModel, and a
 case in simulatePose, onPose and intersect; the scene's model factory (Scene_factories.cpp) reads
 it from scene files.
*/
class VisibleEntity : public Entity {
public:
    enum ModelKind { ARTICULATED_MODEL = 0, MD2_MODEL = 1, MD3_MODEL = 2, HEIGHTFIELD_MODEL = 3 };

    /**
     Reads the entity keys, then "visible", "model" (required: a name in models), "poseSpline",
     "expressiveLightScatteringProperties", "castsShadows", "materialTable" and, for MD3 models,
     "md3Pose" (an MD3::PoseSequence), and rejects unread keys. Every error is a ParseError at the
     offending value.
    */
    static std::shared_ptr<VisibleEntity> create(const String& name, Scene* scene, AnyTableReader& reader,
                                                 const Scene::ModelTable& models);

    /** An entity at frame showing model (which must be of a kind the entity can show), built from values. */
    static std::shared_ptr<VisibleEntity> create(const String& name, Scene* scene, const std::shared_ptr<Model>& model,
                                                 const CoordinateFrame& frame = CoordinateFrame());

    /** The source table renamed "VisibleEntity" with "visible" brought up to date. */
    Any toAny() const override;

    /** Follows the track, then advances the model's pose. */
    void onSimulation(double absoluteTime, double deltaTime) override;

    /** Poses the model (unless invisible, static and bounded) and recomputes the bounds when stale. */
    void onPose(Array<std::shared_ptr<Surface>>& surfaceArray) override;

    /** The model's ray test at the entity's frame and pose; the hit names this entity. */
    bool intersect(const Ray& ray, float& distance, ModelHit& info) const override;

    virtual void setVisible(bool visible) { m_visible = visible; }
    bool visible() const { return m_visible; }

    ModelKind modelKind() const { return m_modelKind; }
    const std::shared_ptr<Model>& model() const { return m_model; }
    const ArticulatedModel::Pose& articulatedPose() const { return m_articulatedPose; }
    const ArticulatedModel::Pose& articulatedPreviousPose() const { return m_articulatedPreviousPose; }
    /** Standing at first, advanced every step with no action requested. */
    const MD2Model::Pose& md2Pose() const { return m_md2Pose; }
    /** Set from the "md3Pose" sequence at each step's time, then advanced. */
    const MD3Model::Pose& md3Pose() const { return m_md3Pose; }

protected:
    VisibleEntity() = default;

    /** Reads the keys after the entity keys and calls initModel. */
    virtual void init(AnyTableReader& reader, const Scene::ModelTable& models);

    /**
     Stores the model and the overrides, sets the typed pointer and the kind, and puts the
     scattering properties into the pose of that kind.
    */
    void initModel(const std::shared_ptr<Model>& model, bool visible,
                   const ExpressiveLightScatteringProperties& scattering,
                   const Table<String, std::shared_ptr<UniversalMaterial>>& materialTable,
                   const ArticulatedModel::PoseSplineTable& poseSplineTable);

    /** Advances the pose of the model's kind; a changed pose stamps the last-change time. */
    virtual void simulatePose(double absoluteTime, double deltaTime);

    /** Constant frame, and no part motion for kinds that have parts. */
    bool isStatic() const;

    ModelKind m_modelKind = ARTICULATED_MODEL;
    std::shared_ptr<Model> m_model;
    ArticulatedModel::Pose m_articulatedPose;
    ArticulatedModel::Pose m_articulatedPreviousPose;
    ArticulatedModel::PoseSplineTable m_poseSplineTable;
    std::shared_ptr<ArticulatedModel> m_articulatedModel;
    std::shared_ptr<MD2Model> m_md2Model;
    MD2Model::Pose m_md2Pose;
    std::shared_ptr<MD3Model> m_md3Model;
    MD3Model::Pose m_md3Pose;
    MD3::PoseSequence m_md3PoseSequence;
    /** Terrains have no pose of their own: they are posed and picked at the entity's frames. */
    std::shared_ptr<HeightfieldModel> m_heightfieldModel;
    bool m_visible = true;
};

} // namespace Tarrow
