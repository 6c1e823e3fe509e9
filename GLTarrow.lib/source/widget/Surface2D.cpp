// The 2-D pass order: deepest surface first, so nearer ones are drawn over it.
#include <GLTarrow/widget/Surface2D.h>

#include <GLTarrow/gpu/RenderDevice.h>

#include <algorithm>
#include <vector>

namespace Tarrow {

void Surface2D::sort(Array<std::shared_ptr<Surface2D>>& surfaces) {
    // Each depth is asked once, not inside the comparison.
    struct Keyed {
        float depth;
        std::shared_ptr<Surface2D> surface;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(surfaces.size()));
    for (const std::shared_ptr<Surface2D>& surface : surfaces) {
        keyed.push_back(Keyed{surface->depth(), surface});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.depth > b.depth; });
    for (int i = 0; i < surfaces.size(); ++i) {
        surfaces[i] = std::move(keyed[size_t(i)].surface);
    }
}

void Surface2D::sortAndRender(RenderDevice* renderDevice, Array<std::shared_ptr<Surface2D>>& surfaces) {
    if (surfaces.size() == 0) {
        return;
    }
    renderDevice->push2D();
    sort(surfaces);
    for (const std::shared_ptr<Surface2D>& surface : surfaces) {
        surface->render(renderDevice);
    }
    renderDevice->popState();
}

} // namespace Tarrow
