// Reading and writing the motion-blur settings record.
#include <GLTarrow/render/MotionBlurSettings.h>

#include <Tarrow/core/AnyTableReader.h>

namespace Tarrow {

// Each key is read only if present, so a missing key leaves its member with the value it already
// held.
MotionBlurSettings::MotionBlurSettings(const Any& any) {
    AnyTableReader reader("MotionBlurSettings", any);
    reader.getIfPresent("enabled", m_enabled);
    reader.getIfPresent("exposureFraction", m_exposureFraction);
    reader.getIfPresent("cameraMotionInfluence", m_cameraMotionInfluence);
    reader.getIfPresent("maxBlurDiameterFraction", m_maxBlurDiameterFraction);
    reader.getIfPresent("numSamples", m_numSamples);
    // The check runs after all five reads, so every key read above counts as handled.
    reader.verifyDone();
}

// Writes all five fields under the same keys the constructor reads, so the result reads back into
// equal settings.
Any MotionBlurSettings::toAny() const {
    Any any(Any::TABLE, "MotionBlurSettings");
    any["enabled"] = m_enabled;
    any["exposureFraction"] = m_exposureFraction;
    any["cameraMotionInfluence"] = m_cameraMotionInfluence;
    any["maxBlurDiameterFraction"] = m_maxBlurDiameterFraction;
    any["numSamples"] = m_numSamples;
    return any;
}

} // namespace Tarrow
