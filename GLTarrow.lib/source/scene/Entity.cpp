// Entity initialisation from a scene file's table or from values, simulation along the track,
// writing back, and the bounds tests and drawings that picking and the scene editor use.
#include <GLTarrow/scene/Entity.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/scene/SceneVisualizationSettings.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Color4.h>

#include <cmath>

namespace Tarrow {

namespace {

/** Translations compared component by component as floats, rotations with the matrix equality. */
bool sameFrame(const CoordinateFrame& a, const CoordinateFrame& b) {
    // The comparison is exact: -0 equals 0, and a frame holding NaN never equals anything, so
    // setting one always counts as a change.
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z && a.rotation == b.rotation;
}

} // namespace

// Keeps the whole table in m_sourceAny so that toAny can write it back with only the changes
// applied. It then reads the track, canChange, shouldBeSaved and frame keys and passes them to the
// other init.
void Entity::init(const String& name, Scene* scene, AnyTableReader& reader) {
    // The track reader may record dependencies under the entity's name, so both come first.
    m_name = name;
    m_scene = scene;
    m_sourceAny = reader.any();

    std::shared_ptr<Track> track;
    Any program;
    if (reader.getIfPresent("track", program)) {
        track = Track::create(this, scene, program);
    }
    bool canChange = true;
    reader.getIfPresent("canChange", canChange);
    bool shouldBeSaved = true;
    reader.getIfPresent("shouldBeSaved", shouldBeSaved);
    CoordinateFrame frame;
    reader.getIfPresent("frame", frame);

    init(name, scene, frame, track, canChange, shouldBeSaved);
}

void Entity::init(const String& name, Scene* scene, const CoordinateFrame& frame, const std::shared_ptr<Track>& track,
                  bool canChange, bool shouldBeSaved) {
    m_name = name;
    m_scene = scene;
    m_canChange = canChange;
    m_shouldBeSaved = shouldBeSaved;
    m_track = track;
    // A track overrides any frame that was given: the entity starts at the track's frame at time
    // 0.
    if (m_track) {
        m_frame = m_track->computeFrame(0.0);
    } else {
        m_frame = frame;
    }
    // The previous frame starts equal to the current one, so the first step shows no motion.
    m_previousFrame = m_frame;
    m_lastChangeTime = System::time();
}

// Only a real change stamps the time and marks the frame for toAny to write.
void Entity::setFrame(const CoordinateFrame& frame) {
    if (sameFrame(frame, m_frame)) {
        return;
    }
    m_lastChangeTime = System::time();
    m_frame = frame;
    m_frameChanged = true;
}

// Any other track, or no track at all, is replaced by a new spline track, while an existing spline
// track is edited in place. Marking it changed makes toAny write the spline out.
void Entity::setFrameSpline(const PhysicsFrameSpline& spline) {
    std::shared_ptr<SplineTrack> splineTrack = std::dynamic_pointer_cast<SplineTrack>(m_track);
    if (!splineTrack) {
        splineTrack = SplineTrack::create(PhysicsFrameSpline());
        setTrack(splineTrack);
    }
    splineTrack->m_changed = true;
    splineTrack->m_spline = spline;
}

// An entity made in code has no source table and yields a nil Any. Otherwise the source table
// comes back with the frame and a changed spline written over it, and every untouched key stays as
// the file had it.
Any Entity::toAny() const {
    if (m_sourceAny.isNil()) {
        return Any();
    }
    Any any = m_sourceAny;
    if (m_frameChanged) {
        any["frame"] = m_frame.toAny();
    }
    const std::shared_ptr<SplineTrack> splineTrack = std::dynamic_pointer_cast<SplineTrack>(m_track);
    if (splineTrack && splineTrack->m_changed) {
        const PhysicsFrameSpline& spline = splineTrack->m_spline;
        // A single control point is written in the shortest form: a bare translation when its
        // rotation is the identity quaternion, and a coordinate frame otherwise.
        if (spline.control.size() == 1) {
            const PhysicsFrame& point = spline.control[0];
            const Quat& q = point.rotation;
            if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f) {
                any["track"] = point.translation.toAny();
            } else {
                any["track"] = point.toCoordinateFrame().toAny();
            }
        } else {
            any["track"] = spline.toAny();
        }
    }
    any.setName("Entity");
    return any;
}

void Entity::onSimulation(double absoluteTime, double deltaTime) {
    // A step of zero time keeps m_previousFrame, so the pair of frames still spans the last step
    // that advanced time.
    if (std::isnan(deltaTime) || deltaTime != 0.0) {
        m_previousFrame = m_frame;
    }
    // Only a track moves the entity here; without one, the frame stays wherever setFrame last put
    // it.
    if (m_track) {
        m_frame = m_track->computeFrame(absoluteTime);
        if (!sameFrame(m_frame, m_previousFrame)) {
            m_lastChangeTime = System::time();
        }
    }
}

void Entity::onPose(Array<std::shared_ptr<Surface>>&) {}

// On entry, distance holds the nearest hit found so far. Only a nearer hit on the bounding box
// lowers it, so one distance carried across many entities ends at the closest hit.
bool Entity::intersectBounds(const Ray& ray, float& distance, ModelHit&) const {
    if (m_lastAABoxBounds.isEmpty()) {
        return false;
    }
    const float t = ray.intersectionTime(m_lastBoxBounds);
    if (t < distance) {
        distance = t;
        return true;
    }
    return false;
}

bool Entity::intersect(const Ray& ray, float& distance, ModelHit& info) const {
    return intersectBounds(ray, distance, info);
}

void Entity::visualize(RenderDevice* rd, const SceneVisualizationSettings& settings) {
    const Color4 boundsSolid(0.1f, 0.5f, 0.8f, 0.1f);
    const Color4 white(1.0f, 1.0f, 1.0f, 1.0f);
    if (settings.showEntitySphereBounds) {
        Draw::sphere(m_lastSphereBounds, rd, boundsSolid, white);
    }
    if (settings.showEntityBoxBounds) {
        Draw::box(m_lastBoxBounds, rd, boundsSolid, white);
    }
    if (settings.showEntityBoxBoundArray) {
        for (int i = 0; i < m_lastBoxBoundArray.size(); ++i) {
            Draw::box(m_lastBoxBoundArray[i], rd, Color4(0.1f, 0.8f, 0.5f, 0.1f), Color4(0.0f, 1.0f, 0.0f, 1.0f));
        }
    }
}

} // namespace Tarrow
