// Reading and writing the lens record, its circle of confusion and the ordered plane setters.
#include <GLTarrow/render/DepthOfFieldSettings.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Log.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

constexpr double exactPlaneSeparation = double(DepthOfFieldSettings::planeSeparation);
constexpr float floatInfinity = std::numeric_limits<float>::infinity();

// The value as a float holds it: x87 arithmetic would otherwise carry more precision along.
float storedAsFloat(float value) {
    volatile float stored = value;
    return stored;
}

// The plane at least the separation beyond z (farther from the camera) or before it. z minus the
// separation rounds to the nearest float, which may fall short of it; and past 32 km, where floats
// lie farther apart than the separation, it rounds back to z itself: step on to the next float.
float planeBeyond(float z) {
    const float beyond = storedAsFloat(z - DepthOfFieldSettings::planeSeparation);
    return double(z) - double(beyond) >= exactPlaneSeparation ? beyond : std::nextafter(beyond, -floatInfinity);
}

float planeBefore(float z) {
    const float before = storedAsFloat(z + DepthOfFieldSettings::planeSeparation);
    return double(before) - double(z) >= exactPlaneSeparation ? before : std::nextafter(before, floatInfinity);
}

struct ModelName {
    const char* name;
    DepthOfFieldModel::Value value;
};

// Reading and writing walk this table; the empty entry ends it.
constexpr ModelName modelNames[] = {{"NONE", DepthOfFieldModel::NONE},
                                    {"PHYSICAL", DepthOfFieldModel::PHYSICAL},
                                    {"ARTIST", DepthOfFieldModel::ARTIST},
                                    {nullptr, DepthOfFieldModel::NONE}};

} // namespace

const char* DepthOfFieldModel::toString() const {
    for (const ModelName* entry = modelNames; entry->name != nullptr; ++entry) {
        if (entry->value == m_value) {
            return entry->name;
        }
    }
    return nullptr;
}

DepthOfFieldModel DepthOfFieldModel::fromString(const String& name) {
    for (const ModelName* entry = modelNames; entry->name != nullptr; ++entry) {
        if (name == entry->name) {
            return entry->value;
        }
    }
    return NONE;
}

DepthOfFieldSettings::DepthOfFieldSettings(const Any& any) {
    AnyTableReader reader("DepthOfFieldSettings", any);
    reader.getIfPresent("enabled", m_enabled);
    String modelName;
    if (reader.getIfPresent("model", modelName)) {
        m_model = DepthOfFieldModel::fromString(modelName);
    }
    reader.getIfPresent("lensRadius", m_lensRadius);
    reader.getIfPresent("focusPlaneZ", m_focusPlaneZ);
    reader.getIfPresent("nearBlurRadiusFraction", m_nearBlurRadiusFraction);

    // Planes in order (with the defaults of those not given) are kept exactly as written: a file
    // holds six digits, so planes the setters placed the separation apart may read back a rounding
    // step closer, which the setters would push a step along. Planes out of order or on top of each
    // other go through the setters in reading order: a later plane wins over an earlier one, and
    // every plane given wins over a default, as when they are dragged in the editor one by one.
    struct PlaneKey {
        const char* key;
        void (DepthOfFieldSettings::*set)(float);
        float DepthOfFieldSettings::*field;
    };
    static constexpr PlaneKey planeKeys[] = {
        {"nearBlurryPlaneZ", &DepthOfFieldSettings::setNearBlurryPlaneZ, &DepthOfFieldSettings::m_nearBlurryPlaneZ},
        {"nearSharpPlaneZ", &DepthOfFieldSettings::setNearSharpPlaneZ, &DepthOfFieldSettings::m_nearSharpPlaneZ},
        {"farSharpPlaneZ", &DepthOfFieldSettings::setFarSharpPlaneZ, &DepthOfFieldSettings::m_farSharpPlaneZ},
        {"farBlurryPlaneZ", &DepthOfFieldSettings::setFarBlurryPlaneZ, &DepthOfFieldSettings::m_farBlurryPlaneZ},
    };
    float given[4];
    bool present[4];
    float planes[4];
    for (int i = 0; i < 4; ++i) {
        present[i] = reader.getIfPresent(planeKeys[i].key, given[i]);
        planes[i] = present[i] ? given[i] : this->*planeKeys[i].field;
    }
    if (planes[3] < planes[2] && planes[2] < planes[1] && planes[1] < planes[0]) {
        for (int i = 0; i < 4; ++i) {
            this->*planeKeys[i].field = planes[i];
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            if (present[i]) {
                (this->*planeKeys[i].set)(given[i]);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        const float kept = this->*planeKeys[i].field;
        if (present[i] && !(kept == given[i])) {
            logPrintf("DepthOfFieldSettings: %s %g in \"%s\" line %d is out of order with the other planes; using %g\n",
                      planeKeys[i].key, double(given[i]), any.source().filename.c_str(), any.source().line,
                      double(kept));
        }
    }

    reader.getIfPresent("farBlurRadiusFraction", m_farBlurRadiusFraction);
    reader.verifyDone();
}

Any DepthOfFieldSettings::toAny() const {
    Any any(Any::TABLE, "DepthOfFieldSettings");
    any["enabled"] = m_enabled;
    const char* modelName = m_model.toString();
    any["model"] = (modelName != nullptr) ? modelName : "NONE";
    any["focusPlaneZ"] = m_focusPlaneZ;
    any["lensRadius"] = m_lensRadius;
    any["nearBlurRadiusFraction"] = m_nearBlurRadiusFraction;
    any["nearBlurryPlaneZ"] = m_nearBlurryPlaneZ;
    any["nearSharpPlaneZ"] = m_nearSharpPlaneZ;
    any["farSharpPlaneZ"] = m_farSharpPlaneZ;
    any["farBlurryPlaneZ"] = m_farBlurryPlaneZ;
    any["farBlurRadiusFraction"] = m_farBlurRadiusFraction;
    return any;
}

float DepthOfFieldSettings::circleOfConfusionRadiusPixels(float z, float imagePlanePixelsPerMeter,
                                                          float screenSize) const {
    switch (DepthOfFieldModel::Value(m_model)) {
    case DepthOfFieldModel::NONE:
        return 0.0f;
    case DepthOfFieldModel::PHYSICAL:
        return -((z - m_focusPlaneZ) * m_lensRadius / m_focusPlaneZ / z) * imagePlanePixelsPerMeter;
    case DepthOfFieldModel::ARTIST:
        if (z >= m_nearSharpPlaneZ) {
            return (std::min(z, m_nearBlurryPlaneZ) - m_nearSharpPlaneZ) / (m_nearSharpPlaneZ - m_nearBlurryPlaneZ) *
                   m_nearBlurRadiusFraction * screenSize;
        }
        if (z < m_farSharpPlaneZ) {
            return (m_farSharpPlaneZ - std::max(z, m_farBlurryPlaneZ)) / (m_farBlurryPlaneZ - m_farSharpPlaneZ) *
                   m_farBlurRadiusFraction * screenSize;
        }
        return 0.0f;
    }
    return 0.0f;
}

void DepthOfFieldSettings::setNearBlurryPlaneZ(float z) {
    m_nearBlurryPlaneZ = z;
    m_nearSharpPlaneZ = std::min(m_nearSharpPlaneZ, planeBeyond(m_nearBlurryPlaneZ));
    m_farSharpPlaneZ = std::min(m_farSharpPlaneZ, planeBeyond(m_nearSharpPlaneZ));
    m_farBlurryPlaneZ = std::min(m_farBlurryPlaneZ, planeBeyond(m_farSharpPlaneZ));
}

void DepthOfFieldSettings::setNearSharpPlaneZ(float z) {
    m_nearSharpPlaneZ = z;
    m_nearBlurryPlaneZ = std::max(m_nearBlurryPlaneZ, planeBefore(m_nearSharpPlaneZ));
    m_farSharpPlaneZ = std::min(m_farSharpPlaneZ, planeBeyond(m_nearSharpPlaneZ));
    m_farBlurryPlaneZ = std::min(m_farBlurryPlaneZ, planeBeyond(m_farSharpPlaneZ));
}

void DepthOfFieldSettings::setFarSharpPlaneZ(float z) {
    m_farSharpPlaneZ = z;
    m_farBlurryPlaneZ = std::min(m_farBlurryPlaneZ, planeBeyond(m_farSharpPlaneZ));
    m_nearSharpPlaneZ = std::max(m_nearSharpPlaneZ, planeBefore(m_farSharpPlaneZ));
    m_nearBlurryPlaneZ = std::max(m_nearBlurryPlaneZ, planeBefore(m_nearSharpPlaneZ));
}

void DepthOfFieldSettings::setFarBlurryPlaneZ(float z) {
    m_farBlurryPlaneZ = z;
    m_farSharpPlaneZ = std::max(m_farSharpPlaneZ, planeBefore(m_farBlurryPlaneZ));
    m_nearSharpPlaneZ = std::max(m_nearSharpPlaneZ, planeBefore(m_farSharpPlaneZ));
    m_nearBlurryPlaneZ = std::max(m_nearBlurryPlaneZ, planeBefore(m_nearSharpPlaneZ));
}

} // namespace Tarrow
