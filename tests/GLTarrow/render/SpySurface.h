// Surfaces for pass tests: a sphere at a point that records which of its operations ran, with the
// device state each saw, instead of drawing.
#pragma once

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/Surface.h>
#include <Tarrow/math/Color4.h>

#include <limits>
#include <string>
#include <vector>

namespace TarrowTest {

/** One recorded call. */
struct SurfaceCall {
    // The name of the render method that ran, as passed to record.
    std::string operation;
    /** The names of the group's surfaces, in order. */
    std::vector<std::string> group;
    // These defaults stay in the record when record gets a null device, because record only reads
    // device state if rd is non-null.
    bool colorWrite = true;
    bool depthWrite = true;
    GLenum cullFace = 0;
    // Taken from rd->cameraToWorldMatrix() at the time of the call.
    Tarrow::CoordinateFrame cameraFrame;
    GLenum sourceBlend = GL_ONE;
    GLenum destinationBlend = GL_ZERO;
};

// Each render method below appends exactly one SurfaceCall to a shared log and draws nothing, so a
// test can read back which operations ran, in what order, on which group of surfaces.
class SpySurface : public Tarrow::Surface {
public:
    // The constructor is protected, so this is how tests build a spy; the log is held by reference
    // and must outlive every surface made from it.
    static std::shared_ptr<SpySurface> create(std::vector<SurfaceCall>& log, const std::string& name,
                                              const Tarrow::Vector3& position, float radius = 1.0f) {
        return std::shared_ptr<SpySurface>(new SpySurface(log, name, position, radius));
    }

    // Read back unchanged by hasTransmission and hasPartialCoverage; tests set them after create
    // to choose how the pass classes the surface.
    bool transmission = false;
    bool partialCoverage = false;
    /** Where getObjectSpaceBoundingBox reports infinite bounds (a sky). */
    bool infinite = false;

    Tarrow::String name() const override { return m_name; }
    void getCoordinateFrame(Tarrow::CoordinateFrame& frame, bool previous) const override {
        // The previous pose is shifted 100 along +z so current and previous frames always differ;
        // a spy at (0, 0, -5) reports (0, 0, 95) for previous.
        frame = Tarrow::CoordinateFrame(m_position + (previous ? Tarrow::Vector3(0, 0, 100) : Tarrow::Vector3()));
    }
    void getObjectSpaceBoundingBox(Tarrow::AABox& box, bool) const override {
        const float inf = std::numeric_limits<float>::infinity();
        // A cube of half-size m_radius centred on the object origin; when infinite is set, the box
        // spans all of space instead and the radius is ignored.
        box = infinite ? Tarrow::AABox(Tarrow::Vector3(-inf, -inf, -inf), Tarrow::Vector3(inf, inf, inf))
                       : Tarrow::AABox(Tarrow::Vector3(-m_radius, -m_radius, -m_radius),
                                       Tarrow::Vector3(m_radius, m_radius, m_radius));
    }
    void getObjectSpaceBoundingSphere(Tarrow::Sphere& sphere, bool) const override {
        // Centred on the object origin, so the world-space centre is m_position; infinite gives an
        // infinite radius.
        sphere = Tarrow::Sphere(Tarrow::Vector3(), infinite ? std::numeric_limits<float>::infinity() : m_radius);
    }
    bool hasTransmission() const override { return transmission; }
    bool hasPartialCoverage() const override { return partialCoverage; }
    // Always true, so the spy is offered to the G-buffer path as well.
    bool canRenderIntoGBuffer() const override { return true; }

    void renderHomogeneous(Tarrow::RenderDevice* rd, const Tarrow::Array<std::shared_ptr<Tarrow::Surface>>& surfaces,
                           const Tarrow::LocalLightingEnvironment&) const override {
        record("renderHomogeneous", rd, surfaces);
    }
    void renderWireframeHomogeneous(Tarrow::RenderDevice* rd,
                                    const Tarrow::Array<std::shared_ptr<Tarrow::Surface>>& surfaces,
                                    const Tarrow::Color4&, bool) const override {
        record("renderWireframeHomogeneous", rd, surfaces);
    }
    void renderIntoGBufferHomogeneous(Tarrow::RenderDevice* rd,
                                      Tarrow::Array<std::shared_ptr<Tarrow::Surface>>& surfaces,
                                      const std::shared_ptr<Tarrow::GBuffer>&, const Tarrow::CoordinateFrame&,
                                      bool) const override {
        record("renderIntoGBufferHomogeneous", rd, surfaces);
    }

protected:
    SpySurface(std::vector<SurfaceCall>& log, const std::string& name, const Tarrow::Vector3& position,
               float radius = 1.0f)
        : m_log(log), m_name(name), m_position(position), m_radius(radius) {}

    // The group holds the names of every surface in the array passed in, in array order; tests
    // read group[0] to recover the drawing order.
    void record(const char* operation, Tarrow::RenderDevice* rd,
                const Tarrow::Array<std::shared_ptr<Tarrow::Surface>>& surfaces) const {
        SurfaceCall call;
        call.operation = operation;
        for (const auto& surface : surfaces) {
            call.group.push_back(surface->name());
        }
        // A null device leaves the state fields at their defaults.
        if (rd != nullptr) {
            call.colorWrite = rd->colorWrite();
            call.depthWrite = rd->depthWrite();
            call.cullFace = rd->cullFace();
            call.cameraFrame = rd->cameraToWorldMatrix();
            // Both blend factors come from the device's current render state, so the record shows
            // the blend the pass set before this call.
            call.sourceBlend = rd->renderState().srcBlendFunc;
            call.destinationBlend = rd->renderState().dstBlendFunc;
        }
        m_log.push_back(call);
    }

    std::vector<SurfaceCall>& m_log;
    std::string m_name;
    Tarrow::Vector3 m_position;
    float m_radius;
};

/** Another class, derived from the first: grouping goes by exact class, not by base. */
class OtherSpySurface : public SpySurface {
public:
    // The constructor is inherited privately through the using-declaration below, so this is the
    // only way to make one.
    static std::shared_ptr<OtherSpySurface> create(std::vector<SurfaceCall>& log, const std::string& name,
                                                   const Tarrow::Vector3& position, float radius = 1.0f) {
        return std::shared_ptr<OtherSpySurface>(new OtherSpySurface(log, name, position, radius));
    }

private:
    using SpySurface::SpySurface;
};

} // namespace TarrowTest
