// A camera's shutter: whether motion blur runs, how long the shutter is open and how far things smear.
#pragma once

#include <Tarrow/core/Any.h>

namespace Tarrow {

/** Read every frame by the motion-blur pass from the camera; edited live by the camera window. */
class MotionBlurSettings {
public:
    MotionBlurSettings() = default;

    /**
     A table named "MotionBlurSettings" with any of the keys enabled, exposureFraction,
     cameraMotionInfluence, maxBlurDiameterFraction and numSamples; missing keys keep their
     defaults. A wrong name, type or unknown key throws ParseError.
    */
    explicit MotionBlurSettings(const Any& any);

    /** All five keys, in the order the reader takes them. */
    Any toAny() const;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    /** Fraction of the frame interval during which the shutter is open. */
    float exposureFraction() const { return m_exposureFraction; }
    void setExposureFraction(float fraction) { m_exposureFraction = fraction; }

    /** Kept and written back for scene files; the blur pass does not use it. */
    float cameraMotionInfluence() const { return m_cameraMotionInfluence; }
    void setCameraMotionInfluence(float influence) { m_cameraMotionInfluence = influence; }

    /** Largest blur diameter as a fraction of the screen along the field-of-view direction. */
    float maxBlurDiameterFraction() const { return m_maxBlurDiameterFraction; }
    void setMaxBlurDiameterFraction(float fraction) { m_maxBlurDiameterFraction = fraction; }

    /** Samples per pixel; the pass itself raises an even count to the next odd one. */
    int numSamples() const { return m_numSamples; }
    void setNumSamples(int count) { m_numSamples = count; }

    bool operator==(const MotionBlurSettings& other) const = default;

private:
    bool m_enabled = false;
    float m_exposureFraction = 0.75f;
    float m_cameraMotionInfluence = 0.5f;
    float m_maxBlurDiameterFraction = 0.1f;
    int m_numSamples = 15;
};

} // namespace Tarrow
