// A resized window brings its device along: the viewport follows and the frame is presented again.
// It is compiled with the GPU layer, whose device it drives; the window layer sits below it.
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/window/OSWindow.h>

namespace Tarrow {

void OSWindow::handleResize(int width, int height) {
    if (width == m_settings.width && height == m_settings.height) {
        return;
    }
    m_settings.width = width;
    m_settings.height = height;
    if (m_renderDevice != nullptr) {
        m_renderDevice->setViewport(Rect2D::xyxy(0.0f, 0.0f, float(width), float(height)));
        // Presents the frame at the new size at once, rather than a stretched old one.
        m_renderDevice->swapBuffers();
    }
}

} // namespace Tarrow
