// MD2 models at run time: the animation table, the frames a pose shows, the action state
// machine, interpolation of key frames into posed surfaces, and bounding-sphere ray tests.
#include <GLTarrow/model/MD2Model.h>

#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Vector4.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Tarrow {

namespace {

// Rows are indexed by animation code, each holding a first and last key frame, a rate in frames
// per second and whether it loops. For example, the first row plays frames 0 to 39 at 9 frames per
// second. The final all-zero row gives its code no frames, and its zero rate gives it a length of
// 0.
constexpr MD2Model::AnimationTableEntry ANIMATION_TABLE[MD2Model::NUM_ANIMATIONS] = {
    {0, 39, 9, true},      {40, 45, 10, true},    {46, 53, 10, false},   {54, 57, 7, false},
    {58, 61, 7, false},    {62, 65, 7, false},    {66, 71, 7, false},    {72, 83, 7, false},
    {84, 94, 7, false},    {95, 111, 10, false},  {112, 122, 7, false},  {123, 134, 6, false},
    {135, 153, 10, true},  {154, 159, 7, true},   {160, 168, 10, false}, {169, 172, 7, false},
    {173, 177, 5, false},  {178, 183, 7, false},  {184, 189, 7, false},  {190, 197, 7, false},
    {0, 0, 0, false}};

/**
 Each animation's length in seconds, worked out by the compiler: a length computed at run time may be
 kept at more than double precision (x87), and a time that equals the stored length then compares
 below it, so a one-shot would never end. A jump lasts 2.1 falls.
*/
constexpr std::array<double, MD2Model::NUM_ANIMATIONS> ANIMATION_LENGTHS = [] {
    std::array<double, MD2Model::NUM_ANIMATIONS> lengths{};
    for (int a = 0; a < MD2Model::NUM_ANIMATIONS; ++a) {
        const MD2Model::AnimationTableEntry& row = ANIMATION_TABLE[a];
        // A looping row counts one frame more than it holds: the step from its last frame back to
        // its first. The first row gives (39 - 0 + 1) / 9 ≈ 4.44 s. A one-shot such as {46, 53,
        // 10} lasts 7 / 10 = 0.7 s, ending exactly on its last frame. A zero rate gives 0 rather
        // than dividing by zero.
        lengths[size_t(a)] =
            row.rate > 0 ? double(float(row.last - row.first + (row.loops ? 1 : 0)) / float(row.rate)) : 0.0;
    }
    lengths[MD2Model::JUMP] = double(2.1f) * lengths[MD2Model::JUMP_DOWN];
    return lengths;
}();

/** Codes outside the table show STAND rather than reading past it. */
int tableIndex(int code) {
    // Negative codes name the same animation played backwards, so they share the row of their
    // magnitude.
    const int a = code < 0 ? -code : code;
    return (a >= 0 && a < MD2Model::NUM_ANIMATIONS) ? a : MD2Model::STAND;
}

/** The fade into a new animation lasts 1/8 s. */
constexpr double FADE_SECONDS = 0.125;

// Both ends are inclusive. Callers test whole groups of animations at once through the numeric
// order of the codes.
bool inRange(int code, int low, int high) { return code >= low && code <= high; }

/** The non-negative remainder of a (possibly huge or negative) whole number by n. */
int64_t wrap(double m, int64_t n) {
    // Example: wrap(-1, 6) gets fmod -1, shifted to 5, and wrap(13, 6) gives 1. Working in double
    // lets frame counts far outside int range wrap before the cast.
    const double r = std::fmod(m, double(n));
    return int64_t(r < 0 ? r + double(n) : r);
}

} // namespace

// An out-of-range code reads the STAND row, and a negative code reads its forward row.
const MD2Model::AnimationTableEntry& MD2Model::animationTable(int code) { return ANIMATION_TABLE[tableIndex(code)]; }

// The length is the same whichever direction the animation plays.
double MD2Model::animationLength(int code) { return ANIMATION_LENGTHS[size_t(tableIndex(code))]; }

MD2Model::Pose::Pose(int32_t animation, double time) : animation(animation), time(time) {
    // A non-finite time restarts at 0. A time above 100000 s is pulled back by whole multiples of
    // 100000: 250000 becomes 250000 - 2 × 100000 = 50000. Negative times are left as they are.
    if (!std::isfinite(this->time)) {
        this->time = 0.0;
    } else if (this->time > 100000.0) {
        this->time -= std::ceil((this->time - 100000.0) / 100000.0) * 100000.0;
    }
}

// Chooses the two key frames to blend and the weight alpha for a pose: kf0 shows at alpha 0 and
// kf1 at alpha 1.
void MD2Model::computeFrameNumbers(const Pose& pose, int& kf0, int& kf1, float& alpha) {
    const int code = pose.animation;
    // A negative time is the fade from previousFrame into the new animation's first shown frame.
    // That frame is the table's last frame for a backwards play, and for JUMP it is JUMP_DOWN's
    // last frame, where the rise begins.
    if (pose.time < 0.0) {
        if (code == JUMP) {
            kf1 = ANIMATION_TABLE[JUMP_DOWN].last;
        } else if (code < 0) {
            kf1 = animationTable(code).last;
        } else {
            kf1 = animationTable(code).first;
        }
        // Alpha runs linearly over the fade: 0 at time -0.125, 0.5 at -0.0625, and 1 at time 0.
        alpha = std::clamp(float(8.0 * pose.time + 1.0), 0.0f, 1.0f);
        // A previousFrame outside the table, such as -1, fades from the target frame itself, so
        // nothing moves.
        kf0 = (pose.previousFrame < 0 || pose.previousFrame > NUM_TABLE_FRAMES - 2) ? kf1 : pose.previousFrame;
        return;
    }

    if (code == JUMP) {
        // Rise (JUMP_DOWN backwards), hang on its first frame for a tenth of it, fall.
        const double down = animationLength(JUMP_DOWN);
        // The cycle is counted in whole milliseconds so that the wrap below has an exact integer
        // modulus. It covers the rise for one JUMP_DOWN length, the hang for a tenth, and the fall
        // for one length: 2.1 lengths in all, matching ANIMATION_LENGTHS[JUMP].
        const int64_t cycle = int64_t(down * 1000.0 * double(2.1f) + 0.5);
        const double t = double(wrap(std::floor(pose.time * 1000.0 + 0.5), cycle)) / 1000.0;
        const double hangEnd = double(1.1f) * down;
        // The phase poses carry ±JUMP_DOWN and non-negative times, so the recursive call takes
        // neither the fade branch nor this one and ends after one step.
        Pose phase;
        if (t < down) {
            phase.animation = -JUMP_DOWN;
            phase.time = t;
        } else if (t < hangEnd) {
            phase.animation = -JUMP_DOWN;
            // Played backwards with a time equal to its length, JUMP_DOWN shows its first frame,
            // which holds through the hang.
            phase.time = down;
        } else {
            phase.animation = JUMP_DOWN;
            phase.time = t - hangEnd;
        }
        computeFrameNumbers(phase, kf0, kf1, alpha);
        return;
    }

    const AnimationTableEntry& row = animationTable(code);
    // A backwards play reads its row from the end: t is the time left in the forward animation.
    const double t = code < 0 ? animationLength(code) - pose.time : pose.time;
    const int64_t n = row.last - row.first + 1;
    double f = double(row.rate) * t;
    // Times are often differences of other times (a backwards play subtracts from the length), so a
    // frame boundary can come out a hair below itself, and by how much depends on the precision the
    // arithmetic is kept in. A hair from a whole frame is that frame.
    const double whole = std::round(f);
    // Example: 10 × 0.7 may come out as 6.9999999. Snapped to 7, it selects frame 7 rather than
    // frame 6 at an alpha just below 1.
    if (std::fabs(f - whole) <= 1e-6 * std::max(1.0, std::fabs(whole))) {
        f = whole;
    }
    const double m = std::floor(f);
    const double fraction = f - m;
    // Alpha stays strictly below 1.0f even when float rounding of a fraction just under 1 would
    // reach it. A non-finite fraction gives 0.
    alpha = fraction >= 0.0 && fraction < 1.0 ? std::min(float(fraction), std::nextafter(1.0f, 0.0f)) : 0.0f;
    if (row.loops) {
        // Example: a looping row with first 40, last 45 and rate 10, at t = 0.57, gives f = 5.7, m
        // = 5, kf0 = 45 and kf1 = 40 + wrap(6, 6) = 40. The last frame thus blends back into the
        // first with alpha 0.7.
        kf0 = row.first + int(wrap(m, n));
        kf1 = row.first + int(wrap(m + 1.0, n));
    } else {
        // Played backwards past its start, a one-shot holds its first frame as it holds its last.
        const auto hold = [&](double frame) { return row.first + int(std::clamp(frame, 0.0, double(n - 1))); };
        // Example with n = 8: m = 9 gives kf0 = kf1 = first + 7, the last frame, so any alpha
        // shows it. m = -2 gives first + 0 for both, and alpha is zeroed below.
        kf0 = hold(m);
        kf1 = hold(m + 1.0);
        if (m < 0.0) {
            alpha = 0.0f;
        }
    }
}

// Advances the pose by deltaTime and applies the requested actions in priority order. The order is
// deaths, pain, the end of one-shots, movement, the other actions, and finally crouching, which
// swaps the result for its crouched or standing counterpart.
void MD2Model::Pose::onSimulation(double deltaTime, const Action& action) {
    // The pose before this step is kept so that a transition can fade from the frame it was
    // showing.
    const Pose before = *this;
    const auto transition = [&] {
        int kf0, kf1;
        float alpha;
        computeFrameNumbers(before, kf0, kf1, alpha);
        // The frame the old animation was heading towards becomes the fade's start. The negative
        // time plays the fade before the new animation reaches time 0.
        previousFrame = kf1;
        time = -FADE_SECONDS;
    };

    // A NaN delta leaves the time unchanged.
    time += std::isnan(deltaTime) ? 0.0 : deltaTime;

    // Once a death has begun it is never left; only its time advances.
    if (inRange(animation, CROUCH_DEATH, DEATH_C)) {
        return;
    }
    // A crouching death wins over the others, then death1, death2 and death3 in that order. The
    // same order picks the pain below.
    if (action.death1 || action.death2 || action.death3) {
        transition();
        animation = action.crouching ? CROUCH_DEATH : action.death1 ? DEATH_A : action.death2 ? DEATH_B : DEATH_C;
        return;
    }
    // A pain already playing is not restarted by another.
    if ((action.pain1 || action.pain2 || action.pain3) && !inRange(animation, PAIN_A, PAIN_C) &&
        animation != CROUCH_PAIN) {
        transition();
        animation = action.crouching ? CROUCH_PAIN : action.pain1 ? PAIN_A : action.pain2 ? PAIN_B : PAIN_C;
        return;
    }

    // JUMP's frames come from JUMP_DOWN, so it ends after its own computed length rather than by
    // its table row.
    if (animation == JUMP) {
        if (time >= animationLength(JUMP)) {
            animation = STAND;
        }
    } else if (!animationTable(animation).loops && time >= animationLength(animation)) {
        animation = STAND;
    }

    if (action.movingForward) {
        // RUN lies in the first range, so a run already playing keeps its time instead of
        // restarting.
        if (!inRange(animation, RUN, PAIN_C) && !inRange(animation, CROUCH_WALK, DEATH_C)) {
            animation = RUN;
        }
    } else if (action.movingBackward) {
        // Backwards movement plays RUN or CROUCH_WALK under a negative code, which
        // computeFrameNumbers reads from the end.
        if (animation != -CROUCH_WALK && animation != -RUN && !inRange(animation, ATTACK, PAIN_C) &&
            !inRange(animation, CROUCH_ATTACK, DEATH_C)) {
            animation = -RUN;
        }
    } else if (std::abs(animation) == RUN || std::abs(animation) == CROUCH_WALK) {
        animation = STAND;
    }

    // Actions start only outside both ranges, and the first requested action in this order wins.
    if (!inRange(animation, ATTACK, PAIN_C) && !inRange(animation, CROUCH_ATTACK, DEATH_C)) {
        if (action.attack) {
            animation = ATTACK;
        } else if (action.jump) {
            // A jump in progress, or JUMP_DOWN played either way, is not restarted.
            if (animation != JUMP && animation != JUMP_DOWN && animation != -JUMP_DOWN) {
                animation = JUMP;
            }
        } else if (action.flip) {
            animation = FLIP;
        } else if (action.salute) {
            animation = SALUTE;
        } else if (action.taunt) {
            animation = TAUNT;
        } else if (action.wave) {
            animation = WAVE;
        } else if (action.point) {
            animation = POINT;
        }
    }

    // Crouching turns STAND, RUN, -RUN and ATTACK into their crouched forms, and standing turns
    // those forms back. Other codes pass through unchanged.
    if (action.crouching) {
        switch (animation) {
        case -RUN: animation = -CROUCH_WALK; break;
        case STAND: animation = CROUCH_STAND; break;
        case RUN: animation = CROUCH_WALK; break;
        case ATTACK: animation = CROUCH_ATTACK; break;
        default: break;
        }
    } else {
        switch (animation) {
        case -CROUCH_WALK: animation = -RUN; break;
        case CROUCH_STAND: animation = STAND; break;
        case CROUCH_WALK: animation = RUN; break;
        case CROUCH_ATTACK: animation = ATTACK; break;
        default: break;
        }
    }

    // Any change of animation starts a fade from the frame shown before this step, including a
    // one-shot ending in STAND. An unchanged animation just keeps advancing its time.
    if (animation != before.animation) {
        transition();
    }
}

// Fills geometry by blending the two key frames that computeFrameNumbers picks. The vertex count
// comes from the first key frame, and welding gives every key frame the same count.
void MD2Model::Part::computeFrame(const MD2Model::Pose& pose, MeshAlg::Geometry& geometry, bool negateNormals) const {
    if (keyFrames.size() == 0) {
        geometry.vertexArray.clear();
        geometry.normalArray.clear();
        return;
    }
    const int n = keyFrames[0].vertexArray.size();
    geometry.vertexArray.resize(size_t(n));
    geometry.normalArray.resize(size_t(n));

    int kf0, kf1;
    float alpha;
    computeFrameNumbers(pose, kf0, kf1, alpha);
    // Frame numbers come from the shared animation table, so a file with fewer frames falls back
    // to its first key frame with no blend.
    if (kf0 >= keyFrames.size() || kf1 >= keyFrames.size()) {
        kf0 = kf1 = 0;
        alpha = 0.0f;
    }
    const KeyFrame& a = keyFrames[kf0];
    const KeyFrame& b = keyFrames[kf1];
    const Vector3* normals = normalTable();
    const float sign = negateNormals ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i) {
        const Vector3& p0 = a.vertexArray[i];
        // Example: at alpha 0.25, a vertex at x = 1 in kf0 and x = 3 in kf1 lands at 1 + (3 - 1) ×
        // 0.25 = 1.5. Normals are looked up in the shared table by each frame's index and blend
        // the same way.
        geometry.vertexArray[i] = p0 + (b.vertexArray[i] - p0) * alpha;
        const Vector3& n0 = normals[a.normalIndexArray[i]];
        geometry.normalArray[i] = (n0 + (normals[b.normalIndexArray[i]] - n0) * alpha) * sign;
    }
}

namespace {

/** The animation that holds a key frame: the first in table order whose last frame reaches it; -1 for none. */
int animationHolding(int frame) {
    // Rows ascend in frame order, so the first row whose last frame reaches the frame is the one
    // that holds it. A frame past every row gives -1.
    for (int code = 0; code < MD2Model::NUM_ANIMATIONS; ++code) {
        if (MD2Model::animationTable(code).last >= frame) {
            return code;
        }
    }
    return -1;
}

} // namespace

void MD2Model::Part::getBounds(const MD2Model::Pose& pose, AABox& box, Sphere& sphere) const {
    // Bounds are precomputed per animation, so a negative code uses its forward row's bounds.
    const int a = tableIndex(pose.animation);
    box = animationBoundingBox[a];
    sphere = animationBoundingSphere[a];
    // During a fade the blended vertices lie between a frame of the previous animation and one of
    // the new animation, so both animations' bounds are merged.
    if (pose.time < 0.0) {
        const int previous = animationHolding(pose.previousFrame);
        if (previous >= 0) {
            box.merge(animationBoundingBox[previous]);
            sphere.merge(animationBoundingSphere[previous]);
        }
    }
}

// Appends one new surface for this part in the given pose, placed by frame and previousFrame.
void MD2Model::Part::pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& frame,
                          const CoordinateFrame& previousFrame, const MD2Model::Pose& pose, bool negateNormals) {
    if (empty()) {
        return;
    }
    // No tangents: the material has no bump map to need them.
    static const Array<Vector4> noTangents;

    // A fresh GPU geometry is made on every call, because the vertices change with every pose.
    const std::shared_ptr<UniversalSurface::GPUGeom> gpuGeom = UniversalSurface::GPUGeom::create(PrimitiveType::TRIANGLES);
    const std::shared_ptr<UniversalSurface> surface =
        UniversalSurface::create(m_name, frame, previousFrame, material, gpuGeom, UniversalSurface::CPUGeom(),
                                 sharedThis<Part>(), pose.expressiveLightScatteringProperties);
    UniversalSurface::CPUGeom& cpuGeom = surface->cpuGeom();
    // The CPU geometry points at arrays rather than holding copies. Indices and texture
    // coordinates are the part's; positions and normals are the surface's own storage, which
    // computeFrame fills next.
    cpuGeom.index = &indexArray;
    cpuGeom.geometry = &surface->geometryStorage();
    cpuGeom.packedTangent = &noTangents;
    cpuGeom.texCoord0 = &texCoordArray;
    computeFrame(pose, surface->geometryStorage(), negateNormals);
    // Streaming usage suits vertex data that is written anew for each pose.
    cpuGeom.copyVertexDataToGPU(gpuGeom->vertex, gpuGeom->normal, gpuGeom->packedTangent, gpuGeom->texCoord0,
                                gpuGeom->texCoord1, VertexBuffer::USAGE_STREAM);
    // Every surface posed from this part shares one index buffer, built on first use.
    gpuGeom->index = indexStream();
    getBounds(pose, gpuGeom->boxBounds, gpuGeom->sphereBounds);
    surfaceArray.append(surface);
}

// Builds a model from one mesh part plus an optional weapon part loaded at the same scale. A
// ParseError thrown while a part loads leaves no model.
std::shared_ptr<MD2Model> MD2Model::create(const Specification& specification, const String& name) {
    const std::shared_ptr<MD2Model> model(new MD2Model());
    // A surface cannot be drawn without a material: parts given none are white.
    const auto orWhite = [](const std::shared_ptr<UniversalMaterial>& material) {
        return material != nullptr ? material : UniversalMaterial::createDiffuse(Color3::white());
    };
    // The body is m_parts[0]; the weapon, when one is named, is m_parts[1].
    model->m_parts.append(Part::create({specification.filename, specification.scale, orWhite(specification.material)}));
    model->m_negateNormals = specification.negateNormals;
    if (!specification.weaponFilename.empty()) {
        model->m_parts.append(
            Part::create({specification.weaponFilename, specification.scale, orWhite(specification.weaponMaterial)}));
    }
    for (const std::shared_ptr<Part>& part : model->m_parts) {
        // Each index array holds three indices per triangle. Welding renumbers corners but never
        // adds triangles.
        model->m_numTriangles += part->indexArray.size() / 3;
    }
    // A player's mesh is always "tris.md2", so its folder names the character.
    if (!name.empty()) {
        model->m_name = name;
    } else if (toLower(FilePath::base(specification.filename)) == "tris") {
        model->m_name = FilePath::baseExt(FilePath::removeTrailingSlash(FilePath::parent(specification.filename)));
    } else {
        model->m_name = FilePath::base(specification.filename);
    }
    return model;
}

void MD2Model::pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& frame,
                    const CoordinateFrame& previousFrame, const Pose& pose) {
    // Parts pose in m_parts order, so a weapon's surface follows the body's.
    for (const std::shared_ptr<Part>& part : m_parts) {
        part->pose(surfaceArray, frame, previousFrame, pose, m_negateNormals);
    }
}

// Tests the ray only against each part's bounding sphere for the pose, moved into place by frame.
// A sphere nearer than maxDistance wins and shrinks maxDistance, so callers can carry one running
// nearest distance across models.
bool MD2Model::intersect(const Ray& ray, const CoordinateFrame& frame, const Pose& pose, float& maxDistance,
                         ModelHit& hit, const std::shared_ptr<Entity>& entity) {
    bool found = false;
    const float nan = std::nanf("");
    for (const std::shared_ptr<Part>& part : m_parts) {
        AABox box;
        Sphere sphere;
        part->getBounds(pose, box, sphere);
        sphere.center = frame.rotation * sphere.center + frame.translation;
        const float t = ray.intersectionTime(sphere, false);
        if (t < maxDistance) {
            maxDistance = t;
            // A sphere hit has no triangle, so the hit carries NaN position and normal,
            // placeholder text and -1 indices.
            hit.set(sharedThis<MD2Model>(), entity, nullptr, Vector3::nan(), Vector3::nan(), "N/A", -1, -1, nan, nan);
            found = true;
        }
    }
    return found;
}

} // namespace Tarrow
