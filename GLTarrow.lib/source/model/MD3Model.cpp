// MD3 models at run time: frame numbers and blends of legs and torso, the parts placed down their
// tags, interpolated surfaces, and ray tests against every triangle.
#include <GLTarrow/model/MD3Model.h>

#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector4.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/** A change of animation blends in over 1/8 s. */
constexpr double BLEND_SECONDS = 0.125;

/** A frame number as an int that cannot overflow (NaN is 0); callers clamp it to their key frames. */
int toFrame(double frame) {
    if (std::isnan(frame)) {
        return 0;
    }
    return int(std::clamp(frame, -1.0e9, 1.0e9));
}

Vector3 lerp(const Vector3& a, const Vector3& b, float alpha) { return a + (b - a) * alpha; }

} // namespace

// Maps seconds since the animation began to a fractional frame number. Example: firstFrame 10,
// numFrames 5, loopingFrames 5, 10 fps. At t = 0.2 s this gives 0.2/0.5 × 4 = 1.6, so frame 11.6.
// At t = 0.7 s the loop has restarted, and fmod gives 0.2 again, so 11.6. With loopingFrames 0 the
// frame holds at 14, the last one.
float MD3Model::frameNumber(int code, double t) const {
    // Unknown codes, such as the -1 that animationFromName returns, give frame 0.
    if (code < 0 || code >= NUM_ANIMATIONS) {
        return 0.0f;
    }
    const AnimationEntry& row = m_animations[code];
    const float n = row.numFrames;
    // A configuration that ended early leaves rows of zeros: they, and times before the start, show
    // the first frame instead of dividing by zero.
    if (!(row.framesPerSecond > 0.0f) || !(n > 0.0f) || !(t >= 0.0)) {
        return row.firstFrame;
    }
    // After one full pass only the last looping frames repeat, and a looping count above numFrames
    // is cut to the whole animation. With numFrames 5 and loopingFrames 2, later times cycle k
    // between 3 and 4.
    const float looping = std::min(row.loopingFrames, n);
    const float s = 1.0f / row.framesPerSecond;
    float k;
    if (t >= double(n * s)) {
        if (looping > 0.0f) {
            float r = std::fmod(float(t - double(looping * s)), looping * s);
            // fmod of a huge time can lose all precision, so a non-finite or negative remainder
            // restarts the loop.
            if (!std::isfinite(r) || r < 0.0f) {
                r = 0.0f;
            }
            k = (r / (looping * s)) * (looping - 1.0f) + (n - looping);
        } else {
            k = n - 1.0f;
        }
    } else {
        k = float(t / double(n * s)) * (n - 1.0f);
    }
    return k + row.firstFrame;
}

// Turns a pose into the two key frames to blend and the weight of the second. Only parts 0 and 1,
// the legs and torso, are animated; any other part stays at frame 0. For example, frame number
// 11.6 gives kf0 11, kf1 12 and alpha 0.6.
void MD3Model::computeFrameNumbers(const Pose& pose, int part, int& kf0, int& kf1, float& alpha) const {
    if (part < 0 || part > 1) {
        kf0 = kf1 = 0;
        alpha = 0.0f;
        return;
    }
    const double time = pose.time[part];
    const int code = pose.animation[part];
    if (time >= 0.0) {
        const double b = frameNumber(code, time);
        kf0 = toFrame(std::floor(b));
        kf1 = toFrame(std::ceil(b));
        alpha = float(b - std::floor(b));
        if (!std::isfinite(alpha)) {
            alpha = 0.0f;
        }
    } else {
        // A negative time is the blend window that simulatePose opens. It blends from the frame
        // the old animation had reached to the new animation's first frame. Time -0.125 gives
        // alpha 0, -0.0625 gives 0.5, and at 0 the normal path takes over.
        kf0 = pose.previousFrame[part];
        kf1 = (code >= 0 && code < NUM_ANIMATIONS) ? toFrame(m_animations[code].firstFrame) : 0;
        alpha = float(std::clamp(time * 8.0 + 1.0, 0.0, 1.0));
        if (std::isnan(alpha)) {
            alpha = 0.0f;
        }
    }
}

// Every caller that indexes key frames goes through this clamp. A missing part, or one with no
// frames, gets a last index of 0 or -1, so both key frames become 0. posePart and intersectPart
// return before indexing an empty part.
void MD3Model::partFrames(const Pose& pose, int part, int& kf0, int& kf1, float& alpha) const {
    computeFrameNumbers(pose, part, kf0, kf1, alpha);
    // A configuration that does not match the part files must not index past their key frames.
    const int last = m_parts[part] != nullptr ? m_parts[part]->frames.size() - 1 : 0;
    kf0 = std::clamp(kf0, 0, std::max(last, 0));
    kf1 = std::clamp(kf1, 0, std::max(last, 0));
}

// Advances the legs and the torso separately. An unchanged animation only gains time. A changed
// one first records the frame the old animation reached at its old time, then starts the new one
// at -BLEND_SECONDS. previousFrame must be read before previousAnimation is overwritten, since it
// uses the old code. The step that starts a blend adds no deltaTime.
void MD3Model::simulatePose(Pose& pose, double deltaTime) const {
    if (std::isnan(deltaTime)) {
        deltaTime = 0.0;
    }
    for (int p = 0; p < 2; ++p) {
        if (pose.animation[p] == pose.previousAnimation[p]) {
            pose.time[p] += deltaTime;
        } else {
            pose.previousFrame[p] = toFrame(std::ceil(frameNumber(pose.previousAnimation[p], pose.time[p])));
            pose.previousAnimation[p] = pose.animation[p];
            pose.time[p] = -BLEND_SECONDS;
        }
    }
}

// A pose's own skin overrides the model's. Both may be null, and materialOf answers a null skin
// with the default material.
const std::shared_ptr<MD3Model::Skin>& MD3Model::skinOf(const Pose& pose) const {
    return pose.skin != nullptr ? pose.skin : m_defaultSkin;
}

// With no skin the result is the default material. A part beyond the skin's table, or a surface
// the skin maps to null, gives nullptr, and posePart draws nothing for it. A surface name the skin
// does not list gives the default material.
std::shared_ptr<UniversalMaterial> MD3Model::materialOf(const Skin* skin, int part, const String& surfaceName) const {
    if (skin == nullptr) {
        return defaultMaterial();
    }
    if (part >= skin->partSkin.size()) {
        return nullptr;
    }
    const std::shared_ptr<UniversalMaterial>* found = skin->partSkin[part].getPointer(surfaceName);
    return found != nullptr ? *found : defaultMaterial();
}

// Chains the parts: the legs sit at base, the torso at the legs' "tag_torso", and the head at the
// torso's "tag_head". Each tag is taken at its parent's blended key frames. The parent's pose
// rotation is already in frame, so turning the legs turns what they carry. Placement stops at the
// first missing part and returns how many parts were placed.
int MD3Model::placeParts(const Pose& pose, const CoordinateFrame& base, CoordinateFrame placed[3]) const {
    static const String tagNames[3] = {"", "tag_torso", "tag_head"};
    CoordinateFrame frame = base;
    for (int p = 0; p < 3; ++p) {
        if (m_parts[p] == nullptr) {
            return p;
        }
        if (p > 0) {
            // A parent without the tag holds the child at its own frame.
            int kf0, kf1;
            float alpha;
            partFrames(pose, p - 1, kf0, kf1, alpha);
            frame = frame * m_parts[p - 1]->tagFrame(kf0, kf1, alpha, tagNames[p]);
        }
        frame.rotation = frame.rotation * pose.rotation[p];
        placed[p] = frame;
    }
    return 3;
}

// Both placements use one pose, so they place the same parts. The previous placement gives each
// surface last frame's transform next to the current one.
void MD3Model::pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& frame,
                    const CoordinateFrame& previousFrame, const Pose& pose) {
    CoordinateFrame current[3], previous[3];
    const int count = placeParts(pose, frame, current);
    placeParts(pose, previousFrame, previous);
    for (int p = 0; p < count; ++p) {
        posePart(p, current[p], previous[p], pose, surfaceArray);
    }
}

// Builds one surface per drawable surface of the part. Each gets a new GPU geometry, refilled on
// every call with streamed vertices blended between the two key frames. The CPU geometry points at
// the part's index and texture-coordinate arrays and at the surface's own geometry storage. The
// index buffer is shared and built once by indexStream.
void MD3Model::posePart(int p, const CoordinateFrame& frame, const CoordinateFrame& previousFrame, const Pose& pose,
                        Array<std::shared_ptr<Surface>>& surfaceArray) {
    static const Array<Vector4> noTangents;
    const MD3Part& part = *m_parts[p];
    if (part.frames.size() == 0) {
        return;
    }
    int kf0, kf1;
    float alpha;
    partFrames(pose, p, kf0, kf1, alpha);
    const MD3Part::FrameData& g = part.frames[kf0];
    const MD3Part::FrameData& h = part.frames[kf1];
    // The blended frame origin shifts the current and the previous surface frame by the same
    // offset.
    const Vector3 origin = lerp(g.localOrigin, h.localOrigin, alpha);
    CoordinateFrame surfaceFrame = frame;
    surfaceFrame.translation += frame.rotation * origin;
    CoordinateFrame previousSurfaceFrame = previousFrame;
    previousSurfaceFrame.translation += previousFrame.rotation * origin;

    Sphere sphere(g.localOrigin, g.radius);
    sphere.merge(Sphere(h.localOrigin, h.radius));
    // The bounds cover both key frames, so they hold every blend between them. Min and max are
    // taken per axis, so bounds written in either order still form a box.
    AABox box(g.boundsMin.min(g.boundsMax), g.boundsMin.max(g.boundsMax));
    box.merge(AABox(h.boundsMin.min(h.boundsMax), h.boundsMin.max(h.boundsMax)));

    const Skin* skin = skinOf(pose).get();
    const std::shared_ptr<MD3Model> self = sharedThis<MD3Model>();
    for (const MD3Part::SurfaceData& s : part.surfaces) {
        const std::shared_ptr<UniversalMaterial> material = materialOf(skin, p, s.name);
        if (material == nullptr || s.indexArray.size() == 0) {
            continue;
        }
        const auto gpuGeom = UniversalSurface::GPUGeom::create(PrimitiveType::TRIANGLES);
        const auto surface = UniversalSurface::create(part.name + "::" + s.name, surfaceFrame, previousSurfaceFrame,
                                                      material, gpuGeom, UniversalSurface::CPUGeom(), self,
                                                      pose.expressiveLightScatteringProperties);
        MeshAlg::Geometry& geometry = surface->geometryStorage();
        UniversalSurface::CPUGeom& cpuGeom = surface->cpuGeom();
        cpuGeom.index = &s.indexArray;
        cpuGeom.geometry = &geometry;
        cpuGeom.packedTangent = &noTangents;
        cpuGeom.texCoord0 = &s.texCoordArray;
        const MeshAlg::Geometry& a = s.frames[kf0];
        const MeshAlg::Geometry& b = s.frames[kf1];
        // Both key frames have this vertex count, because MD3Part reads every frame with the
        // surface's single count.
        const int n = a.vertexArray.size();
        geometry.vertexArray.resize(size_t(n));
        geometry.normalArray.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            geometry.vertexArray[i] = lerp(a.vertexArray[i], b.vertexArray[i], alpha);
            geometry.normalArray[i] = lerp(a.normalArray[i], b.normalArray[i], alpha);
        }
        cpuGeom.copyVertexDataToGPU(gpuGeom->vertex, gpuGeom->normal, gpuGeom->packedTangent, gpuGeom->texCoord0,
                                    gpuGeom->texCoord1, VertexBuffer::USAGE_STREAM);
        gpuGeom->index = s.indexStream();
        gpuGeom->sphereBounds = sphere;
        gpuGeom->boxBounds = box;
        surfaceArray.append(surface);
    }
}

// Tests every placed part, and maxDistance shrinks with each hit, so a later part only reports a
// nearer hit. The call is placed before the "or" so that no part is skipped once found is true.
bool MD3Model::intersect(const Ray& ray, const CoordinateFrame& frame, const Pose& pose, float& maxDistance,
                         ModelHit& hit, const std::shared_ptr<Entity>& entity) {
    CoordinateFrame placed[3];
    const int count = placeParts(pose, frame, placed);
    bool found = false;
    for (int p = 0; p < count; ++p) {
        found = intersectPart(p, placed[p], pose, ray, maxDistance, hit, entity) || found;
    }
    return found;
}

// Tests the part's triangles in its object space, at the same blend that posePart draws. On a hit
// nearer than maxDistance it lowers maxDistance and fills hit with the surface name, triangle
// number and two of the barycentric weights.
bool MD3Model::intersectPart(int p, const CoordinateFrame& frame, const Pose& pose, const Ray& ray,
                             float& maxDistance, ModelHit& hit, const std::shared_ptr<Entity>& entity) {
    const MD3Part& part = *m_parts[p];
    if (part.frames.size() == 0) {
        return false;
    }
    int kf0, kf1;
    float alpha;
    partFrames(pose, p, kf0, kf1, alpha);
    const MD3Part::FrameData& g = part.frames[kf0];
    const MD3Part::FrameData& h = part.frames[kf1];
    CoordinateFrame placed = frame;
    placed.translation += frame.rotation * lerp(g.localOrigin, h.localOrigin, alpha);
    const Ray objectRay = placed.toObjectSpace(ray);
    // Both key frames' spheres, since the blend lies between them.
    Sphere bounds(g.localOrigin, g.radius);
    bounds.merge(Sphere(h.localOrigin, h.radius));

    const Skin* skin = skinOf(pose).get();
    const std::shared_ptr<MD3Model> self = sharedThis<MD3Model>();
    bool found = false;
    // Reused across surfaces to hold the blended positions.
    Array<Vector3> positions;
    for (const MD3Part::SurfaceData& s : part.surfaces) {
        // If the merged sphere is missed, or is no nearer than maxDistance, the surface's
        // triangles are skipped.
        if (s.indexArray.size() == 0 || !(objectRay.intersectionTime(bounds, true) < maxDistance)) {
            continue;
        }
        // Hidden surfaces are still solid: they are hit, with no material.
        const std::shared_ptr<UniversalMaterial> material = materialOf(skin, p, s.name);
        const Array<Vector3>& a = s.frames[kf0].vertexArray;
        const Array<Vector3>& b = s.frames[kf1].vertexArray;
        positions.resize(size_t(a.size()));
        for (int i = 0; i < a.size(); ++i) {
            positions[i] = lerp(a[i], b[i], alpha);
        }
        // Indices stay below the vertex count because MD3Part checks each one while loading.
        for (int k = 0; k < s.indexArray.size() / 3; ++k) {
            const Vector3& A = positions[s.indexArray[3 * k]];
            const Vector3& B = positions[s.indexArray[3 * k + 1]];
            const Vector3& C = positions[s.indexArray[3 * k + 2]];
            float wA, wB, wC;
            const float t = objectRay.intersectionTime(A, B, C, B - A, C - A, wA, wB, wC);
            if (t < maxDistance) {
                maxDistance = t;
                // The front face's normal: the test only hits triangles that face the ray.
                const Vector3 normal = placed.rotation * (B - A).cross(C - A).direction();
                hit.set(self, entity, material, normal, ray.origin() + ray.direction() * t, s.name, 0, k, wA, wC);
                found = true;
            }
        }
    }
    return found;
}

} // namespace Tarrow
