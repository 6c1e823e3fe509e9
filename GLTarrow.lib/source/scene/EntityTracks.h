// The track classes that programs build and nothing outside the reader names: composition, orbits,
// aiming, time shifts and following another entity.
#pragma once

#include <GLTarrow/scene/Entity.h>

namespace Tarrow {
namespace _internal {

/** The rotation of one track with the translation of another. */
class CombineTrack : public Entity::Track {
public:
    CombineTrack(const std::shared_ptr<Entity::Track>& rotation, const std::shared_ptr<Entity::Track>& translation)
        : m_rotation(rotation), m_translation(translation) {}
    CoordinateFrame computeFrame(double time) const override;

private:
    std::shared_ptr<Entity::Track> m_rotation;
    std::shared_ptr<Entity::Track> m_translation;
};

/** The child's frame taken as relative to the parent's. */
class TransformTrack : public Entity::Track {
public:
    TransformTrack(const std::shared_ptr<Entity::Track>& parent, const std::shared_ptr<Entity::Track>& child)
        : m_parent(parent), m_child(child) {}
    CoordinateFrame computeFrame(double time) const override;

private:
    std::shared_ptr<Entity::Track> m_parent;
    std::shared_ptr<Entity::Track> m_child;
};

/** One revolution per period about the world y axis, starting at (0, 0, radius) and turning with it. */
class OrbitTrack : public Entity::Track {
public:
    OrbitTrack(float radius, float period) : m_radius(radius), m_period(period) {}
    CoordinateFrame computeFrame(double time) const override;

private:
    float m_radius;
    float m_period;
};

/** The base's position, turned so its -z axis points at the target's position. */
class LookAtTrack : public Entity::Track {
public:
    LookAtTrack(const std::shared_ptr<Entity::Track>& base, const std::shared_ptr<Entity::Track>& target,
                const Vector3& up)
        : m_base(base), m_target(target), m_up(up) {}
    CoordinateFrame computeFrame(double time) const override;

private:
    std::shared_ptr<Entity::Track> m_base;
    std::shared_ptr<Entity::Track> m_target;
    Vector3 m_up;
};

/** Another track evaluated dt seconds later (earlier for a negative dt). */
class TimeShiftTrack : public Entity::Track {
public:
    TimeShiftTrack(const std::shared_ptr<Entity::Track>& track, double dt) : m_track(track), m_dt(dt) {}
    CoordinateFrame computeFrame(double time) const override;

private:
    std::shared_ptr<Entity::Track> m_track;
    double m_dt;
};

/**
 The current frame of the named entity (identity while the scene has none of that name). The
 scene owns the entity that owns this track, so the pointer is not owned.
*/
class TrackEntityTrack : public Entity::Track {
public:
    TrackEntityTrack(const String& entityName, Scene* scene) : m_entityName(entityName), m_scene(scene) {}
    CoordinateFrame computeFrame(double time) const override;

private:
    String m_entityName;
    Scene* m_scene;
};

} // namespace _internal
} // namespace Tarrow
