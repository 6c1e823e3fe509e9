// A posed drawable of one frame, and the static passes that cull, sort and draw lists of them.
// Passes never draw surfaces one by one: they group a list by exact class and hand each group to
// the homogeneous operation of its first member, which draws the whole group with one set-up.
#pragma once

#include <GLTarrow/render/ExpressiveLightScatteringProperties.h>
#include <GLTarrow/render/Proxy.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector2int16.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

class Color4;
class CPUVertexArray;
class GBuffer;
class Light;
class LocalLightingEnvironment;
class Material;
class Projection;
class Rect2D;
class RenderDevice;
class SVO;
class SurfaceTriangle;
class Texture;
class Vector3;

/**
 Created by entities, models and widgets when they pose, each frame; lists of surfaces never hold
 null entries. Every operation whose name ends in Homogeneous receives a whole group of surfaces of
 exactly the class of the object it is called on. Render thread only.
*/
class Surface : public Proxy<Material>, public ReferenceCountedObject {
public:
    /** One entry of the depth sort: the key is computed once per surface, never inside the comparison. */
    class SortProxy {
    public:
        float key = 0.0f;
        std::shared_ptr<Surface> surface;

        SortProxy() = default;
        SortProxy(float key, const std::shared_ptr<Surface>& surface) : key(key), surface(surface) {}
        bool operator<(const SortProxy& other) const { return key < other.key; }
    };

    /** How the forward pass resolves partial coverage (alpha). */
    enum CoverageMode : int32_t {
        /** Alpha test: fragments with alpha of at least one half pass. */
        COVERAGE_THRESHOLD = 0,
        /** Multisample coverage from alpha. */
        COVERAGE_ALPHA_TO_SAMPLES = 1,
        /** Partially covered surfaces are blended with the translucent ones. */
        COVERAGE_BLEND = 2
    };

    ExpressiveLightScatteringProperties expressiveLightScatteringProperties;

    ~Surface() override = default;

    /** The material this surface stands for; none by default. */
    std::shared_ptr<Material> resolve() const override { return nullptr; }

    virtual String name() const = 0;
    /** Object to world, at the current pose or, with `previous`, at the previous frame's. */
    virtual void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const = 0;
    virtual void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const = 0;
    virtual void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const = 0;

    virtual bool castsShadows() const { return expressiveLightScatteringProperties.castsShadows; }
    virtual bool hasTransmission() const { return false; }
    virtual bool hasPartialCoverage() const { return false; }
    /** Whether the forward pass should write depth for this surface: not for transmissive ones. */
    virtual bool depthWriteHint(float distanceToCamera) const;

    /** Forward shading of the group with the environment's lights and environment maps. */
    virtual void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                   const LocalLightingEnvironment& environment) const = 0;

    /** Writes the group into the G-buffer's fields; classes that cannot leave it empty. */
    virtual void renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                              const std::shared_ptr<GBuffer>& gbuffer,
                                              const CoordinateFrame& previousCameraFrame,
                                              bool renderTransmissiveSurfaces) const;

    /** Voxelises the group into a sparse voxel octree; only classes that canRenderIntoSVO do anything. */
    virtual void renderIntoSVOHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                          const std::shared_ptr<SVO>& svo,
                                          const CoordinateFrame& previousCameraFrame) const;

    virtual void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                            const Color4& color, bool previous) const = 0;

    /**
     Depth of the group with colour writes off (the caller pushes and pops the device state). The
     default shades the group, or its surfaces without transmission, with an empty environment;
     classes with a cheaper depth path override it. Depth peeling is left to those classes.
    */
    virtual void renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                            bool renderTransmissiveSurfaces,
                                            const std::shared_ptr<Texture>& previousDepthBuffer,
                                            float minZSeparation) const;

    virtual bool canRenderIntoGBuffer() const = 0;
    virtual bool canRenderIntoSVO() const { return false; }

    /** Forward shading of this surface alone, as a group of one. */
    virtual void render(RenderDevice* rd, const LocalLightingEnvironment& environment) const;

    /** Binds the surface's vertex arrays for fixed-function drawing; nothing by default. */
    virtual void sendGeometry(RenderDevice* rd) const;

    /** Appends the group's world-space triangles (for ray work and surfels); nothing by default. */
    virtual void getTrisHomogenous(const Array<std::shared_ptr<Surface>>& surfaces, CPUVertexArray& cpuVertexArray,
                                   Array<SurfaceTriangle>& triangles, bool computePrevPosition) const;

    // ---- Grouping -------------------------------------------------------------------------

    /**
     One group per distinct class, in the order each class first appears, members in list order.
     The output's capacity is reserved up front so that adding groups never moves earlier ones.
    */
    static void groupByClass(const Array<std::shared_ptr<Surface>>& surfaces,
                             Array<Array<std::shared_ptr<Surface>>>& groups);

    // ---- Preparing lists ------------------------------------------------------------------

    /**
     `out` gets, in input order, the surfaces whose world bounding sphere is not wholly outside the
     frustum of `projection` over `viewport` seen from `cameraFrame`. Spheres with a non-finite
     radius (skies) are always kept.
    */
    static void cull(const CoordinateFrame& cameraFrame, const Projection& projection, const Rect2D& viewport,
                     const Array<std::shared_ptr<Surface>>& all, Array<std::shared_ptr<Surface>>& out,
                     bool previous = false);

    /**
     In place, by increasing depth of the bounding-sphere centre along `direction`: a viewer's look
     vector gives nearest first, its negation farthest first. Equal depths come in no fixed order.
    */
    static void sortFrontToBack(Array<std::shared_ptr<Surface>>& surfaces, const Vector3& direction);

    /**
     Moves the surfaces with transmission (and, when `partialCoverageIsTranslucent`, those with
     partial coverage) from `all` to `translucent`; the rest keep their order.
    */
    static void extractTranslucent(Array<std::shared_ptr<Surface>>& all, Array<std::shared_ptr<Surface>>& translucent,
                                   bool partialCoverageIsTranslucent);

    /**
     The world box around the surfaces (empty for none). Surfaces with infinite bounds are left out
     and set `anyInfinite`, which is never cleared here.
    */
    static void getBoxBounds(const Array<std::shared_ptr<Surface>>& surfaces, AABox& out, bool previous,
                             bool& anyInfinite, bool onlyShadowCasters = false);

    // ---- Passes ---------------------------------------------------------------------------

    /** Depth only: colour writes off, culling as given (0 culls nothing), inside a pushed state. */
    static void renderDepthOnly(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces, GLenum cullFace,
                                bool renderTransmissiveSurfaces = false,
                                const std::shared_ptr<Texture>& previousDepthBuffer = nullptr,
                                float minZSeparation = 0.0f);

    /**
     Into the G-buffer's framebuffer under its camera (set by GBuffer::prepare). With depth writes
     off only the G-buffer's colour rectangle is written. A depth-only G-buffer takes the depth-only
     pass, culling back faces when transmissive surfaces are drawn and nothing otherwise.
    */
    static void renderIntoGBuffer(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                  const std::shared_ptr<GBuffer>& gbuffer, const CoordinateFrame& previousCameraFrame,
                                  bool renderTransmissiveSurfaces = false);

    /**
     The forward pass of a frame: brings the shadow maps up to date (when asked and some light casts
     shadows), draws the opaque surfaces (all universal ones in one call, the others front first),
     then the translucent ones in list order. `sortedVisible` comes back to front. Not reentrant.
    */
    static void render(RenderDevice* rd, const CoordinateFrame& cameraFrame, const Projection& projection,
                       const Array<std::shared_ptr<Surface>>& sortedVisible,
                       const Array<std::shared_ptr<Surface>>& allSurfaces, const LocalLightingEnvironment& environment,
                       CoverageMode mode = COVERAGE_THRESHOLD, bool updateShadowMaps = true,
                       const Vector2int16& trimBandThickness = Vector2int16(0, 0));

    /**
     Renders the map of every enabled light that can use one (Light::shadowMapUsable) from the
     shadow casters its projection sees, nearest to the light first.
    */
    static void renderShadowMaps(RenderDevice* rd, const Array<std::shared_ptr<Light>>& lights,
                                 const Array<std::shared_ptr<Surface>>& allSurfaces);

    /**
     Translucent surfaces in list order, each with its blend; transmissive universal surfaces with a
     dynamic refraction hint first draw the refracted background, copied from the target.
    */
    static void renderTranslucent(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& translucent,
                                  const LocalLightingEnvironment& environment, int maxRefractionQuality,
                                  CoverageMode mode, const Vector2int16& trimBandThickness);

    /** Wireframes of every surface in one colour; the device state is the caller's. */
    static void renderWireframe(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces, const Color4& color,
                                bool previous = false);

protected:
    Surface() = default;
    explicit Surface(const ExpressiveLightScatteringProperties& properties)
        : expressiveLightScatteringProperties(properties) {}
};

} // namespace Tarrow
