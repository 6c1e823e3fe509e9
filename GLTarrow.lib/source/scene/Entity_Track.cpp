// The track program reader and the frames each kind of track computes.
#include <GLTarrow/scene/Entity.h>

#include "EntityTracks.h"

#include <GLTarrow/scene/Scene.h>
#include <Tarrow/core/debugAssert.h>

#include <cmath>

namespace Tarrow {

namespace {

bool notNull(const void* pointer) {
    return pointer != nullptr;
}

// The orbit's angle at a time: the product in double, narrowed, then divided in float.
float orbitAngle(double time, float period) { return float(time * 6.28318531) / period; }

// A scene runs for days; a period whose angle still overflows within 30 years of scene time is refused.
constexpr double orbitHorizon = 1e9;

// Values whose name begins with one of these are frames or splines; tried in this order.
constexpr const char* frameFormPrefixes[] = {"PhysicsFrameSpline", "PFrameSpline", "Point3",         "Vector3",
                                             "Matrix3",            "Matrix4",      "CFrame",         "PFrame",
                                             "UprightSpline",      "CoordinateFrame", "PhysicsFrame"};

// A string names a variable, never a frame, so it is excluded before the prefix test. Any other
// value whose name starts with a listed prefix is read as a spline.
bool isFrameForm(const Any& program) {
    if (program.type() == Any::STRING) {
        return false;
    }
    for (const char* prefix : frameFormPrefixes) {
        if (program.nameBeginsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Searches this scope and then each enclosing one, so an inner binding hides an outer one of the
// same name. Returns null when no scope binds the name.
std::shared_ptr<Entity::Track> Entity::Track::VariableTable::find(const String& name) const {
    for (const VariableTable* table = this; table != nullptr; table = table->m_parent) {
        if (const std::shared_ptr<Track>* track = table->m_bindings.getPointer(name)) {
            return *track;
        }
    }
    return nullptr;
}

// Parsing starts with an empty scope, so a bare name at the top level fails verification.
std::shared_ptr<Entity::Track> Entity::Track::create(Entity* entity, Scene* scene, const Any& program) {
    const VariableTable variables;
    return parse(entity, scene, program, &variables);
}

std::shared_ptr<Entity::Track> Entity::Track::parse(Entity* entity, Scene* scene, const Any& program,
                                                    const VariableTable* variables) {
    // A string is a variable reference. The bound track is shared rather than rebuilt, so a name
    // used twice refers to one track object.
    if (program.type() == Any::STRING) {
        std::shared_ptr<Track> bound = variables->find(program.string());
        program.verify(bound != nullptr);
        return bound;
    }

    if (isFrameForm(program)) {
        return SplineTrack::create(PhysicsFrameSpline(program));
    }

    const String& form = program.name();
    // The scene records that this entity depends on the named one, because the track reads that
    // entity's frame at the moment of each call.
    if (form == "entity") {
        const String& targetName = program[0].string();
        alwaysAssert(notNull(scene) && notNull(entity), "entity() Track requires non-NULL Scene and Entity");
        if (scene == nullptr || entity == nullptr) {
            program.verify(false, "entity() Track requires non-NULL Scene and Entity");
        }
        scene->addDependency(entity->name(), targetName);
        return std::make_shared<_internal::TrackEntityTrack>(targetName, scene);
    }
    // program[0] is the parent and program[1] is the child.
    if (form == "transform") {
        const std::shared_ptr<Track> child = parse(entity, scene, program[1], variables);
        const std::shared_ptr<Track> parent = parse(entity, scene, program[0], variables);
        return std::make_shared<_internal::TransformTrack>(parent, child);
    }
    if (form == "follow") {
        program.verify(false, "follow Tracks are unimplemented");
    }
    // program[0] is the radius and program[1] is the period. A period of 1e-30 gives an angle at
    // time 1e9 of about 6.3e39, which is past the float range, so it is refused. A period of 1
    // gives about 6.3e9 and passes. A negative period is accepted.
    if (form == "orbit") {
        const float period = float(program[1].number());
        const float radius = float(program[0].number());
        // A period of 0 would divide by zero every frame and put the entity at NaN; so would one so tiny
        // that the angle overflows within any time a scene runs.
        program.verify(period != 0.0f && std::isfinite(period) && std::isfinite(orbitAngle(orbitHorizon, period)),
                       "orbit() requires a finite, nonzero period");
        return std::make_shared<_internal::OrbitTrack>(radius, period);
    }
    if (form == "combine") {
        const std::shared_ptr<Track> translation = parse(entity, scene, program[1], variables);
        const std::shared_ptr<Track> rotation = parse(entity, scene, program[0], variables);
        return std::make_shared<_internal::CombineTrack>(rotation, translation);
    }
    // An optional third element replaces the up vector, which defaults to +y.
    if (form == "lookAt") {
        Vector3 up(0.0f, 1.0f, 0.0f);
        if (program.size() > 2) {
            up = Vector3(program[2]);
        }
        const std::shared_ptr<Track> target = parse(entity, scene, program[1], variables);
        const std::shared_ptr<Track> base = parse(entity, scene, program[0], variables);
        return std::make_shared<_internal::LookAtTrack>(base, target, up);
    }
    // The check is made on the parsed track, so a variable bound to a spline or an orbit passes as
    // well.
    if (form == "timeShift") {
        const std::shared_ptr<Track> track = parse(entity, scene, program[0], variables);
        program.verify(std::dynamic_pointer_cast<SplineTrack>(track) != nullptr ||
                           std::dynamic_pointer_cast<_internal::OrbitTrack>(track) != nullptr,
                       "timeShift() requires a PhysicsFrameSpline or orbit");
        const double dt = program[1].number();
        return std::make_shared<_internal::TimeShiftTrack>(track, dt);
    }
    // program[0] is a table of bindings and program[1] is the body, which is parsed with the new
    // scope chained in front of the old one. The scope lives only while parsing, and the tracks it
    // builds keep no reference to it.
    if (form == "with") {
        const Any& bindings = program[0];
        VariableTable inner(variables);
        for (const auto& entry : bindings.table()) {
            // Bindings see the enclosing scope only, never each other.
            inner.set(entry.key, parse(entity, scene, entry.value, variables));
        }
        return parse(entity, scene, program[1], &inner);
    }
    program.verify(false, "Unrecognized Entity::Track type");
    return nullptr;
}

// A new spline track starts marked changed, so Entity::toAny writes its spline even when it was
// read from a file.
std::shared_ptr<Entity::SplineTrack> Entity::SplineTrack::create(const PhysicsFrameSpline& spline) {
    std::shared_ptr<SplineTrack> track(new SplineTrack());
    track->m_changed = true;
    track->m_spline = spline;
    return track;
}

CoordinateFrame Entity::SplineTrack::computeFrame(double time) const {
    // The time is narrowed to float for the spline.
    return m_spline.evaluate(float(time)).toCoordinateFrame();
}

namespace _internal {

CoordinateFrame CombineTrack::computeFrame(double time) const {
    const CoordinateFrame translation = m_translation->computeFrame(time);
    const CoordinateFrame rotation = m_rotation->computeFrame(time);
    // The rotation comes from one track and the translation from the other; the rest of each frame
    // is dropped.
    return CoordinateFrame(rotation.rotation, translation.translation);
}

CoordinateFrame TransformTrack::computeFrame(double time) const {
    const CoordinateFrame child = m_child->computeFrame(time);
    const CoordinateFrame parent = m_parent->computeFrame(time);
    // The product places the child's frame inside the parent's: a child at (0, 0, -1) under an
    // unrotated parent at (5, 0, 0) ends at (5, 0, -1).
    return parent * child;
}

CoordinateFrame OrbitTrack::computeFrame(double time) const {
    // At a quarter period the angle is pi/2, so the entity sits at (radius, 0, 0) with a yaw of
    // pi/2.
    const float angle = orbitAngle(time, m_period);
    return CoordinateFrame::fromXYZYPRRadians(m_radius * std::sin(angle), 0.0f, m_radius * std::cos(angle), angle,
                                              0.0f, 0.0f);
}

CoordinateFrame LookAtTrack::computeFrame(double time) const {
    CoordinateFrame frame = m_base->computeFrame(time);
    const CoordinateFrame target = m_target->computeFrame(time);
    frame.lookAt(target.translation, m_up);
    return frame;
}

CoordinateFrame TimeShiftTrack::computeFrame(double time) const {
    return m_track->computeFrame(time + m_dt);
}

CoordinateFrame TrackEntityTrack::computeFrame(double) const {
    // The time is ignored. The result is the target's frame as it stands when called, or the
    // identity if the scene has no entity of that name.
    const std::shared_ptr<Entity> entity = m_scene->entity(m_entityName);
    return entity ? entity->frame() : CoordinateFrame();
}

} // namespace _internal

} // namespace Tarrow
