// Our skin drawn under the GPU: a window with controls rendered into a framebuffer and read back,
// clipping of client rectangles, and icons drawn at their size around their anchor.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/gui/IconSet.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Tarrow {
namespace {

class GuiThemeGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        framebuffer = colorTarget("GuiThemeGLTest::color", width, height);
    }

    void TearDown() override {
        framebuffer.reset();
        GuiOnDeviceTest::TearDown();
    }

    /** Runs draw between the theme's begin and end into the cleared framebuffer and reads it back. */
    template <class Draw>
    void render(Draw draw) {
        device->push2D(framebuffer);
        device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
        device->clear();
        theme->beginRendering(device.get());
        draw();
        theme->endRendering();
        picture = device->screenshotImage(false, false);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    Color4uint8 at(int x, int y) const {
        Color4uint8 c;
        picture->get(Vector2int32(x, y), c);
        return c;
    }

    static bool near(const Color4uint8& c, int r, int g, int b, int tolerance = 6) {
        return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
    }

    static constexpr int width = 360;
    static constexpr int height = 260;
    std::shared_ptr<Framebuffer> framebuffer;
    std::shared_ptr<Image> picture;
};

TEST_F(GuiThemeGLTest, aSkinnedWindowShowsTheSkinsColours) {
    const Rect2D window = Rect2D::xywh(20, 16, 320, 224);
    const Rect2D client = theme->windowToClientBounds(window, GuiTheme::WindowStyle::NORMAL);
    render([&] {
        theme->renderWindow(window, true, true, false, false, "Depth of Field", GuiTheme::WindowStyle::NORMAL);
        theme->pushClientRect(client);
        theme->renderPane(Rect2D::xywh(0, 0, 150, 110), "Visualize", GuiTheme::PaneStyle::ORNATE);
        theme->renderRadioButton(Rect2D::xywh(8, 22, 130, 20), true, false, true, "Output");
        theme->renderRadioButton(Rect2D::xywh(8, 44, 130, 20), true, true, false, "Signed CoC");
        theme->renderCheckBox(Rect2D::xywh(8, 66, 130, 20), false, false, true, "Region");
        theme->renderButton(Rect2D::xywh(160, 0, 120, 26), true, false, false, "Output", GuiTheme::ButtonStyle::NORMAL);
        theme->renderButton(Rect2D::xywh(160, 32, 120, 26), true, true, true, "Pressed", GuiTheme::ButtonStyle::NORMAL);
        theme->renderHorizontalSlider(Rect2D::xywh(160, 64, 140, 20), 0.3f, true, true, "Focus", 50);
        theme->renderTextBox(Rect2D::xywh(0, 120, 290, 24), true, true, "Radius", 60, GuiText("0.25"), GuiText("|"), 4,
                             GuiTheme::TextBoxStyle::NORMAL);
        theme->renderDropDownList(Rect2D::xywh(0, 150, 290, 24), true, false, false, GuiText("Physical"), "Model", 60);
        theme->renderHorizontalScrollBar(Rect2D::xywh(0, 180, 290, 15), 1, 3, false);
        theme->popClientRect();
    });
    TarrowTest::saveTestFrame(*picture, "GuiThemeGLTest-window");
    EXPECT_EQ(theme->delayedTextCount(), 0) << "every queued caption was drawn";

    // The title bar runs from a near-white top to a light grey; the client area is the body colour.
    const Color4uint8 titleTop = at(200, int(window.y0()) + 3);
    const Color4uint8 titleBottom = at(200, int(window.y0()) + 20);
    EXPECT_TRUE(near(titleTop, 252, 252, 253)) << int(titleTop.r) << " " << int(titleTop.g) << " " << int(titleTop.b);
    EXPECT_TRUE(near(titleBottom, 233, 236, 240)) << int(titleBottom.r) << " " << int(titleBottom.g);
    const Color4uint8 body = at(int(client.x1()) - 10, int(client.y1()) - 10);
    EXPECT_TRUE(near(body, 246, 247, 249, 2)) << int(body.r) << " " << int(body.g) << " " << int(body.b);
    // Outside the window the background shows, a little darker below it where the shadow falls.
    EXPECT_TRUE(near(at(4, 4), 77, 115, 153, 2));
    const Color4uint8 shadow = at(180, int(window.y1()) + 2);
    EXPECT_LT(shadow.b, 150) << "shadow under the window";
    // The close button sits at the left of the title ("osx" skin) and is red.
    const Rect2D close = theme->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::NORMAL);
    const Color4uint8 closeColor = at(int(close.center().x), int(close.center().y));
    EXPECT_LT(close.x1(), window.center().x);
    EXPECT_GT(closeColor.r, 200);
    EXPECT_LT(closeColor.g, 130);
    // The caption is dark ink centred in the title.
    int ink = 0;
    for (int x = 140; x < 220; ++x) {
        for (int y = int(window.y0()) + 4; y < int(window.y0()) + 22; ++y) {
            ink += at(x, y).r < 120 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 30) << "caption text in the title";
}

TEST_F(GuiThemeGLTest, clientRectanglesClipAndMoveTheOrigin) {
    render([&] {
        theme->pushClientRect(Rect2D::xywh(100, 100, 40, 40));
        // Much larger than the client rectangle: only its inside may show.
        theme->renderSelection(Rect2D::xywh(-50, -50, 200, 200));
        theme->pushClientRect(Rect2D::xywh(500, 500, 10, 10)); // wholly outside: clips everything
        theme->renderSelection(Rect2D::xywh(-600, -600, 1000, 1000));
        theme->popClientRect();
        theme->popClientRect();
        theme->renderSelection(Rect2D::xywh(10, 10, 20, 20));
    });
    const auto isSelection = [&](int x, int y) { return at(x, y).b > 200 && at(x, y).r < 120; };
    EXPECT_TRUE(isSelection(120, 120));
    EXPECT_TRUE(isSelection(101, 101));
    EXPECT_FALSE(isSelection(98, 120)) << "clipped at the client rectangle";
    EXPECT_FALSE(isSelection(120, 142));
    EXPECT_FALSE(isSelection(300, 200)) << "the empty clip drew nothing";
    EXPECT_TRUE(isSelection(20, 20)) << "the outer clip and origin are back after the pops";
}

TEST_F(GuiThemeGLTest, aPauseHandsOverTheDeviceWithoutTheAtlasOrItsScale) {
    // A control drawing its own geometry in the pause must see texture coordinates as it sends them.
    GLboolean textured = GL_TRUE;
    float paused[16] = {};
    render([&] {
        theme->renderSelection(Rect2D::xywh(10, 10, 20, 20));
        theme->pauseRendering();
        glActiveTexture(GL_TEXTURE0);
        textured = glIsEnabled(GL_TEXTURE_2D);
        glGetFloatv(GL_TEXTURE_MATRIX, paused);
        theme->resumeRendering();
        theme->renderSelection(Rect2D::xywh(40, 10, 20, 20));
    });
    EXPECT_FALSE(textured);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(paused[i], i % 5 == 0 ? 1.0f : 0.0f) << "texture matrix element " << i;
    }
    EXPECT_EQ(at(50, 20), at(20, 20)) << "the skin draws as before the pause";
}

TEST_F(GuiThemeGLTest, iconsAreDrawnAtTheirSizeAroundTheAnchor) {
    const std::shared_ptr<IconSet> icons = IconSet::fromFile(String(TARROW_DATA_FILES_DIR) + "/icon/quill.icn");
    const GuiText icon(icons->get("22x22/devices/camera-photo.png"));
    render([&] {
        theme->renderLabel(Rect2D::xywh(89, 89, 22, 22), icon, TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE, true, false);
    });
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!near(at(x, y), 77, 115, 153, 3)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    EXPECT_GE(x0, 89);
    EXPECT_GE(y0, 89);
    EXPECT_LE(x1, 110);
    EXPECT_LE(y1, 110);
    EXPECT_GT(x1 - x0, 12) << "the icon is drawn, at its 22-pixel size";
    EXPECT_EQ(theme->delayedImageCount(), 0) << "and no longer queued";
    // Where the icon is opaque, the picture shows its texels one to one, upright.
    const std::shared_ptr<Image> atlas = icon.iconTexture()->toImage(ImageFormat::RGBA8());
    const Vector2int32 source(int(icon.iconSourceRect().x0()), int(icon.iconSourceRect().y0()));
    int opaque = 0, unlike = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            Color4uint8 texel;
            atlas->get(source + Vector2int32(x, y), texel);
            if (texel.a == 255) {
                ++opaque;
                unlike += near(at(89 + x, 89 + y), texel.r, texel.g, texel.b, 3) ? 0 : 1;
            }
        }
    }
    EXPECT_GT(opaque, 20);
    EXPECT_EQ(unlike, 0) << "of " << opaque << " opaque texels";
    EXPECT_EQ(theme->delayedImages(icon.iconTexture()).size(), 0);
}

// A pane queues its caption above its frame. A window drawn after it in the same batch covers that
// caption: text queued before a window is drawn under its frame, not over it at the end.
TEST_F(GuiThemeGLTest, aWindowCoversTheTextQueuedBeforeIt) {
    const Rect2D pane = Rect2D::xywh(20, 60, 150, 80);
    const Rect2D window = Rect2D::xywh(10, 10, 250, 200);
    const auto inkOverCaption = [&] {
        int ink = 0;
        for (int x = int(pane.x0()); x < int(pane.x0()) + 60; ++x) {
            for (int y = int(pane.y0()); y < int(pane.y0()) + 16; ++y) {
                ink += at(x, y).r < 120 ? 1 : 0;
            }
        }
        return ink;
    };
    render([&] {
        theme->renderPane(pane, "Visualize", GuiTheme::PaneStyle::SIMPLE);
        const Array<GuiTheme::Text> queued = theme->delayedTexts(theme->defaultTextStyle().font);
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued[0].text, "Visualize");
    });
    ASSERT_GT(inkOverCaption(), 20) << "the caption is drawn above the pane's frame";
    render([&] {
        theme->renderPane(pane, "Visualize", GuiTheme::PaneStyle::SIMPLE);
        theme->renderWindow(window, true, false, false, false, "", GuiTheme::WindowStyle::NORMAL);
    });
    EXPECT_EQ(inkOverCaption(), 0) << "under the window's body";
}

// Each scroll bar draws its track along the whole bar, not only the thumb and end buttons.
TEST_F(GuiThemeGLTest, scrollBarsDrawTheirTracks) {
    const Rect2D horizontal = Rect2D::xywh(20, 20, 200, 15);
    const Rect2D vertical = Rect2D::xywh(250, 20, 15, 200);
    render([&] {
        theme->renderHorizontalScrollBar(horizontal, 0, 3, false);
        theme->renderVerticalScrollBar(vertical, 0, 3, false);
    });
    TarrowTest::saveTestFrame(*picture, "GuiThemeGLTest-scrollBars");
    // Past the thumb (a third of the track, at its start), short of the far button.
    const Rect2D hTrack = theme->horizontalScrollBarToBarBounds(horizontal);
    const Rect2D vTrack = theme->verticalScrollBarToBarBounds(vertical);
    for (const Vector2& p : {Vector2(hTrack.x0() + hTrack.width() * 0.7f, hTrack.center().y),
                             Vector2(vTrack.center().x, vTrack.y0() + vTrack.height() * 0.7f)}) {
        EXPECT_FALSE(near(at(int(p.x), int(p.y)), 77, 115, 153, 12)) << p.x << ", " << p.y;
    }
}

TEST_F(GuiThemeGLTest, aWindowDrawsItsPanesAndControlsInPlace) {
    int mode = 1;
    bool lens = true;
    const std::shared_ptr<GuiWindow> window =
        GuiWindow::create("Control Window", theme, Rect2D::xywh(20, 20, 100, 50), GuiTheme::WindowStyle::NORMAL);
    GuiPane* visualize = window->pane()->addPane("Visualize", GuiTheme::PaneStyle::ORNATE);
    visualize->addRadioButton("Output", 0, Pointer<int>(&mode));
    GuiRadioButton* coc = visualize->addRadioButton("Signed CoC", 1, Pointer<int>(&mode));
    window->pane()->addCheckBox("Physical lens", &lens);
    window->pack();
    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
    device->clear();
    window->render(device.get());
    picture = device->screenshotImage(false, false);
    device->popState();
    TarrowTest::saveTestFrame(*picture, "GuiThemeGLTest-controls");

    // The selected radio button's box: left edge of its rectangle, centred vertically, in the accent blue.
    const Vector2 corner = window->clientRect().min() + window->pane()->clientRect().min() +
                           visualize->clientRect().min() + coc->rect().min();
    const Color4uint8 dot = at(int(corner.x) + 3, int(corner.y + coc->rect().height() / 2));
    EXPECT_GT(dot.b, 200);
    EXPECT_LT(dot.r, 110);
    EXPECT_LE(window->rect().x1(), float(width)) << "packed to its controls";
}

TEST_F(GuiThemeGLTest, aTextBoxPutsItsCursorAfterTheCharactersBeforeItAtTheTextsOwnSize) {
    // Wide letters at a size of their own, far from the theme's, and a large red cursor that is easy
    // to find. The cursor is centred on its place, so at the start its left half is clipped: its
    // right edge is measured.
    const GuiText text("WWWW", nullptr, 30.0f);
    const GuiText cursor("M", nullptr, 24.0f, Color4(1, 0, 0, 1));
    const auto cursorRight = [&](int position) {
        render([&] {
            theme->renderTextBox(Rect2D::xywh(20, 20, 300, 60), true, true, "", 0, text, cursor, position,
                                 GuiTheme::TextBoxStyle::NORMAL);
        });
        int right = -1;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const Color4uint8 c = at(x, y);
                if (c.r > 150 && c.g < 100 && c.b < 100) {
                    right = x;
                }
            }
        }
        return right;
    };
    const int atStart = cursorRight(0);
    ASSERT_GT(atStart, 20) << "the cursor is drawn, in the box";
    EXPECT_LT(atStart, 20 + font->bounds("M", 24.0f).x) << "around the box's left edge";
    EXPECT_NEAR(cursorRight(1) - atStart, font->bounds("W", 30.0f).x, 2.0f) << "one letter at 30 pixels further";
    EXPECT_NEAR(cursorRight(2) - atStart, font->bounds("WW", 30.0f).x, 2.0f);
}

// Text wider than the field scrolls by the width inside the field's text pads, so that the cursor
// at the end is centred on the right edge of that area, never past it.
TEST_F(GuiThemeGLTest, aTextBoxScrollsByItsClientWidthSoTheCursorStaysInside) {
    const GuiText text("WWWWWWWWWWWWWWWW", nullptr, 30.0f);
    const GuiText cursor("M", nullptr, 24.0f, Color4(1, 0, 0, 1));
    const Rect2D bounds = Rect2D::xywh(20, 20, 300, 60);
    const GuiTheme::Pad& pad = theme->textBoxStyle().textPad;
    ASSERT_GT(pad.topLeft.x + pad.bottomRight.x, 2.0f) << "the field and the area inside it differ";
    const float clientLeft = bounds.x0() + pad.topLeft.x;
    const float clientRight = bounds.x1() - pad.bottomRight.x;
    ASSERT_GT(font->bounds(text.text(), 30.0f).x, clientRight - clientLeft + 30.0f);
    // The leftmost and rightmost columns of the red cursor.
    const auto cursorColumns = [&](int position) {
        render([&] {
            theme->renderTextBox(bounds, true, true, "", 0, text, cursor, position, GuiTheme::TextBoxStyle::NORMAL);
        });
        int left = width, right = -1;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const Color4uint8 c = at(x, y);
                if (c.r > 150 && c.g < 100 && c.b < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return std::pair{left, right};
    };
    // Unscrolled, the cursor after two letters shows where its ink lies around its place.
    const auto [left2, right2] = cursorColumns(2);
    ASSERT_LT(right2, int(clientRight));
    const float inkLeft = float(left2) - (clientLeft + font->bounds("WW", 30.0f).x);
    const auto [leftEnd, rightEnd] = cursorColumns(16);
    EXPECT_NEAR(float(leftEnd), clientRight + inkLeft, 1.5f) << "centred on the right edge of the area";
    EXPECT_LT(rightEnd, int(clientRight) + 1) << "and clipped there";
}

TEST_F(GuiThemeGLTest, aScrollPaneFramesItsViewWithTheUnfocusedTextBoxBorder) {
    const std::shared_ptr<GuiWindow> window =
        GuiWindow::create("Scene", theme, Rect2D::xywh(0, 0, 300, 200), GuiTheme::WindowStyle::NORMAL);
    GuiScrollPane* scroll = window->pane()->addScrollPane(true, false, 0);
    const Rect2D bounds = Rect2D::xywh(30, 40, 200, 120);
    scroll->setRect(bounds);
    render([&] { scroll->render(device.get(), theme); });
    const std::shared_ptr<Image> drawn = picture;
    ASSERT_FALSE(scroll->verticalBarNeeded()) << "an empty view needs no bar, so the border spans the pane";
    render([&] { theme->renderTextBoxBorder(bounds, true, false); });
    const std::shared_ptr<Image> defocused = picture;
    render([&] { theme->renderTextBoxBorder(bounds, true, true); });
    const std::shared_ptr<Image> focused = picture;

    const auto rgb = [](const Image& image, int x, int y) {
        Color4uint8 c;
        image.get(Vector2int32(x, y), c);
        return (int(c.r) << 16) | (int(c.g) << 8) | int(c.b);
    };
    int stateDifferences = 0;
    // Through the frame's left and top edges, from outside to well inside.
    for (int i = -2; i < 8; ++i) {
        for (const Vector2int32 p : {Vector2int32(30 + i, 100), Vector2int32(130, 40 + i)}) {
            EXPECT_EQ(rgb(*drawn, p.x, p.y), rgb(*defocused, p.x, p.y)) << p.x << ", " << p.y;
            stateDifferences += rgb(*focused, p.x, p.y) != rgb(*defocused, p.x, p.y) ? 1 : 0;
        }
    }
    EXPECT_GT(stateDifferences, 0) << "the skin's focused border looks different";
}

// A dialog that closes itself after a few frames of its modal loop.
class SelfClosingDialog : public GuiWindow {
public:
    explicit SelfClosingDialog(const std::shared_ptr<GuiTheme>& theme)
        : GuiWindow("Save", theme, Rect2D::xywh(4, 4, 50, 40), GuiTheme::WindowStyle::DIALOG, CLOSE_HIDE) {}
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealStep) override {
        GuiWindow::onSimulation(realTimeStep, simulationTimeStep, idealStep);
        steps.push_back(simulationTimeStep);
        if (steps.size() == 3) {
            setVisible(false);
        }
    }
    std::vector<double> steps;
};

TEST_F(GuiThemeGLTest, aModalWindowRunsItsOwnFramesUntilItIsHidden) {
    const std::shared_ptr<SelfClosingDialog> dialog(new SelfClosingDialog(theme));
    dialog->showModal(window, GuiWindow::MODAL_FADE);
    EXPECT_EQ(dialog->steps.size(), 3u) << "one simulation step per modal frame, until hidden";
    EXPECT_DOUBLE_EQ(dialog->steps[0], 1.0 / 60.0);
    EXPECT_FALSE(dialog->visible());
    EXPECT_EQ(dialog->manager(), nullptr) << "the private manager let the window go";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/** Notes and takes every key press it is offered. */
class KeyTaker : public Widget {
public:
    KeyTaker(std::string name, std::vector<std::string>& trace) : m_name(std::move(name)), m_trace(trace) {}
    bool onEvent(const TEvent& event) override {
        if (event.type != TEventType::KEY_DOWN) {
            return false;
        }
        m_trace.push_back(m_name);
        return true;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_trace;
};

// A dialog whose private loop holds a second widget above it: the dialog keeps the focus, yet a key
// press goes to the widget on top, as in the application's own loop, and the dialog never sees it.
class DialogUnderAWidget : public SelfClosingDialog {
public:
    DialogUnderAWidget(const std::shared_ptr<GuiTheme>& theme, OSWindow* osWindow)
        : SelfClosingDialog(theme), m_osWindow(osWindow), m_above(std::make_shared<KeyTaker>("above", trace)) {}
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealStep) override {
        if (steps.empty()) {
            manager()->add(m_above);
            manager()->setFocusedWidget(m_above, true);
            manager()->setFocusedWidget(sharedThis<Widget>(), false);
            TEvent press;
            press.key.type = TEventType::KEY_DOWN;
            press.key.state = 1;
            press.key.sym = 'k';
            m_osWindow->fireEvent(press);
        }
        SelfClosingDialog::onSimulation(realTimeStep, simulationTimeStep, idealStep);
    }
    bool onEvent(const TEvent& event) override {
        if (event.type == TEventType::KEY_DOWN) {
            trace.push_back("dialog");
            return true;
        }
        return SelfClosingDialog::onEvent(event);
    }
    std::vector<std::string> trace;

private:
    OSWindow* m_osWindow;
    std::shared_ptr<KeyTaker> m_above;
};

TEST_F(GuiThemeGLTest, aModalWindowsLoopGivesAnEventToTheUpperOfTwoWidgetsThatWouldTakeIt) {
    const std::shared_ptr<DialogUnderAWidget> dialog(new DialogUnderAWidget(theme, window));
    dialog->showModal(window, GuiWindow::MODAL_PLAIN);
    EXPECT_EQ(dialog->steps.size(), 3u);
    EXPECT_EQ(dialog->trace, std::vector<std::string>{"above"});
}

// Closing the program while a dialog waits for an answer ends the program as a clean quit does.
TEST_F(GuiThemeGLTest, aQuitDuringAModalWindowEndsTheProgramNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TEvent quit;
            quit.type = TEventType::QUIT;
            window->fireEvent(quit);
            const std::shared_ptr<SelfClosingDialog> dialog(new SelfClosingDialog(theme));
            dialog->showModal(window, GuiWindow::MODAL_PLAIN);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

// Events that nobody in a dialog's loop takes go to its own input; only a quit ends the program.
TEST_F(GuiThemeGLTest, eventsNobodyTakesDuringAModalWindowLeaveTheProgramRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TEvent motion;
            motion.motion.type = TEventType::MOUSE_MOTION;
            motion.motion.x = 300;
            motion.motion.y = 200;
            window->fireEvent(motion);
            TEvent release;
            release.key.type = TEventType::KEY_UP;
            release.key.sym = 'k';
            window->fireEvent(release);
            const std::shared_ptr<SelfClosingDialog> dialog(new SelfClosingDialog(theme));
            dialog->showModal(window, GuiWindow::MODAL_PLAIN);
            std::_Exit(dialog->steps.size() == 3 ? 2 : 3);
        },
        ::testing::ExitedWithCode(2), "");
}

TEST_F(GuiThemeGLTest, aModalWindowShowsTheScreenItOpenedOverUprightBehindItsBackground) {
    // Quadrants of their own colours, listed row 0 at the top: a flip or a turn of the image shows.
    const Color4uint8 quadrants[4] = {Color4uint8(200, 40, 100, 255), Color4uint8(40, 200, 60, 255),
                                      Color4uint8(100, 60, 200, 255), Color4uint8(160, 120, 20, 255)};
    const int half = windowSize / 2;
    // What each background makes of a channel c in [0, 1]: c * scale + add, at most 1.
    const struct {
        GuiWindow::ModalBackground background;
        float scale;
        float add;
    } cases[] = {{GuiWindow::MODAL_PLAIN, 1.0f, 0.0f},
                 {GuiWindow::MODAL_DARKEN, 0.5f, 0.0f},
                 {GuiWindow::MODAL_FADE, 0.6f, 0.3f},
                 {GuiWindow::MODAL_BRIGHTEN, 1.0f, 0.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.background));
        // Drawn straight into the front buffer, which is what the dialog copies: the test window is
        // never shown, so a swap would not bring the picture there.
        device->push2D();
        device->setDrawBuffer(GL_FRONT);
        for (int q = 0; q < 4; ++q) {
            Draw::rect2D(Rect2D::xywh(float((q % 2) * half), float((q / 2) * half), float(half), float(half)),
                         device.get(), Color4(quadrants[q]));
        }
        device->popState();

        // The dialog hides itself in its third frame, which therefore shows the background alone.
        const std::shared_ptr<SelfClosingDialog> dialog(new SelfClosingDialog(theme));
        dialog->showModal(window, c.background);
        capture();
        TarrowTest::saveTestFrame(*image, "GuiThemeGLTest-modal" + std::to_string(int(c.background)));
        for (int q = 0; q < 4; ++q) {
            const Color4uint8 got = pixel((q % 2) * half + half / 2, (q / 2) * half + half / 2);
            const uint8_t shown[3] = {got.r, got.g, got.b};
            const uint8_t drawn[3] = {quadrants[q].r, quadrants[q].g, quadrants[q].b};
            for (int i = 0; i < 3; ++i) {
                const float expected = std::min(1.0f, float(drawn[i]) / 255.0f * c.scale + c.add) * 255.0f;
                EXPECT_NEAR(shown[i], expected, 3.0f) << "quadrant " << q << ", channel " << i;
            }
        }
    }
}

} // namespace
} // namespace Tarrow
