// The entity that draws the scene's background: cube-map keyframes over scene time, held at the
// ends (CLAMP) or repeated for ever (CYCLIC), posed each frame as one sky surface.
#pragma once

#include <GLTarrow/gpu/ScaledTexture.h>
#include <GLTarrow/scene/Entity.h>
#include <Tarrow/math/SplineBase.h>

#include <memory>

namespace Tarrow {

/**
 A skybox never has bounds, so picking never hits it. It always holds at least one keyframe and
 every keyframe has a texture: empty arrays become one white keyframe at time 0, and a keyframe
 written without a texture gets the white cube map. Main thread only; needs the OpenGL context.
*/
class Skybox : public Entity {
public:
    /** The two keyframes around a time and the weight of the second. */
    struct Blend {
        int first = 0;
        int second = 0;
        float alpha = 0.0f;
    };

    /**
     Reads the entity keys and then either the single-keyframe form ("texture" and/or "constant")
     or the keyframe form ("keyframeArray", "timeArray", "finalInterval", "extrapolationMode"),
     and rejects unread keys. Parse errors for arrays of different lengths and for a mode other
     than CLAMP or CYCLIC.
    */
    static std::shared_ptr<Skybox> create(const String& name, Scene* scene, AnyTableReader& reader);

    /** From values, at the identity frame without a track; the mode must be CLAMP or CYCLIC. */
    static std::shared_ptr<Skybox> create(const String& name, Scene* scene, const Array<ScaledTexture>& keyframes,
                                          const Array<double>& times, double finalInterval,
                                          SplineExtrapolationMode extrapolationMode, bool canChange,
                                          bool shouldBeSaved);

    Skybox(const Skybox&) = default;
    Skybox& operator=(const Skybox&) = default;

    /**
     Replaces the keyframes; the arrays have equal lengths and the mode is CLAMP or CYCLIC (both
     checked). Missing textures and empty arrays are filled in as described above.
    */
    void setKeyframes(const Array<ScaledTexture>& keyframes, const Array<double>& times, double finalInterval,
                      SplineExtrapolationMode extrapolationMode);

    virtual const Array<ScaledTexture>& keyframeArray() const { return m_keyframeArray; }
    const Array<double>& timeArray() const { return m_timeArray; }
    double finalInterval() const { return m_finalInterval; }
    SplineExtrapolationMode extrapolationMode() const { return m_extrapolationMode; }

    /**
     The keyframes to show at time t. CLAMP holds the first keyframe before the first time and the
     last from the last time on; CYCLIC repeats a cycle of the last time plus the final interval,
     counted from time 0, wrapping from the last keyframe back to the first. A segment of no length
     weighs 0.
    */
    Blend blendAt(double t) const;

    /** The source table renamed "Skybox"; the keyframe keys are written as they were read. */
    Any toAny() const override;

    /** One sky surface blending the keyframes around the scene's time (0 without a scene). */
    void onPose(Array<std::shared_ptr<Surface>>& surfaceArray) override;

protected:
    Skybox() = default;

    SplineExtrapolationMode m_extrapolationMode = SplineExtrapolationMode::CLAMP;
    /** CYCLIC: seconds from the last keyframe back to the first. */
    double m_finalInterval = 1.0;
    Array<ScaledTexture> m_keyframeArray;
    /** Ascending, one per keyframe. */
    Array<double> m_timeArray;
};

} // namespace Tarrow
