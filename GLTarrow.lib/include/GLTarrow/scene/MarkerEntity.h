// An invisible, pickable region of the scene: boxes fixed in the entity's frame, drawn with the
// entity's name only when the scene is visualised with markers shown.
#pragma once

#include <GLTarrow/scene/Entity.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/Color3.h>

#include <memory>

namespace Tarrow {

/**
 Markers add no surfaces. Their bounds follow the frame lazily (recomputed in the first simulation
 step after a change), and the scene picks them only when asked to hit markers.
*/
class MarkerEntity : public Entity {
public:
    /** Reads the entity keys, then "osBoxArray" and "color", and rejects unread keys. */
    static std::shared_ptr<MarkerEntity> create(const String& name, Scene* scene, AnyTableReader& reader);

    /** The source table renamed "MarkerEntity" with "color" and "osBoxArray" always written. */
    Any toAny() const override;

    /** Follows the track, then brings the bounds up to date when they are stale. */
    void onSimulation(double absoluteTime, double deltaTime) override;

    /** The cached world box hit strictly nearer than distance; the hit names this marker. */
    bool intersectBounds(const Ray& ray, float& distance, ModelHit& info) const override;

    /** The nearest of the boxes hit strictly nearer than distance (0 from inside a box). */
    bool intersect(const Ray& ray, float& distance, ModelHit& info) const override;

    /** The inherited bounds drawing; with markers shown, the translucent boxes and the name. */
    void visualize(RenderDevice* rd, const SceneVisualizationSettings& settings) override;

    bool isMarker() const override { return true; }

    const Array<Box>& osBoxArray() const { return m_osBoxArray; }
    const Color3& color() const { return m_color; }

protected:
    MarkerEntity() = default;

    void updateBounds();

    /** Fills info as a hit of this marker with no model, material or surface point. */
    void setHit(ModelHit& info) const;

    Array<Box> m_osBoxArray;
    Color3 m_color{1.0f, 1.0f, 1.0f};
};

} // namespace Tarrow
