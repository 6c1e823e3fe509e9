// Lights: the scene-file keys, writing back what changed, simulation of bounds and bulb power,
// the effect sphere, shader uniforms and the fixed-function binding.
#include <GLTarrow/scene/Light.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Vector2int16.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// The table ends with a null entry. The name at index i is read as Type(i), so the order must
// match the Type enumeration.
const char* const typeNameTable[] = {"DIRECTIONAL", "SPOT", "OMNI", "AREA", nullptr};

// A half angle of at least pi radians (180 degrees) means the light has no cone.
constexpr float noCone = 3.1415927f;
constexpr float lightDegreesToRadians = 3.1415927f * 0.0055555557f;
constexpr float lightRadiansToDegrees = 180.0f * 0.31830987f;
constexpr float infinity = std::numeric_limits<float>::infinity();

/** The seven per-light uniform names for every slot, formatted once. */
struct LightUniformNames {
    String position[Light::NUM_LIGHTS];
    String color[Light::NUM_LIGHTS];
    String rectangular[Light::NUM_LIGHTS];
    String direction[Light::NUM_LIGHTS];
    String upVector[Light::NUM_LIGHTS];
    String rightVector[Light::NUM_LIGHTS];
    String attenuation[Light::NUM_LIGHTS];

    // Each name ends in its slot number, starting with lightPosition0.
    LightUniformNames() {
        for (int i = 0; i < Light::NUM_LIGHTS; ++i) {
            position[i] = format("lightPosition%d", i);
            color[i] = format("lightColor%d", i);
            rectangular[i] = format("lightRectangular%d", i);
            direction[i] = format("lightDirection%d", i);
            upVector[i] = format("lightUpVector%d", i);
            rightVector[i] = format("lightRightVector%d", i);
            attenuation[i] = format("lightAttenuation%d", i);
        }
    }
};

/** Constant, linear and quadratic terms from `start`, replaced in order by the array's first elements. */
void readAttenuation(const Any& any, float result[3]) {
    // Fewer than three elements keep the remaining defaults, and any extra elements are ignored:
    // [2, 0.5] over {0.0001, 0, 1} gives {2, 0.5, 1}.
    Array<float> values;
    any.getArray(values);
    for (int i = 0; i < std::min(3, values.size()); ++i) {
        result[i] = values[i];
    }
}

} // namespace

const char* const* Light::typeNames() {
    return typeNameTable;
}

// The Entity keys are read first, then the light keys, and verifyDone runs after both.
std::shared_ptr<Light> Light::create(const String& name, Scene* scene, AnyTableReader& reader) {
    std::shared_ptr<Light> light(new Light());
    light->Entity::init(name, scene, reader);
    light->init(name, reader);
    reader.verifyDone();
    return light;
}

void Light::init(const String& name, AnyTableReader& reader) {
    reader.getIfPresent("extent", m_extent);
    reader.getIfPresent("bulbPower", m_bulbPower);
    Any track;
    // A power track is read from its own table, and verifyDone is called on that table as well.
    if (reader.getIfPresent("bulbPowerTrack", track)) {
        AnyTableReader trackReader(track);
        m_bulbPowerTrack.readFields(trackReader, track);
        trackReader.verifyDone();
    }
    // biradiance is read after bulbPower, so it overwrites bulbPower when both are present.
    reader.getIfPresent("biradiance", m_bulbPower);

    String typeName;
    // An unknown type name falls back to DIRECTIONAL, and without the key the type keeps its
    // default. The type has to be settled here because it picks the attenuation defaults below.
    if (reader.getIfPresent("type", typeName)) {
        m_type = DIRECTIONAL;
        for (int i = 0; typeNameTable[i] != nullptr; ++i) {
            if (typeName == typeNameTable[i]) {
                m_type = Type(i);
                break;
            }
        }
    }

    Vector2int16 shadowMapSize(2048, 2048);
    // Giving a size turns shadows on, unless the castsShadows key read next turns them off.
    if (reader.getIfPresent("shadowMapSize", shadowMapSize)) {
        m_castsShadows = true;
    }
    reader.getIfPresent("castsShadows", m_castsShadows);
    float bias = 0.0f;
    const bool hasBias = reader.getIfPresent("shadowMapBias", bias);
    // No shadow map is made for a size with a side of 0 or less, and a bias is applied only to a
    // map that exists.
    if (m_castsShadows && std::min(shadowMapSize.x, shadowMapSize.y) > 0) {
        m_shadowMap = ShadowMap::create(name + " Shadow Map", shadowMapSize, Texture::Settings::shadow());
        if (hasBias) {
            m_shadowMap->setBias(bias);
        }
    }

    reader.getIfPresent("producesIndirectIllumination", m_producesIndirectIllumination);
    reader.getIfPresent("producesDirectIllumination", m_producesDirectIllumination);
    reader.getIfPresent("enabled", m_enabled);

    float spotHalfAngleDegrees = 180.0f;
    reader.getIfPresent("spotHalfAngleDegrees", spotHalfAngleDegrees);
    // Stored in radians; the default of 180 degrees means no cone.
    m_spotHalfAngle = spotHalfAngleDegrees * lightDegreesToRadians;
    reader.getIfPresent("spotSquare", m_spotSquare);

    Any limit;
    if (reader.getIfPresent("nearPlaneZLimit", limit)) {
        m_nearPlaneZLimit = float(limit);
        limit.verify(m_nearPlaneZLimit < 0.0f, "nearPlaneZLimit must be negative");
    }
    // The far limit must lie further along -z than the near limit, whether the near limit was read
    // or left at its default.
    if (reader.getIfPresent("farPlaneZLimit", limit)) {
        m_farPlaneZLimit = float(limit);
        limit.verify(m_farPlaneZLimit < m_nearPlaneZLimit, "farPlaneZLimit must be less than nearPlaneZLimit");
    }

    // A directional light's power does not fall off: only its constant term counts.
    float attenuation[3] = {0.0001f, 0.0f, 1.0f};
    if (m_type == DIRECTIONAL) {
        attenuation[0] = 1.0f;
        attenuation[2] = 0.0f;
    }
    Any attenuationAny;
    if (reader.getIfPresent("attenuation", attenuationAny)) {
        readAttenuation(attenuationAny, attenuation);
    }
    std::copy(attenuation, attenuation + 3, m_attenuation);
}

// A directional light gives a direction with w = 0 (the frame's +z axis); any other light gives a
// point with w = 1.
Vector4 Light::position() const {
    if (m_type == DIRECTIONAL) {
        return Vector4(m_frame.rotation.column(2), 0.0f);
    }
    return Vector4(m_frame.translation, 1.0f);
}

// For a directional light, each positive channel reports infinity and every other channel reports
// 0.
Color3 Light::bulbPower() const {
    if (m_type != DIRECTIONAL) {
        return m_bulbPower;
    }
    const auto lit = [](float channel) { return channel > 0.0f ? infinity : 0.0f; };
    return Color3(lit(m_bulbPower.r), lit(m_bulbPower.g), lit(m_bulbPower.b));
}

Sphere Light::effectSphere(float cutoff) const {
    if (m_type == DIRECTIONAL) {
        return Sphere(Vector3(), infinity);
    }
    // The floor keeps power / c finite for a cutoff of 0 or less.
    const float c = std::max(cutoff, 0.00001f);
    const float power = std::max(m_bulbPower.r, std::max(m_bulbPower.g, m_bulbPower.b));
    const float a0 = m_attenuation[0];
    const float a1 = m_attenuation[1];
    const float a2 = m_attenuation[2];

    float radius = infinity;
    if (a2 != 0.0f) {
        const float discriminant = a1 * a1 - 4.0f * a2 * (a0 - power / c);
        if (discriminant >= 0.0f) {
            const float root = std::sqrt(discriminant);
            const float r1 = (root - a1) / (2.0f * a2);
            const float r2 = (-a1 - root) / (2.0f * a2);
            if (r1 >= 0.0f) {
                radius = r2 > 0.0f ? std::min(r1, r2) : r1;
            } else if (r2 > 0.0f) {
                radius = r2;
            }
        }
    }
    return Sphere(m_frame.translation, radius);
}

// An index outside the slots is asserted on and then ignored, so nothing is read past the name
// arrays.
void Light::setShaderArgs(int index, Args& args) const {
    alwaysAssert(index < NUM_LIGHTS, "Exceeded preallocated number of lights.");
    if (index < 0 || index >= NUM_LIGHTS) {
        return;
    }
    // The names are formatted on the first call only.
    static const LightUniformNames names;
    args.setUniform(names.position[index], position());
    args.setUniform(names.color[index], m_bulbPower);
    args.setUniform(names.rectangular[index], m_spotSquare);
    args.setUniform(names.direction[index], -m_frame.rotation.column(2));
    args.setUniform(names.upVector[index], m_frame.rotation.column(1));
    args.setUniform(names.rightVector[index], m_frame.rotation.column(0));
    // The fourth attenuation component carries the cosine of the half angle, or -1 for no cone; a
    // half angle of 30 degrees gives about 0.866.
    const float cone = m_spotHalfAngle >= noCone ? -1.0f : std::cos(m_spotHalfAngle);
    args.setUniform(names.attenuation[index], Vector4(m_attenuation[0], m_attenuation[1], m_attenuation[2], cone));
}

// Turns on fixed-function lighting with colour material. It loads the world-to-eye matrix so that
// OpenGL moves each world-space position and direction into eye space as it is set, then binds the
// enabled lights in order to consecutive units. The caller's modelview matrix is restored at the
// end.
void Light::bindFixedFunction(RenderDevice* rd, const Array<std::shared_ptr<Light>>& lights, const Color3& ambient) {
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const float ambientColor[4] = {ambient.r, ambient.g, ambient.b, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColor);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);

    // Positions and directions are given in world space; the camera's inverse takes them to eye space.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const Matrix4 worldToCamera = rd->cameraToWorldMatrix().inverse().toMatrix4();
    float columnMajor[16];
    // The matrix is indexed [row][column], but OpenGL takes column-major order, so element (r, c)
    // goes to c * 4 + r.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            columnMajor[c * 4 + r] = worldToCamera[r][c];
        }
    }
    glLoadMatrixf(columnMajor);

    // Every unit is switched off first so that lights from an earlier bind do not stay on. The
    // value 8 stands if the query leaves it unset.
    GLint units = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &units);
    for (int i = 0; i < units; ++i) {
        glDisable(GLenum(GL_LIGHT0 + i));
    }

    int bound = 0;
    for (const std::shared_ptr<Light>& light : lights) {
        // A disabled light uses no unit, so the next enabled light takes its place.
        if (!light->m_enabled) {
            continue;
        }
        if (bound >= units) {
            // The message is logged once per process, however many calls run out of units.
            static bool logged = false;
            if (!logged) {
                logged = true;
                logPrintf("Light::bindFixedFunction(): OpenGL has %d light units; the enabled lights beyond "
                          "them are not bound.\n", int(units));
            }
            break;
        }
        const GLenum unit = GLenum(GL_LIGHT0 + bound);
        ++bound;
        glEnable(unit);
        const Vector4 lightPosition = light->position();
        glLightfv(unit, GL_POSITION, &lightPosition.x);
        const Vector3 direction = -light->m_frame.rotation.column(2);
        glLightfv(unit, GL_SPOT_DIRECTION, &direction.x);
        // OpenGL takes a cutoff in [0, 90] or exactly 180, and rejects anything else, keeping the unit's
        // old cone: a half angle read as 180 degrees converts back to a hair above 180.
        const float cutoff = light->m_spotHalfAngle * lightRadiansToDegrees;
        // A half angle of 45 degrees passes as 45, and 120 degrees becomes 180, a light with no
        // cone.
        glLightf(unit, GL_SPOT_CUTOFF, cutoff > 90.0f ? 180.0f : cutoff);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The lights add no ambient of their own, since the scene ambient comes from the light
        // model. Diffuse and specular both take the bulb power.
        glLightfv(unit, GL_AMBIENT, black);
        const float color[4] = {light->m_bulbPower.r, light->m_bulbPower.g, light->m_bulbPower.b, 1.0f};
        glLightfv(unit, GL_DIFFUSE, color);
        glLightfv(unit, GL_SPECULAR, color);
        glLightf(unit, GL_CONSTANT_ATTENUATION, light->m_attenuation[0]);
        glLightf(unit, GL_LINEAR_ATTENUATION, light->m_attenuation[1]);
        glLightf(unit, GL_QUADRATIC_ATTENUATION, light->m_attenuation[2]);
    }
    glPopMatrix();
}

// Returns true only for a light that casts shadows, has a shadow map with a depth texture, and
// fits in one map as ShadowMap::canCover decides. A shadowing light that fails these checks logs
// the reason once per light.
bool Light::shadowMapUsable() const {
    if (!m_castsShadows) {
        return false;
    }
    if (m_shadowMap != nullptr && m_shadowMap->depthTexture() != nullptr && ShadowMap::canCover(*this)) {
        return true;
    }
    if (!m_loggedUnshadowed) {
        m_loggedUnshadowed = true;
        logPrintf("Light \"%s\" casts shadows but %s; it is lit without shadows.\n", m_name.c_str(),
                  m_shadowMap == nullptr || m_shadowMap->depthTexture() == nullptr
                      ? "has no shadow map"
                      : "its cone is too wide for one shadow map");
    }
    return false;
}

void Light::unbindFixedFunction() {
    // Only lighting is switched off; the units and colour-material state set by bindFixedFunction
    // stay as they are.
    glDisable(GL_LIGHTING);
}

// After the usual update, a directional light's translation is pushed to infinity along the sign
// of each component of its +z axis. An axis of (0, 0.6, -0.8) gives (0, inf, -inf), and a zero
// component stays 0.
void Light::setFrame(const CoordinateFrame& frame) {
    Entity::setFrame(frame);
    if (m_type != DIRECTIONAL) {
        return;
    }
    const Vector3 z = m_frame.rotation.column(2);
    const auto atInfinity = [](float axis) { return axis > 0.0f ? infinity : (axis == 0.0f ? 0.0f : -infinity); };
    m_frame.translation = Vector3(atInfinity(z.x), atInfinity(z.y), atInfinity(z.z));
}

void Light::onSimulation(double absoluteTime, double deltaTime) {
    Entity::onSimulation(absoluteTime, deltaTime);

    // Area lights have no bounds of their own kind: they are bounded like spot and omni lights.
    const float r = 0.5f * std::sqrt(m_extent.x * m_extent.x + m_extent.y * m_extent.y);
    // The radius is half the diagonal of the extent, so an extent of 2 by 2 gives about 1.41. A
    // directional light is bounded by a sphere 1000 units along its axis, with the radius scaled
    // by the same 1000.
    if (m_type == DIRECTIONAL) {
        m_lastSphereBounds = Sphere(m_frame.rotation.column(2) * 1000.0f, 1000.0f * r);
    } else {
        m_lastSphereBounds = Sphere(m_frame.translation, r);
    }
    // The box bounds and the one-element box array are both derived from the sphere, so all three
    // agree.
    m_lastSphereBounds.bounds(m_lastAABoxBounds);
    m_lastBoxBounds = Box(m_lastAABoxBounds);
    m_lastBoxBoundArray.resize(1);
    m_lastBoxBoundArray[0] = m_lastBoxBounds;

    if (m_bulbPowerTrack.size() > 0) {
        const Color3 v = m_bulbPowerTrack.evaluate(float(absoluteTime));
        // Negative and NaN channels become 0, and the change time is stamped only when the power
        // actually differs.
        const auto clean = [](float channel) { return channel > 0.0f ? channel : 0.0f; };
        const Color3 power(clean(v.r), clean(v.g), clean(v.b));
        if (power != m_bulbPower) {
            m_lastChangeTime = System::time();
        }
        m_bulbPower = power;
    }
}

// Starting from Entity's table, only values that differ from what the source table would give on
// reload are written, so untouched keys keep their file form.
Any Light::toAny() const {
    Any any = Entity::toAny();
    if (any.isNil()) {
        any = Any(Any::TABLE);
    }
    any.setName("Light");
    const Any& source = m_sourceAny;
    const bool hasSource = source.type() == Any::TABLE;
    const auto stored = [&](const char* key) -> const Any* {
        return hasSource && source.containsKey(key) ? &source.table().get(key) : nullptr;
    };

    // The stored power counts as black when the source has neither key.
    Color3 storedPower(0.0f, 0.0f, 0.0f);
    if (const Any* p = stored("bulbPower")) {
        storedPower = Color3(*p);
    } else if (const Any* b = stored("biradiance")) {
        storedPower = Color3(*b);
    }
    if (storedPower != m_bulbPower) {
        any["bulbPower"] = m_bulbPower.toAny();
        // The reader lets "biradiance" win over "bulbPower": left as it was, it would undo the change on reload.
        if (stored("biradiance") != nullptr) {
            any["biradiance"] = m_bulbPower.toAny();
        }
    }

    // A source without attenuation is compared against {0.0001, 0, 1}, and any difference writes
    // all three coefficients.
    float storedAttenuation[3] = {0.0001f, 0.0f, 1.0f};
    if (const Any* a = stored("attenuation")) {
        readAttenuation(*a, storedAttenuation);
    }
    if (storedAttenuation[0] != m_attenuation[0] || storedAttenuation[1] != m_attenuation[1] ||
        storedAttenuation[2] != m_attenuation[2]) {
        Any attenuation(Any::ARRAY);
        for (float coefficient : m_attenuation) {
            attenuation.append(coefficient);
        }
        any["attenuation"] = attenuation;
    }

    // Compared in degrees with a tolerance: the angle went through a unit conversion, whose last bit
    // depends on the precision the compiler keeps intermediate results in.
    const Any* angle = stored("spotHalfAngleDegrees");
    const float storedDegrees = angle != nullptr ? float(*angle) : 180.0f;
    if (std::fabs(storedDegrees - m_spotHalfAngle * lightRadiansToDegrees) > 1e-4f * std::max(1.0f, std::fabs(storedDegrees))) {
        any["spotHalfAngleDegrees"] = m_spotHalfAngle * lightRadiansToDegrees;
    }

    // Each flag is written when it differs from its stored value, or from true when the source
    // lacks the key.
    const struct {
        const char* key;
        bool value;
        bool defaultValue;
    } flags[] = {{"castsShadows", m_castsShadows, true},
                 {"enabled", m_enabled, true},
                 {"producesIndirectIllumination", m_producesIndirectIllumination, true},
                 {"producesDirectIllumination", m_producesDirectIllumination, true}};
    for (const auto& flag : flags) {
        const Any* s = stored(flag.key);
        if ((s != nullptr ? bool(*s) : flag.defaultValue) != flag.value) {
            any[flag.key] = flag.value;
        }
    }
    return any;
}

} // namespace Tarrow
