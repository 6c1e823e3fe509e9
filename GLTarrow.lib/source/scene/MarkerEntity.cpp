// MarkerEntity: its boxes and colour from scene files, lazily kept bounds, picking and drawing.
#include <GLTarrow/scene/MarkerEntity.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/scene/SceneVisualizationSettings.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Color4.h>

#include <cmath>

namespace Tarrow {

std::shared_ptr<MarkerEntity> MarkerEntity::create(const String& name, Scene* scene, AnyTableReader& reader) {
    std::shared_ptr<MarkerEntity> marker(new MarkerEntity());
    // The base Entity reads its common fields from the same reader before the marker-specific keys
    // are read.
    marker->Entity::init(name, scene, reader);
    Any boxes;
    if (reader.getIfPresent("osBoxArray", boxes)) {
        // Any value under osBoxArray other than an array fails verification here.
        boxes.verifyType(Any::ARRAY);
        for (int i = 0; i < boxes.size(); ++i) {
            marker->m_osBoxArray.append(Box(boxes[i]));
        }
    }
    reader.getIfPresent("color", marker->m_color);
    // Runs after every key has been read, so that a key neither this method nor Entity::init
    // consumed is reported.
    reader.verifyDone();
    return marker;
}

Any MarkerEntity::toAny() const {
    Any any = Entity::toAny();
    // A nil base result is returned as it is, without marker fields.
    if (any.isNil()) {
        return any;
    }
    // This is the same type name that Scene's entity factory table maps to MarkerEntity::create.
    any.setName("MarkerEntity");
    any["color"] = m_color.toAny();
    Any boxes(Any::ARRAY);
    for (int i = 0; i < m_osBoxArray.size(); ++i) {
        boxes.append(m_osBoxArray[i].toAny());
    }
    any["osBoxArray"] = boxes;
    return any;
}

void MarkerEntity::onSimulation(double absoluteTime, double deltaTime) {
    Entity::onSimulation(absoluteTime, deltaTime);
    // Bounds are rebuilt only when none exist yet, or when the entity changed after the last
    // rebuild.
    if (m_lastAABoxBounds.isEmpty() || m_lastBoundsTime < m_lastChangeTime) {
        updateBounds();
    }
}

void MarkerEntity::updateBounds() {
    const int n = m_osBoxArray.size();
    if (n == 0) {
        // With no boxes, the bounds collapse to the entity's position, with a zero-radius sphere.
        const Vector3& p = m_frame.translation;
        m_lastAABoxBounds = AABox(p, p);
        m_lastBoxBounds = Box(m_lastAABoxBounds);
        m_lastSphereBounds = Sphere(p, 0.0f);
        m_lastObjectSpaceAABoxBounds = AABox(Vector3::zero(), Vector3::zero());
    } else {
        if (n == 1) {
            // A single box keeps its oriented world-space form as m_lastBoxBounds, and the world
            // AABox encloses that box.
            m_osBoxArray[0].bounds(m_lastObjectSpaceAABoxBounds);
            m_lastBoxBounds = m_frame.toWorldSpace(m_osBoxArray[0]);
            m_lastBoxBoundArray.clear();
            m_lastBoxBoundArray.append(m_lastBoxBounds);
            m_lastBoxBounds.bounds(m_lastAABoxBounds);
        } else {
            // Restarted from a default AABox, so that the merge loop rebuilds these bounds from
            // the current boxes alone.
            m_lastObjectSpaceAABoxBounds = AABox();
            m_lastAABoxBounds = AABox();
            m_lastBoxBoundArray.clear();
            for (int i = 0; i < n; ++i) {
                m_lastObjectSpaceAABoxBounds.merge(m_osBoxArray[i]);
                const Box world = m_frame.toWorldSpace(m_osBoxArray[i]);
                m_lastBoxBoundArray.append(world);
                m_lastAABoxBounds.merge(world);
            }
            // With several boxes, m_lastBoxBounds is the world axis-aligned hull turned into a
            // Box, not any one oriented box.
            m_lastBoxBounds = Box(m_lastAABoxBounds);
        }
        const Box& box = m_lastBoxBounds;
        // The radius is the full diagonal from the three edge lengths; for edges 2, 2 and 1 it is
        // sqrt(4+4+1) = 3 around the box centre.
        const float diagonal = std::sqrt(box.edge(0).squaredLength() + box.edge(1).squaredLength() +
                                         box.edge(2).squaredLength());
        m_lastSphereBounds = Sphere(box.center(), diagonal);
    }
    // Stamped with System::time so that the test in onSimulation can compare it with
    // m_lastChangeTime.
    m_lastBoundsTime = System::time();
}

void MarkerEntity::setHit(ModelHit& info) const {
    // shared_from_this yields a pointer to const here, so the casts recover the non-const
    // shared_ptr<Entity> that ModelHit takes.
    const std::shared_ptr<Entity> self =
        std::const_pointer_cast<MarkerEntity>(std::static_pointer_cast<const MarkerEntity>(shared_from_this()));
    // Only the entity is recorded; the other fields get NaN, empty or zero values.
    info.set(nullptr, self, nullptr, Vector3::nan(), Vector3::nan(), "", 0, 0, 0.0f, 0.0f);
}

bool MarkerEntity::intersect(const Ray& ray, float& distance, ModelHit& info) const {
    // The ray is moved into object space, so that the object-space boxes can be tested without
    // transforming each one.
    const Ray local = m_frame.toObjectSpace(ray);
    bool hit = false;
    for (int i = 0; i < m_osBoxArray.size(); ++i) {
        const float t = local.intersectionTime(m_osBoxArray[i]);
        // distance holds the caller's nearest hit so far and only shrinks, so across all boxes the
        // nearest one below it wins.
        if (t < distance) {
            distance = t;
            setHit(info);
            hit = true;
        }
    }
    return hit;
}

bool MarkerEntity::intersectBounds(const Ray& ray, float& distance, ModelHit& info) const {
    // Bounds that were never computed give nothing to hit.
    if (m_lastAABoxBounds.isEmpty()) {
        return false;
    }
    const float t = ray.intersectionTime(m_lastBoxBounds);
    // Written as a negation so that a NaN time is rejected as well.
    if (!(t < distance)) {
        return false;
    }
    setHit(info);
    distance = t;
    return true;
}

void MarkerEntity::visualize(RenderDevice* rd, const SceneVisualizationSettings& settings) {
    Entity::visualize(rd, settings);
    if (!settings.showMarkers) {
        return;
    }
    // One label font for every marker, loaded by the first marker drawn.
    static const std::shared_ptr<TFont> font = TFont::fromFile(System::findDataFile("arial.fnt"));

    // The saved matrix is restored after drawing, so the boxes are drawn in the entity's frame and
    // later drawing is not affected.
    const CoordinateFrame saved = rd->objectToWorldMatrix();
    rd->setObjectToWorldMatrix(m_frame);
    for (int i = 0; i < m_osBoxArray.size(); ++i) {
        // Translucent fill at alpha 0.25 with an opaque outline.
        Draw::box(m_osBoxArray[i], rd, Color4(m_color, 0.25f), Color4(m_color, 1.0f));
    }
    rd->setObjectToWorldMatrix(saved);

    const bool known = !m_lastAABoxBounds.isEmpty();
    const Vector3 center = known ? m_lastAABoxBounds.center() : m_frame.translation;
    // The label is one tenth of the extent's length; an extent of (3, 4, 0) gives 0.1 × 5 = 0.5.
    const float size = known ? 0.1f * m_lastAABoxBounds.extent().length() : 0.0f;
    // The label's background colour is fully transparent.
    font->draw3DBillboard(rd, m_name, center, size, Color4(m_color, 1.0f), Color4(0.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace Tarrow
