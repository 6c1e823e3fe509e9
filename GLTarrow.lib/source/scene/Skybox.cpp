// Skyboxes: the two scene-file forms, the keyframe choice over scene time, and posing the sky surface.
#include <GLTarrow/scene/Skybox.h>

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/SkyboxSurface.h>
#include <GLTarrow/scene/Scene.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/debugAssert.h>

#include <cmath>

namespace Tarrow {

namespace {

// One message serves both the scene-file check in create() and the assertion in setKeyframes(), so
// a bad mode reads the same from either path.
constexpr const char* MODE_MESSAGE = "Only CYCLIC and CLAMP extrapolation modes supported";

// blendAt() treats every mode that is not CLAMP as cyclic, so accepting any further mode here
// would make it cycle silently.
bool supported(SplineExtrapolationMode mode) {
    return (mode == SplineExtrapolationMode::CLAMP) || (mode == SplineExtrapolationMode::CYCLIC);
}

// An empty container is accepted alongside an array, so an empty list reads as zero entries rather
// than failing.
void verifyArray(const Any& value) {
    value.verify(value.type() == Any::ARRAY || value.type() == Any::EMPTY_CONTAINER, "Expected an array");
}

/** The sky is looked up by direction: a flat image would be bound where a cube map is read. */
void verifyCubeMap(const std::shared_ptr<Texture>& texture, const Any& source) {
    // A null texture passes; setKeyframes() later replaces it with the white cube map.
    source.verify(texture == nullptr || texture->dimension() == Texture::DIM_CUBE_MAP,
                  "A skybox texture must be a cube map (six faces named through \"*\")");
}

} // namespace

// Reads one of two forms: a single keyframe from "texture" and/or "constant", or parallel
// "keyframeArray" and "timeArray" lists. Entity::init takes the entity's common keys first, and
// verifyDone() runs last, after every Skybox key has been taken.
std::shared_ptr<Skybox> Skybox::create(const String& name, Scene* scene, AnyTableReader& reader) {
    std::shared_ptr<Skybox> skybox(new Skybox());
    skybox->Entity::init(name, scene, reader);

    Array<ScaledTexture> keyframes;
    Array<double> times;
    double finalInterval = 1.0;
    SplineExtrapolationMode mode = SplineExtrapolationMode::CLAMP;
    const Any& table = reader.any();

    // Either key picks the single-keyframe form, and then none of the keyframe-list keys are read;
    // the one keyframe sits at time 0.
    if (table.containsKey("texture") || table.containsKey("constant")) {
        std::shared_ptr<Texture> texture = Texture::whiteCube();
        Any textureValue;
        if (reader.getIfPresent("texture", textureValue)) {
            texture = Texture::create(Texture::Specification(textureValue));
            verifyCubeMap(texture, textureValue);
        }
        float constant = 1.0f;
        reader.getIfPresent("constant", constant);
        keyframes.append(ScaledTexture(texture, constant));
        times.append(0.0);
    } else {
        Any keyframeValues;
        if (reader.getIfPresent("keyframeArray", keyframeValues)) {
            verifyArray(keyframeValues);
            for (int i = 0; i < keyframeValues.size(); ++i) {
                // A keyframe without a texture is the white cube map times its constant.
                keyframes.append(ScaledTexture(keyframeValues[i], Texture::whiteCube()));
                verifyCubeMap(keyframes.last().texture, keyframeValues[i]);
            }
        }
        Any timeValues;
        if (reader.getIfPresent("timeArray", timeValues)) {
            verifyArray(timeValues);
            for (int i = 0; i < timeValues.size(); ++i) {
                times.append(timeValues[i].number());
            }
        }
        reader.getIfPresent("finalInterval", finalInterval);
        Any modeValue;
        if (reader.getIfPresent("extrapolationMode", modeValue)) {
            mode = SplineExtrapolationMode(modeValue);
        }
        // Checked only after both lists are read, and reported at the table. For example, two
        // keyframes with three times fails here.
        table.verify(keyframes.size() == times.size(), "Must have same number of time and keyframe elements");
        (modeValue.isNil() ? table : modeValue).verify(supported(mode), MODE_MESSAGE);
    }

    // Both file checks hold by now, so setKeyframes()' assertions do not fire on file input. An
    // empty keyframeArray with an empty timeArray passes the count check and becomes one white
    // keyframe.
    skybox->setKeyframes(keyframes, times, finalInterval, mode);
    reader.verifyDone();
    return skybox;
}

// Built in code, with no reader: an identity frame, and canChange and shouldBeSaved passed
// straight through. Scene::loadFile passes false for both to its generated sky.
std::shared_ptr<Skybox> Skybox::create(const String& name, Scene* scene, const Array<ScaledTexture>& keyframes,
                                       const Array<double>& times, double finalInterval,
                                       SplineExtrapolationMode extrapolationMode, bool canChange,
                                       bool shouldBeSaved) {
    std::shared_ptr<Skybox> skybox(new Skybox());
    skybox->Entity::init(name, scene, CoordinateFrame(), nullptr, canChange, shouldBeSaved);
    skybox->setKeyframes(keyframes, times, finalInterval, extrapolationMode);
    return skybox;
}

void Skybox::setKeyframes(const Array<ScaledTexture>& keyframes, const Array<double>& times, double finalInterval,
                          SplineExtrapolationMode e) {
    // These are assertions, not ParseErrors: callers that start from a file have already verified
    // both rules against the source.
    alwaysAssert((e == SplineExtrapolationMode::CLAMP) || (e == SplineExtrapolationMode::CYCLIC), MODE_MESSAGE);
    alwaysAssert(keyframes.size() == times.size(), "Skybox::setKeyframes(): one time per keyframe");
    m_extrapolationMode = e;
    m_finalInterval = finalInterval;
    m_keyframeArray = keyframes;
    m_timeArray = times;
    if (m_keyframeArray.size() == 0) {
        // Every reader of the keyframes (the pose, the lighting environment that takes the sky's
        // first keyframe) needs one: an empty sky is plain white.
        m_keyframeArray.append(ScaledTexture(Texture::whiteCube(), 1.0f));
        m_timeArray.append(0.0);
    }
    // Keyframes with no texture get the white cube map, so onPose never hands a null texture to
    // the surface.
    for (ScaledTexture& keyframe : m_keyframeArray) {
        if (keyframe.texture == nullptr) {
            keyframe.texture = Texture::whiteCube();
        }
    }
}

// Finds the two keyframes around t and the fraction between them. Indexing T[0] is sound because
// setKeyframes() always leaves at least one keyframe. Before the first time under CLAMP, or with a
// single keyframe, the Blend comes back as default-constructed.
Skybox::Blend Skybox::blendAt(double t) const {
    const Array<double>& T = m_timeArray;
    const int n = T.size();
    Blend blend;
    const bool clamp = m_extrapolationMode == SplineExtrapolationMode::CLAMP;
    if ((clamp && t < T[0]) || n == 1) {
        return blend;
    }
    // Past the last time under CLAMP, the last keyframe is shown alone.
    if (clamp && t >= T[n - 1]) {
        blend.first = blend.second = n - 1;
        return blend;
    }

    // A cycle runs through the last time and then finalInterval more. For example, times {0,10}
    // with finalInterval 5 give a period of 15, and t=37 becomes 7.
    const double period = m_finalInterval + T[n - 1];
    if (!clamp && t >= period) {
        t -= std::floor(t / period) * period;
    }
    // Finds the first time greater than t. For t=7 and times {0,10}: k=1, the keyframes are 0 and
    // 1, and alpha is 0.7.
    int k = 1;
    while (k < n && !(t < T[k])) {
        ++k;
    }
    blend.first = k - 1;
    // When k reaches n, the segment wraps to keyframe 0. For t=12: first is 1, second is 0, end is
    // 10+5=15, and alpha is 0.4.
    blend.second = k % n;
    const double start = T[blend.first];
    const double end = (blend.second > blend.first) ? T[blend.second] : T[blend.first] + m_finalInterval;
    const float alpha = float((t - start) / (end - start));
    // Equal keyframe times, or a cycle of no length, make a segment of no length: show its start.
    blend.alpha = std::isfinite(alpha) ? alpha : 0.0f;
    return blend;
}

// When Entity::toAny() gives nil, an empty table is named instead, so a skybox always yields a
// "Skybox" table.
Any Skybox::toAny() const {
    Any any = Entity::toAny();
    if (any.isNil()) {
        any = Any(Any::TABLE);
    }
    any.setName("Skybox");
    return any;
}

// Without a scene, the sky is blended at time 0. Each call appends exactly one surface.
void Skybox::onPose(Array<std::shared_ptr<Surface>>& surfaceArray) {
    const Blend blend = blendAt(m_scene != nullptr ? m_scene->time() : 0.0);
    surfaceArray.append(
        SkyboxSurface::create(m_keyframeArray[blend.first], m_keyframeArray[blend.second], blend.alpha, 1.0f));
}

} // namespace Tarrow
