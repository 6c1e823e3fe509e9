// The static surface passes other than forward shading: culling, depth sorting, splitting off
// translucent surfaces, world bounds, and the depth-only, G-buffer and wireframe passes.
#include <GLTarrow/render/Surface.h>

#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Rect2D.h>

namespace Tarrow {

namespace {

/** A box is usable when it is empty (merging it changes nothing) or wholly finite. */
bool emptyOrFinite(const AABox& box) {
    // getBoxBounds uses this to tell boxes it can merge from boxes with an infinite or NaN extent,
    // which only raise its anyInfinite flag.
    return box.isEmpty() || box.isFinite();
}

} // namespace

void Surface::cull(const CoordinateFrame& cameraFrame, const Projection& projection, const Rect2D& viewport,
                   const Array<std::shared_ptr<Surface>>& all, Array<std::shared_ptr<Surface>>& out, bool previous) {
    // The output is emptied first, so nothing from an earlier call stays in it.
    out.resize(0, false);

    // The planes move to world space once, instead of every surface moving to camera space.
    Array<Plane> planes;
    // frustumPlanes gives the planes for this viewport in camera space; the loop below moves each
    // one into world space with the camera frame.
    projection.frustumPlanes(viewport, planes);
    for (Plane& plane : planes) {
        plane = cameraFrame.toWorldSpace(plane);
    }

    for (const std::shared_ptr<Surface>& surface : all) {
        CoordinateFrame frame;
        Sphere sphere;
        surface->getCoordinateFrame(frame, previous);
        surface->getObjectSpaceBoundingSphere(sphere, previous);
        // With previous set, both the frame and the object-space sphere come from the surface's
        // previous pose, so the test is against where the surface was rather than where it is.
        const Sphere world = frame.toWorldSpace(sphere);
        // culledBy reports the plane that culled the sphere through this out parameter; the value
        // is not used here.
        int cullingPlane = -1;
        if (!world.culledBy(planes, cullingPlane)) {
            // Surfaces whose world sphere lies outside none of the planes are appended in the
            // order they have in all.
            out.append(surface);
        }
    }
}

void Surface::sortFrontToBack(Array<std::shared_ptr<Surface>>& surfaces, const Vector3& direction) {
    // A static scratch array is reused across calls; it is emptied at the end so the next call
    // starts with no proxies.
    static Array<SortProxy> proxies;
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        CoordinateFrame frame;
        Sphere sphere;
        surface->getCoordinateFrame(frame, false);
        surface->getObjectSpaceBoundingSphere(sphere, false);
        // The key is the world-space centre of the current bounding sphere projected onto
        // direction. For example, with direction (0, 0, -1) a centre at z = -10 gets the key 10.
        proxies.append(SortProxy(frame.pointToWorldSpace(sphere.center).dot(direction), surface));
    }
    proxies.sort();
    for (int i = 0; i < proxies.size(); ++i) {
        // This fills indices 0 to proxies.size() - 1. That covers every surface only because
        // proxies was empty on entry and gained one entry per surface.
        surfaces[i] = std::move(proxies[i].surface);
    }
    // Dropping the moved-from proxies keeps the static array empty between calls.
    proxies.resize(0, false);
}

void Surface::extractTranslucent(Array<std::shared_ptr<Surface>>& all, Array<std::shared_ptr<Surface>>& translucent,
                                 bool partialCoverageIsTranslucent) {
    translucent.resize(0, false);
    // kept is the write index of an in-place compaction, so the opaque surfaces stay in their
    // original order. For example, [O1, T, O2] keeps O1 at 0, sends T to translucent, and moves O2
    // to index 1; then all is shrunk to 2.
    int kept = 0;
    for (int i = 0; i < all.size(); ++i) {
        const std::shared_ptr<Surface>& surface = all[i];
        if (surface->hasTransmission() || (partialCoverageIsTranslucent && surface->hasPartialCoverage())) {
            translucent.append(surface);
        } else {
            // Until the first surface has been removed, every surface is already in place, so no
            // self-move is made.
            if (kept != i) {
                all[kept] = std::move(all[i]);
            }
            ++kept;
        }
    }
    all.resize(size_t(kept), false);
}

void Surface::getBoxBounds(const Array<std::shared_ptr<Surface>>& surfaces, AABox& out, bool previous,
                           bool& anyInfinite, bool onlyShadowCasters) {
    // anyInfinite is only ever set to true here and never cleared, so the caller must set it to
    // false first.
    out = AABox::empty();
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        // Skipped surfaces neither grow the box nor set anyInfinite.
        if (onlyShadowCasters && !surface->castsShadows()) {
            continue;
        }
        AABox box;
        CoordinateFrame frame;
        surface->getObjectSpaceBoundingBox(box, previous);
        surface->getCoordinateFrame(frame, previous);
        // An unbounded object box is left out of out; only the flag records it.
        if (!emptyOrFinite(box)) {
            anyInfinite = true;
            continue;
        }
        AABox world;
        frame.toWorldSpace(box, world);
        // The transform can also give a box that is not finite, so the world box is checked again
        // before it is merged.
        if (emptyOrFinite(world)) {
            out.merge(world);
        } else {
            anyInfinite = true;
        }
    }
}

void Surface::renderDepthOnly(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces, GLenum cullFace,
                              bool renderTransmissiveSurfaces, const std::shared_ptr<Texture>& previousDepthBuffer,
                              float minZSeparation) {
    Profiler::beginEvent("Surface::renderDepthOnly", __FILE__, __LINE__);
    // Pushing the state lets popState restore the caller's cull face, depth write and colour write
    // after the groups are drawn.
    rd->pushState();
    rd->setCullFace(cullFace);
    rd->setDepthWrite(true);
    rd->setColorWrite(false);

    Array<Array<std::shared_ptr<Surface>>> groups;
    groupByClass(surfaces, groups);
    for (const Array<std::shared_ptr<Surface>>& group : groups) {
        // Each group is handed whole to its first member's homogeneous method, so every group that
        // groupByClass returns must be non-empty.
        group[0]->renderDepthOnlyHomogeneous(rd, group, renderTransmissiveSurfaces, previousDepthBuffer,
                                             minZSeparation);
    }

    rd->popState();
    Profiler::endEvent();
}

void Surface::renderIntoGBuffer(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                const std::shared_ptr<GBuffer>& gbuffer, const CoordinateFrame& previousCameraFrame,
                                bool renderTransmissiveSurfaces) {
    Profiler::beginEvent("Surface::renderIntoGBuffer", __FILE__, __LINE__);
    Array<Array<std::shared_ptr<Surface>>> groups;
    groupByClass(surfaces, groups);

    // The depth writes of the caller decide the clip: read before the pushed state changes anything.
    const bool writesDepth = rd->depthWrite();
    // The G-buffer's framebuffer is bound only for the duration of the pushed state; popState at
    // the end restores the caller's target and matrices.
    rd->pushState(gbuffer->framebuffer());
    const std::shared_ptr<Camera> camera = gbuffer->camera();
    // Without a camera, the projection and camera matrices the caller had set stay in use.
    if (camera != nullptr) {
        rd->setProjectionAndCameraMatrix(camera->projection(), camera->frame());
    }
    // Depth is written over the whole buffer (guard band included); colour only where it is needed.
    rd->setClip2D(writesDepth ? gbuffer->bounds() : gbuffer->colorRect());

    for (Array<std::shared_ptr<Surface>>& group : groups) {
        if (gbuffer->depthOnly()) {
            // The flag stands where a cull face goes: transmissive surfaces are drawn with their
            // back faces culled, all others with nothing culled.
            renderDepthOnly(rd, group, renderTransmissiveSurfaces ? GL_BACK : 0, true, nullptr, 0.0f);
        } else {
            group[0]->renderIntoGBufferHomogeneous(rd, group, gbuffer, previousCameraFrame,
                                                   renderTransmissiveSurfaces);
        }
    }

    rd->popState();
    Profiler::endEvent();
}

void Surface::renderWireframe(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces, const Color4& color,
                              bool previous) {
    Profiler::beginEvent("Surface::renderWireframe", __FILE__, __LINE__);
    Array<Array<std::shared_ptr<Surface>>> groups;
    groupByClass(surfaces, groups);
    for (const Array<std::shared_ptr<Surface>>& group : groups) {
        // No state is pushed here, so any state change is left to each group's homogeneous method.
        group[0]->renderWireframeHomogeneous(rd, group, color, previous);
    }
    Profiler::endEvent();
}

} // namespace Tarrow
