// Surface: the default operations, grouping by class, and reading the light-scattering record.
#include <GLTarrow/render/Surface.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/AreaMemoryManager.h>
#include <Tarrow/core/Table.h>

#include <cstdint>
#include <typeinfo>

namespace Tarrow {

namespace {

const char* const behaviorNameTable[] = {"PERFECT_ABSORPTION", "INVISIBLE", "PHYSICAL", nullptr};

/** Classes are keyed by their type information; the hash is that of the type's name, so it is stable per build. */
struct TypeInfoHash {
    static size_t hashCode(const std::type_info* type) {
        uint64_t h = 14695981039346656037ull;
        for (const char* c = type->name(); *c != '\0'; ++c) {
            h ^= uint64_t(uint8_t(*c));
            h *= 1099511628211ull;
        }
        return size_t(h ^ (h >> 32));
    }
};

struct TypeInfoEquals {
    static bool equals(const std::type_info* a, const std::type_info* b) { return *a == *b; }
};

} // namespace

const char* const* ExpressiveLightScatteringProperties::behaviorNames() {
    return behaviorNameTable;
}

ExpressiveLightScatteringProperties::ExpressiveLightScatteringProperties(const Any& any) {
    AnyTableReader reader("ExpressiveLightScatteringProperties", any);
    reader.getIfPresent("castsShadows", castsShadows);
    String behavior;
    if (reader.getIfPresent("behaviorForPathsFromSource", behavior)) {
        behaviorForPathsFromSource = PERFECT_ABSORPTION;
        for (int i = 0; behaviorNameTable[i] != nullptr; ++i) {
            if (behavior == behaviorNameTable[i]) {
                behaviorForPathsFromSource = Behavior(i);
                break;
            }
        }
    }
    reader.getIfPresent("visibleForPathsFromEye", visibleForPathsFromEye);
    reader.verifyDone();
}

bool Surface::depthWriteHint(float) const {
    return !hasTransmission();
}

void Surface::renderIntoGBufferHomogeneous(RenderDevice*, Array<std::shared_ptr<Surface>>&,
                                           const std::shared_ptr<GBuffer>&, const CoordinateFrame&, bool) const {}

void Surface::renderIntoSVOHomogeneous(RenderDevice*, Array<std::shared_ptr<Surface>>&, const std::shared_ptr<SVO>&,
                                       const CoordinateFrame&) const {}

void Surface::sendGeometry(RenderDevice*) const {}

void Surface::getTrisHomogenous(const Array<std::shared_ptr<Surface>>&, CPUVertexArray&, Array<SurfaceTriangle>&,
                                bool) const {}

void Surface::renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                         bool renderTransmissiveSurfaces, const std::shared_ptr<Texture>&,
                                         float) const {
    // The calling pass pushes and pops the device state around the group.
    rd->setColorWrite(false);
    const LocalLightingEnvironment noLights;
    if (renderTransmissiveSurfaces) {
        renderHomogeneous(rd, surfaces, noLights);
        return;
    }
    Array<std::shared_ptr<Surface>> opaque;
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        if (!surface->hasTransmission()) {
            opaque.append(surface);
        }
    }
    renderHomogeneous(rd, opaque, noLights);
}

void Surface::render(RenderDevice* rd, const LocalLightingEnvironment& environment) const {
    // One array is reused for every call; a call made while it is in use (a surface drawing another
    // from its own drawing) takes an array of its own instead of growing the one being drawn.
    static Array<std::shared_ptr<Surface>> shared;
    Array<std::shared_ptr<Surface>> nested;
    Array<std::shared_ptr<Surface>>& one = shared.size() == 0 ? shared : nested;
    one.append(std::const_pointer_cast<Surface>(sharedThis<Surface>()));
    // Emptied on every way out, also when a failure hook throws out of the drawing.
    struct EmptyOnExit {
        Array<std::shared_ptr<Surface>>& array;
        ~EmptyOnExit() { array.resize(0, false); }
    } emptyOnExit{one};
    renderHomogeneous(rd, one, environment);
}

void Surface::groupByClass(const Array<std::shared_ptr<Surface>>& surfaces,
                           Array<Array<std::shared_ptr<Surface>>>& groups) {
    // Reserve once, so that appending groups never moves the ones already filled.
    groups.resize(size_t(surfaces.size()), false);
    groups.resize(0, false);

    Table<const std::type_info*, int, TypeInfoHash, TypeInfoEquals> groupIndex;
    groupIndex.clearAndSetMemoryManager(AreaMemoryManager::create(102400));
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        const Surface& object = *surface;
        bool created = false;
        int& index = groupIndex.getCreate(&typeid(object), created);
        if (created) {
            index = groups.size();
            groups.next();
        }
        groups[index].append(surface);
    }
}

} // namespace Tarrow
