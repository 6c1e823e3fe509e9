// Draw: the figures of scene entities, a camera's body and short frustum, a light's glyph (bulb,
// spot cone or distant sun) and the volume a light reaches (shadow frustum, effect sphere).
#include <GLTarrow/draw/Draw.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Frustum.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/scalarMath.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/** The attenuated power below which a light is taken to reach no further (30 of 255 levels). */
constexpr float boundsCutoff = 0.11764706f;
constexpr int circleSegments = 32;

/** The stored bulb power scaled so that its largest channel is 1. */
Color3 normalizedPower(const Light& light) {
    const Color3& power = light.storedBulbPower();
    return power / std::max(std::max(power.r, std::max(power.g, power.b)), 0.01f);
}

/** The bulb power scaled to a mean of 1; black for a light that gives no light. */
Color3 meanOnePower(const Light& light) {
    const Color3& power = light.storedBulbPower();
    const float sum = power.r + power.g + power.b;
    return sum > 0.0f ? power * (3.0f / sum) : Color3(0.0f, 0.0f, 0.0f);
}

Vector3 onCircle(float radius, float angle, float z) {
    return Vector3(radius * std::cos(angle), radius * std::sin(angle), z);
}

} // namespace

namespace {

/** A camera's body: a dark box behind its lens, in the camera's own frame. */
AABox cameraBody(const Camera& camera) {
    const float s = camera.visualizationScale();
    const float b = 0.2f * s;
    const float k = 0.06f * s;
    return AABox(Vector3(-b / 2, -b / 2, -k), Vector3(b / 2, b / 2, 2 * b - k));
}

/** A camera's lens: its view frustum cut off a little in front of the body. */
Camera cameraLens(const Camera& camera) {
    const float b = 0.2f * camera.visualizationScale();
    Camera lens(camera);
    lens.setNearPlaneZ(-1e-6f);
    lens.setFarPlaneZ(-2.0f * b * std::tan(lens.projection().fieldOfViewAngle() / 2.0f));
    return lens;
}

} // namespace

void Draw::camera(const std::shared_ptr<Camera>& camera, RenderDevice* rd) {
    const Color4 body(0.03f, 0.03f, 0.03f, 1.0f);
    const Color4 black(0.0f, 0.0f, 0.0f, 1.0f);

    rd->pushState();
    rd->setObjectToWorldMatrix(camera->frame());
    Draw::box(cameraBody(*camera), rd, body, black);
    rd->popState();

    Draw::frustum(cameraLens(*camera).frustum(rd->viewport()), rd, body, black);
}

AABox Draw::cameraBounds(const Camera& camera, const Rect2D& viewport) {
    AABox bounds = cameraBody(camera);
    Frustum lens;
    cameraLens(camera).projection().frustum(viewport, lens);
    for (int i = 0; i < lens.vertexPos.size(); ++i) {
        bounds.merge(lens.vertexPos[i].xyz() / lens.vertexPos[i].w);
    }
    return bounds;
}

void Draw::light(const std::shared_ptr<Light>& light, RenderDevice* rd, float directionalDistance) {
    const float halfSize = light->extent().length() / 2.0f;
    switch (light->type()) {
    case Light::SPOT:
        Draw::lightCone(light, rd);
        break;
    case Light::OMNI: {
        const Color3& power = light->storedBulbPower();
        Draw::sphere(Sphere(light->frame().translation, halfSize), rd, Color4(power.r, power.g, power.b, 1.0f),
                     Color4(0.0f, 0.0f, 0.0f, 0.0f));
        break;
    }
    default: {
        // A light at infinity (or an area light) is shown as a sun in its direction, far away.
        const Color3 color = normalizedPower(*light);
        Draw::sphere(Sphere(light->frame().rotation.column(2) * directionalDistance, halfSize * directionalDistance),
                     rd, Color4(color.r, color.g, color.b, 1.0f), Color4(0.0f, 0.0f, 0.0f, 0.0f));
        break;
    }
    }
}

void Draw::lightCone(const std::shared_ptr<Light>& light, RenderDevice* rd) {
    const float c = light->extent().length() / 2.0f;
    const Color3 bulb = meanOnePower(*light);
    const bool square = light->spotSquare();

    rd->pushState();
    rd->setTexture(0, nullptr);
    rd->setObjectToWorldMatrix(light->frame());
    rd->setBlendFunc(GL_ONE, GL_ZERO, GL_FUNC_ADD);

    // The glyph in the light's z = 0 plane: lit side in the bulb colour, the back of a round one dark.
    if (square) {
        const float h = c / std::sqrt(2.0f);
        const Vector3 corners[4] = {Vector3(-h, -h, 0), Vector3(-h, h, 0), Vector3(h, h, 0), Vector3(h, -h, 0)};
        rd->setColor(Color4(bulb.r, bulb.g, bulb.b, 1.0f));
        rd->beginPrimitive(PrimitiveType::QUADS);
        for (int i = 0; i < 4; ++i) {
            rd->sendVertex(corners[i]);
        }
        for (int i = 3; i >= 0; --i) {
            rd->sendVertex(corners[i]);
        }
        rd->endPrimitive();
    } else {
        const float step = piFloat / 16.0f;
        rd->beginPrimitive(PrimitiveType::TRIANGLES);
        rd->setColor(Color4(bulb.r, bulb.g, bulb.b, 1.0f));
        for (int i = 0; i < circleSegments; ++i) {
            rd->sendVertex(onCircle(c, float(i) * step, 0.0f));
            rd->sendVertex(Vector3(0.0f, 0.0f, 0.0f));
            rd->sendVertex(onCircle(c, float(i + 1) * step, 0.0f));
        }
        rd->setColor(Color4(0.15f, 0.15f, 0.15f, 1.0f));
        for (int i = 0; i < circleSegments; ++i) {
            rd->sendVertex(onCircle(c, float(i) * step, 0.0f));
            rd->sendVertex(onCircle(c, float(i + 1) * step, 0.0f));
            rd->sendVertex(Vector3(0.0f, 0.0f, 0.0f));
        }
        rd->endPrimitive();
    }

    // The cone: a short translucent funnel along -z that fades out, longer for stronger lights.
    rd->setDepthWrite(false);
    const float length = std::clamp(0.08f * light->effectSphere(boundsCutoff).radius, 0.1f, 1.5f);
    const float nearRadius = 0.2f * c;
    const float farRadius = std::max(std::tan(light->spotHalfAngle()) * length, nearRadius);
    rd->setCullFace(0);
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    rd->setShadeModel(GL_SMOOTH);
    const int segments = square ? 4 : circleSegments;
    const float delta = square ? piFloat / 2.0f : piFloat / 16.0f;
    const float start = square ? piFloat / 4.0f : 0.0f;
    const Color4 nearColor(bulb.r, bulb.g, bulb.b, 0.8f);
    const Color4 farColor(bulb.r, bulb.g, bulb.b, 0.0f);
    rd->beginPrimitive(PrimitiveType::QUADS);
    for (int i = 0; i < segments; ++i) {
        const float a = start + float(i) * delta;
        rd->setColor(nearColor);
        rd->sendVertex(onCircle(nearRadius, a, 0.0f));
        rd->sendVertex(onCircle(nearRadius, a + delta, 0.0f));
        rd->setColor(farColor);
        rd->sendVertex(onCircle(farRadius, a + delta, -length));
        rd->sendVertex(onCircle(farRadius, a, -length));
    }
    rd->endPrimitive();
    rd->popState();
}

void Draw::lightBounds(const std::shared_ptr<Light>& light, RenderDevice* rd) {
    if (light->type() != Light::SPOT && light->type() != Light::OMNI) {
        return;
    }
    const Color3 color = normalizedPower(*light);
    if (light->type() == Light::SPOT) {
        const std::shared_ptr<ShadowMap> shadowMap = light->shadowMap();
        if (shadowMap != nullptr && shadowMap->depthTexture() != nullptr) {
            Frustum frustum;
            shadowMap->projection().frustum(shadowMap->depthTexture()->bounds(), frustum);
            Draw::frustum(light->frame().toWorldSpace(frustum), rd, Color4(color.r, color.g, color.b, 0.5f),
                          Color4(0.0f, 0.0f, 0.0f, 1.0f));
        }
    }
    const Sphere sphere = light->effectSphere(boundsCutoff);
    if (std::isfinite(sphere.radius)) {
        Draw::sphere(sphere, rd, Color4(0.0f, 0.0f, 0.0f, 0.0f), Color4(color.r, color.g, color.b, 0.5f));
    }
}

} // namespace Tarrow
