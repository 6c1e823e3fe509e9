// The curve, frame and film editors drawn for real: the curve's pixels where the math puts them, a
// spline changed by the program pulled back into range by drawing, and pictures to look at.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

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

#include <algorithm>
#include <cmath>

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

    /** The window over a blue-grey background, saved with the other test frames, row 0 at the top. */
    std::shared_ptr<Image> render(const String& frameName) {
        const int w = int(guiWindow->rect().x1()) + 1;
        const int h = int(guiWindow->rect().y1()) + 1;
        const std::shared_ptr<Image> picture = drawWindow(*guiWindow, colorTarget("GuiEditorsGLTest::window", w, h));
        TarrowTest::saveTestFrame(*picture, frameName);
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
    const std::shared_ptr<Image> picture = render("GuiEditorsGLTest-functionBox");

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

    // The grid: ten lines each way, evenly from edge to edge, the last ones in the plot's last
    // column and row. A line is a run of grey across most of the plot (the curve and points cross it).
    const Rect2D plot = Rect2D::xywh(origin + box->plotBounds().min(), box->plotBounds().extent());
    const auto greyRun = [&](bool vertical, int at) {
        int grey = 0;
        const int length = int(vertical ? plot.height() : plot.width());
        for (int s = 0; s < length; ++s) {
            Color4uint8 c;
            picture->get(vertical ? Vector2int32(at, int(plot.y0()) + s) : Vector2int32(int(plot.x0()) + s, at), c);
            grey += c.r == c.g && c.g == c.b && c.r > 200 && c.r < 250;
        }
        return grey > length * 3 / 4;
    };
    for (int i = 0; i < 10; ++i) {
        for (bool vertical : {true, false}) {
            const float start = vertical ? plot.x0() : plot.y0();
            const float end = vertical ? plot.x1() : plot.y1();
            const int line = std::min(int(start + float(i) * (end - start) / 9.0f), int(end) - 1);
            EXPECT_TRUE(greyRun(vertical, line - 1) || greyRun(vertical, line) || greyRun(vertical, line + 1))
                << (vertical ? "vertical line " : "horizontal line ") << i;
        }
    }

    // A program change out of range is pulled back within ten draws of any function box.
    const auto draw = [&] {
        device->push2D();
        guiWindow->render(device.get());
        device->popState();
    };
    spline.control[1] = 1.7f;
    spline.time[2] = 4.0f;
    for (int i = 0; i < 10 && spline.control[1] != 1.0f; ++i) {
        draw();
    }
    EXPECT_EQ(spline.control[1], 1.0f);
    EXPECT_EQ(spline.time[2], 1.0f);
    // From that draw on, every tenth one: nine more leave a new change alone, the tenth mends it.
    spline.control[1] = -0.5f;
    for (int i = 0; i < 9; ++i) {
        draw();
    }
    EXPECT_EQ(spline.control[1], -0.5f);
    draw();
    EXPECT_EQ(spline.control[1], 0.0f);
}

TEST_F(GuiEditorsGLTest, frameBoxAndFilmEditorLookRight) {
    CoordinateFrame frame = CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 45, 10, 5);
    guiWindow->pane()->addFrameBox(&frame, true)->setWidth(280);
    FilmSettings film;
    film.makeGui(guiWindow->pane(), 10.0f, 260.0f, 2.0f);
    guiWindow->pack();
    const std::shared_ptr<Image> picture = render("GuiEditorsGLTest-film");
    EXPECT_GT(picture->height(), 376) << "every control of the film editor shows";
}

// A frame box draws in its own client area and leaves the offset and clip as it found them for
// the controls after it.
TEST_F(GuiEditorsGLTest, aFrameBoxLeavesTheOffsetAndClipToTheControlsAfterIt) {
    CoordinateFrame frame;
    GuiFrameBox* box = guiWindow->pane()->addFrameBox(&frame, true);
    box->setPosition(15, 30);
    device->push2D();
    theme->beginRendering(device.get());
    theme->pushClientRect(Rect2D::xywh(10, 20, 280, 100));
    const Vector3 offset = device->objectToWorldMatrix().translation;
    const Rect2D clip = device->clip2D();
    box->render(device.get(), theme);
    EXPECT_EQ(device->objectToWorldMatrix().translation, offset);
    EXPECT_EQ(device->clip2D(), clip);
    theme->popClientRect();
    theme->endRendering();
    device->popState();
}

TEST_F(GuiEditorsGLTest, eachAngleOfTheFrameBoxStandsApartFromItsAxisLetter) {
    CoordinateFrame frame;
    GuiFrameBox* box = guiWindow->pane()->addFrameBox(&frame, true);
    box->setWidth(280);
    guiWindow->pack();
    const std::shared_ptr<Image> picture = render("GuiEditorsGLTest-frameBoxCaption");
    const Vector2 corner = guiWindow->clientRect().min() + guiWindow->pane()->clientRect().min() + box->rect().min();
    const auto at = [&](int x, int y) {
        Color3 c;
        picture->get(Vector2int32(x, y), c);
        return c;
    };
    const Color3 background = at(int(corner.x) + 1, int(corner.y) + 1);
    // Runs of inked columns (a pixel well off the background) over rows [y0, y1) of the box, from
    // after "xyz" to the text field's white inside.
    const auto runs = [&](int y0, int y1) {
        Array<Vector2int32> found;
        const int middle = int(corner.y) + 12;
        for (int x = int(corner.x) + 17; x < picture->width() && at(x, middle).min() < 0.99f; ++x) {
            bool inked = false;
            for (int y = int(corner.y) + y0; y < int(corner.y) + y1; ++y) {
                const Color3 d = at(x, y) - background;
                inked = inked || std::sqrt(d.r * d.r + d.g * d.g + d.b * d.b) > 0.3f;
            }
            if (inked && (found.empty() || found.last().y != x - 1)) {
                found.append(Vector2int32(x, x));
            } else if (inked) {
                found.last().y = x;
            }
        }
        return found;
    };
    // Above the axis letters only the thetas show; over the whole height each theta with its
    // letter. The letters stand mostly clear to the right of their thetas.
    const Array<Vector2int32> thetas = runs(0, 13);
    const Array<Vector2int32> groups = runs(0, 25);
    ASSERT_EQ(thetas.size(), 3);
    ASSERT_EQ(groups.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(groups[k].x, thetas[k].x) << k;
        EXPECT_GE(groups[k].y - thetas[k].y, 3) << k;
    }
}

} // namespace
} // namespace Tarrow
