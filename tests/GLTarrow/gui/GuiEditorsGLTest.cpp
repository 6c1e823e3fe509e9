// The curve, frame and film editors drawn for real: the curve's pixels where the math puts them, a
// spline changed by the program pulled back into range by drawing, and pictures to look at.
#include <GuiOnDeviceTest.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiFunctionBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/render/FilmSettings.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

class GuiEditorsGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        guiWindow = GuiWindow::create("Editors", theme, Rect2D::xywh(0, 0, 300, 200), GuiTheme::WindowStyle::NORMAL);
    }

    void TearDown() override {
        guiWindow.reset();
        GuiOnDeviceTest::TearDown();
    }

    /** The window over a blue-grey background, saved under /tmp, row 0 at the top. */
    std::shared_ptr<Image> render(const String& pngName) {
        const int w = int(guiWindow->rect().x1()) + 1;
        const int h = int(guiWindow->rect().y1()) + 1;
        const std::shared_ptr<Image> picture = drawWindow(*guiWindow, colorTarget("GuiEditorsGLTest::window", w, h));
        picture->save("/tmp/" + pngName);
        return picture;
    }

    std::shared_ptr<GuiWindow> guiWindow;
};

TEST_F(GuiEditorsGLTest, theCurveIsDrawnWhereTheSplinePutsItAndDrawingPullsItIntoRange) {
    Spline<float> spline;
    spline.append(0.0f, 0.0f);
    spline.append(0.5f, 0.8f);
    spline.append(1.0f, 1.0f);
    GuiFunctionBox* box = guiWindow->pane()->addFunctionBox("Tone Curve", &spline);
    box->setSize(200, 150);
    guiWindow->pack();
    const std::shared_ptr<Image> picture = render("GuiEditorsGLTest-functionBox.png");

    const Vector2 origin = guiWindow->clientRect().min() + guiWindow->pane()->clientRect().min();
    const auto reddish = [&](const Vector2& p) {
        for (int dy = -2; dy <= 2; ++dy) {
            Color4uint8 c;
            picture->get(Vector2int32(int(p.x), int(p.y) + dy), c);
            if (c.r > 200 && c.r - c.g > 80 && c.r - c.b > 80) {
                return true;
            }
        }
        return false;
    };
    // Past t = 0.75 the cubic curve reaches 1 and runs along the plot's top, where it is clipped.
    for (float t : {0.15f, 0.3f, 0.62f}) {
        EXPECT_TRUE(reddish(origin + box->toPixel(t, spline.evaluate(t)))) << "the curve at time " << t;
    }
    EXPECT_FALSE(reddish(origin + box->toPixel(0.7f, 0.3f))) << "well away from the curve";

    // A program change out of range is pulled back within ten draws of any function box.
    spline.control[1] = 1.7f;
    spline.time[2] = 4.0f;
    for (int i = 0; i < 10; ++i) {
        device->push2D();
        guiWindow->render(device.get());
        device->popState();
    }
    EXPECT_EQ(spline.control[1], 1.0f);
    EXPECT_EQ(spline.time[2], 1.0f);
}

TEST_F(GuiEditorsGLTest, frameBoxAndFilmEditorLookRight) {
    CoordinateFrame frame = CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 45, 10, 5);
    guiWindow->pane()->addFrameBox(&frame, true)->setWidth(280);
    FilmSettings film;
    film.makeGui(guiWindow->pane(), 10.0f, 260.0f, 2.0f);
    guiWindow->pack();
    const std::shared_ptr<Image> picture = render("GuiEditorsGLTest-film.png");
    EXPECT_GT(picture->height(), 376) << "every control of the film editor shows";
}

} // namespace
} // namespace Tarrow
