// GuiWindow::showModal: a private event and draw loop for one window over a frozen image of the
// screen, until the window is hidden. The application's own widgets neither see events nor draw.
#include <GLTarrow/gui/GuiWindow.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/System.h>

#include <cstdlib>

namespace Tarrow {

// State for one modal run, held in m_modal from the start of showModal until the window is hidden:
// a private input object and widget manager, the OS window's render device, and the frozen screen
// image.
class GuiWindow::Modal {
public:
    Modal(OSWindow* window, GuiWindow::ModalBackground background)
        : userInput(new UserInput(window)), manager(WidgetManager::create(window)), osWindow(window),
          renderDevice(window->renderDevice()), viewport(renderDevice->viewport()), background(background) {}
    // Only userInput is owned by a raw pointer here; the manager and texture are shared_ptrs, and
    // the window and device belong to the OS window.
    ~Modal() { delete userInput; }

    UserInput* userInput;
    std::shared_ptr<WidgetManager> manager;
    OSWindow* osWindow;
    RenderDevice* renderDevice;
    std::shared_ptr<Texture> screen;
    Rect2D viewport;
    GuiWindow::ModalBackground background;
};

namespace {

void drawRectangle(RenderDevice* rd, const Rect2D& r, bool textured) {
    rd->beginPrimitive(PrimitiveType::QUADS);
    // Corners go top-left, bottom-left, bottom-right, top-right, with the texture's (0,0) to (1,1)
    // mapped onto them in the same order.
    const Vector2 corners[4] = {r.min(), Vector2(r.x0(), r.y1()), r.max(), Vector2(r.x1(), r.y0())};
    const Vector2 texels[4] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
    for (int i = 0; i < 4; ++i) {
        if (textured) {
            rd->setTexCoord(0, texels[i]);
        }
        rd->sendVertex(corners[i]);
    }
    rd->endPrimitive();
}

} // namespace

void GuiWindow::showModal(const std::shared_ptr<Widget>& widget, ModalBackground background) {
    // The modal loop runs on the OS window that holds the given widget.
    showModal(widget->window(), background);
}

void GuiWindow::showModal(OSWindow* osWindow, ModalBackground background) {
    m_modal = new Modal(osWindow, background);
    RenderDevice* rd = m_modal->renderDevice;

    const Rect2D& viewport = m_modal->viewport;
    const bool anySize = GLCaps::supports_GL_ARB_texture_non_power_of_two();
    // Without non-power-of-two texture support, the copy uses a fixed 512 by 512 texture instead
    // of the viewport's size.
    const int width = anySize ? int(viewport.width()) : 512;
    const int height = anySize ? int(viewport.height()) : 512;
    m_modal->screen = Texture::createEmpty("Old screen image", width, height, ImageFormat::RGB8(), Texture::DIM_2D,
                                           Texture::Settings::video());
    const GLenum oldReadBuffer = rd->renderState().readBuffer;
    // The front buffer holds the image now shown; the previous read buffer is restored so later
    // reads are unaffected.
    rd->setReadBuffer(GL_FRONT);
    rd->copyTextureFromScreen(m_modal->screen, viewport);
    rd->setReadBuffer(oldReadBuffer);

    const std::shared_ptr<GuiWindow> self = sharedThis<GuiWindow>();
    // Only this window is in the private manager, so it alone gets events and focus while the
    // application's manager is not run.
    m_modal->manager->add(self);
    m_modal->manager->setFocusedWidget(self, true);
    m_visible = true;
    // A do-while, so at least one frame runs. The loop ends when anything sets m_visible to false,
    // such as a CLOSE_HIDE close.
    do {
        modalFrame();
    } while (m_visible);

    // The private manager let go of the window; it belongs to no manager now.
    m_modal->manager->remove(self);
    // m_modal is reset so that modalFrame, which dereferences it, is valid only during showModal.
    delete m_modal;
    m_modal = nullptr;
}

void GuiWindow::modalFrame() {
    Modal& modal = *m_modal;
    RenderDevice* rd = modal.renderDevice;

    modal.userInput->beginEvents();
    TEvent event;
    while (modal.osWindow->pollEvent(event)) {
        // Routed as the application's loop routes its events: from the top widget down.
        if (!WidgetManager::dispatchEvent(event, modal.manager)) {
            if (event.type == TEventType::QUIT) {
                std::exit(0);
            }
            modal.userInput->processEvent(event);
        }
    }
    modal.userInput->endEvents();

    // Simulation advances by a fixed 1/60 second per frame, whatever time actually passes, and
    // each frame sleeps 15 ms.
    const double step = 1.0 / 60.0;
    modal.manager->onUserInput(modal.userInput);
    modal.manager->onNetwork();
    modal.manager->onSimulation(step, step, step);
    modal.manager->onAI();
    System::sleep(0.015);

    rd->beginFrame();
    rd->push2D();
    rd->setTexture(0, modal.screen);
    // The flip is applied only when no framebuffer object is bound.
    if (rd->drawFramebuffer() == nullptr) {
        const float flipY[16] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
        rd->setTextureMatrix(0, flipY);
    }
    const Rect2D& area = modal.viewport;
    switch (modal.background) {
    case MODAL_PLAIN:
        rd->setColor(Color4(1, 1, 1, 1));
        drawRectangle(rd, area, true);
        break;
    case MODAL_DARKEN:
        // Each case first draws the frozen image with a colour; DARKEN uses half intensity.
        rd->setColor(Color4(0.5f, 0.5f, 0.5f, 1));
        drawRectangle(rd, area, true);
        break;
    case MODAL_FADE:
        rd->setColor(Color4(0.6f, 0.6f, 0.6f, 1));
        drawRectangle(rd, area, true);
        rd->setTexture(0, nullptr);
        // With GL_ONE, GL_ONE the second, untextured quad adds its colour to the image. Under FADE
        // a black pixel ends at 0.3 and a white one at 0.6 + 0.3 = 0.9.
        rd->setBlendFunc(GL_ONE, GL_ONE);
        rd->setColor(Color4(0.3f, 0.3f, 0.3f, 1));
        drawRectangle(rd, area, false);
        break;
    case MODAL_BRIGHTEN:
        rd->setColor(Color4(1, 1, 1, 1));
        drawRectangle(rd, area, true);
        rd->setTexture(0, nullptr);
        rd->setBlendFunc(GL_ONE, GL_ONE);
        // BRIGHTEN adds 0.4 on top of the full-intensity image.
        rd->setColor(Color4(0.4f, 0.4f, 0.4f, 1));
        drawRectangle(rd, area, false);
        break;
    }
    // Ends the background's 2D state before the posed surfaces push their own.
    rd->popState();

    Array<std::shared_ptr<Surface>> posed;
    Array<std::shared_ptr<Surface2D>> posed2D;
    // The window poses itself only while visible, so the frame in which it is hidden draws the
    // background alone.
    modal.manager->onPose(posed, posed2D);
    if (posed2D.size() > 0) {
        rd->push2D();
        // Surfaces are sorted before drawing; the window reports depth through its depth() method.
        Surface2D::sort(posed2D);
        for (int i = 0; i < posed2D.size(); ++i) {
            posed2D[i]->render(rd);
        }
        rd->popState();
    }
    rd->endFrame();
}

} // namespace Tarrow
