// Texture boxes drawn for real: the visualisation shaders read back through channels, range, gamma
// and inversion; zoom, fit and panning; the size caption; saving (names, 2-D and unfolded cube
// maps); the texel read-out; and the inspector with its presets and read-out texts.
#include <GuiOnDeviceTest.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTextureBox.h>
#include <GLTarrow/gui/GuiTextureBoxInspector.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <TestFrames.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

class GuiTextureBoxGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        guiWindow = GuiWindow::create("Textures", theme, Rect2D::xywh(0, 0, 420, 300), GuiTheme::WindowStyle::NORMAL);
        manager->add(guiWindow);
        manager->setFocusedWidget(guiWindow);
        settle();
    }

    void TearDown() override {
        guiWindow.reset();
        GuiOnDeviceTest::TearDown();
    }

    /** The manager applies additions, removals and focus changes in the frame's input pass. */
    void settle() { inputPass(events.cursor); }

    /** A texture of float texels, rows given top first (row 0 is the first row of the data). */
    static std::shared_ptr<Texture> floatTexture(int w, int h, const std::vector<Color4>& texels,
                                                 const String& name = "GuiTextureBoxGLTest::texels") {
        return Texture::fromMemory(name, texels.data(), ImageFormat::RGBA32F(), w, h, 1, ImageFormat::RGBA32F(),
                                   Texture::DIM_2D, Texture::Settings::buffer());
    }

    /** One colour per face, +X, -X, +Y, -Y, +Z, -Z. */
    static constexpr Color4 cubeFaces[6] = {Color4(1, 0, 0, 1), Color4(0, 1, 1, 1), Color4(0, 1, 0, 1),
                                            Color4(1, 0, 1, 1), Color4(0, 0, 1, 1), Color4(1, 1, 0, 1)};

    /** A cube map of size x size faces, each of one colour, +X, -X, +Y, -Y, +Z, -Z. */
    static std::shared_ptr<Texture> cubeOfFaces(int size,
                                                const Texture::Settings& settings = Texture::Settings::cubeMap(),
                                                const Color4* colours = cubeFaces) {
        std::vector<std::vector<Color4>> data(6);
        Texture::MipsAndFaces bytes;
        bytes.append(Array<const void*>());
        for (int f = 0; f < 6; ++f) {
            data[size_t(f)].assign(size_t(size * size), colours[f]);
            bytes[0].append(data[size_t(f)].data());
        }
        return Texture::fromMemory("GuiTextureBoxGLTest::cube", bytes, ImageFormat::RGBA32F(), size, size, 1,
                                   ImageFormat::RGBA32F(), Texture::DIM_CUBE_MAP, settings);
    }

    /** Draws the box's texture over a target of the texture's size and reads it back (row 0 at the top in 2-D). */
    std::shared_ptr<Image> drawn(const GuiTextureBox* box, int w, int h) {
        const std::shared_ptr<Framebuffer> framebuffer = colorTarget("GuiTextureBoxGLTest::target", w, h);
        device->push2D(framebuffer);
        device->clear();
        box->drawTexture(device.get(), device->viewport());
        const std::shared_ptr<Image> picture = device->screenshotImage(false, false);
        device->popState();
        return picture;
    }

    /** The GUI window drawn over a blue-grey background, saved for a look, row 0 at the top. */
    std::shared_ptr<Image> renderWindow(const String& frameName, const GuiWindow* window = nullptr) {
        window = window != nullptr ? window : guiWindow.get();
        const int w = int(window->rect().x1()) + 1;
        const int h = int(window->rect().y1()) + 1;
        const std::shared_ptr<Texture> color = Texture::createEmpty("GuiTextureBoxGLTest::window", w, h,
                                                                    ImageFormat::RGBA8(), Texture::DIM_2D,
                                                                    Texture::Settings::buffer());
        const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(color);
        device->push2D(framebuffer);
        device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
        device->clear();
        window->render(device.get());
        const std::shared_ptr<Image> picture = device->screenshotImage(false, false);
        device->popState();
        TarrowTest::saveTestFrame(*picture, frameName);
        return picture;
    }

    static Color4uint8 at(const std::shared_ptr<Image>& image, int x, int y) {
        Color4uint8 c;
        image->get(Vector2int32(x, y), c);
        return c;
    }

    static TEvent mouse(TEventType type, const Vector2& p) {
        TEvent event;
        if (type == TEventType::MOUSE_MOTION) {
            event.motion.type = type;
            event.motion.x = uint16_t(p.x);
            event.motion.y = uint16_t(p.y);
        } else {
            event.button.type = type;
            event.button.x = uint16_t(p.x);
            event.button.y = uint16_t(p.y);
            event.button.state = type == TEventType::MOUSE_BUTTON_DOWN ? 1 : 0;
        }
        return event;
    }

    std::shared_ptr<GuiWindow> guiWindow;
};

/** What a visualisation shows of a texel, as bytes of red, green and blue, worked out here rather than read from the box. */
Vector3 shownBytes(const Texture::Visualization& settings, const Color4& t) {
    using V = Texture::Visualization;
    Vector3 picked(0, 0, 0);
    switch (settings.channels) {
    case V::RGB: picked = Vector3(t.r, t.g, t.b); break;
    case V::R: picked = Vector3(t.r, 0, 0); break;
    case V::G: picked = Vector3(0, t.g, 0); break;
    case V::B: picked = Vector3(0, 0, t.b); break;
    case V::RasL: picked = Vector3(t.r, t.r, t.r); break;
    case V::GasL: picked = Vector3(t.g, t.g, t.g); break;
    case V::BasL: picked = Vector3(t.b, t.b, t.b); break;
    case V::AasL: picked = Vector3(t.a, t.a, t.a); break;
    case V::MeanRGBasL: picked = Vector3(1, 1, 1) * ((t.r + t.g + t.b) / 3.0f); break;
    case V::Luminance: picked = Vector3(1, 1, 1) * (0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b); break;
    }
    const float range = settings.max - settings.min;
    const float scale = range != 0.0f ? 1.0f / range : 1.0f;
    Vector3 shown;
    for (int i = 0; i < 3; ++i) {
        float v = std::clamp((picked[i] - settings.min) * scale, 0.0f, 1.0f);
        v = settings.invertIntensity ? 1.0f - v : v;
        shown[i] = 255.0f * std::pow(v, settings.documentGamma / 2.2f);
    }
    return shown;
}

// Texels of the 2 x 2 texture, rows top first.
const std::vector<Color4> twoByTwo = {Color4(1.0f, 0.5f, 0.25f, 0.0f), Color4(0.0f, 0.25f, 0.75f, 1.0f),
                                      Color4(0.5f, 0.5f, 0.5f, 0.5f), Color4(0.2f, 0.6f, 1.0f, 0.8f)};

// An embedded box shows its read-out under the mouse of its window's manager; drawn in a window
// outside any manager (as for a picture), or in one with no OS window, it draws its view and reads nothing.
TEST_F(GuiTextureBoxGLTest, anEmbeddedBoxDrawsInAWindowOutsideAnyManager) {
    const std::shared_ptr<GuiWindow> loose =
        GuiWindow::create("Loose", theme, Rect2D::xywh(0, 0, 300, 280), GuiTheme::WindowStyle::NORMAL);
    GuiTextureBox* box = loose->pane()->addTextureBox("texels", floatTexture(2, 2, twoByTwo), true);
    loose->pack();
    ASSERT_EQ(loose->manager(), nullptr);
    const Vector2int16 before = box->readbackXY();
    renderWindow("GuiTextureBoxGLTest-outsideAManager", loose.get());
    EXPECT_EQ(box->readbackXY(), before);
    // Nor does a manager without an OS window have a mouse.
    const std::shared_ptr<WidgetManager> offScreen = WidgetManager::create(nullptr);
    offScreen->add(loose);
    ASSERT_EQ(loose->manager(), offScreen.get());
    renderWindow("GuiTextureBoxGLTest-outsideAManager", loose.get());
    EXPECT_EQ(box->readbackXY(), before);
}

TEST_F(GuiTextureBoxGLTest, theShaderShowsChannelsRangeInversionAndGammaAsTheMathSays) {
    const std::shared_ptr<Texture> texture = floatTexture(2, 2, twoByTwo);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("texels", texture);

    using V = Texture::Visualization;
    struct Case {
        const char* what;
        V settings;
        bool invert;
    } cases[] = {
        {"RGB", V(V::RGB, 1.0f, 0.0f, 1.0f), false},
        {"R", V(V::R, 1.0f, 0.0f, 1.0f), false},
        {"G", V(V::G, 1.0f, 0.0f, 1.0f), false},
        {"B", V(V::B, 1.0f, 0.0f, 1.0f), false},
        {"R as luminance", V(V::RasL, 1.0f, 0.0f, 1.0f), false},
        {"G as luminance", V(V::GasL, 1.0f, 0.0f, 1.0f), false},
        {"B as luminance", V(V::BasL, 1.0f, 0.0f, 1.0f), false},
        {"A as luminance", V(V::AasL, 1.0f, 0.0f, 1.0f), false},
        {"mean RGB", V(V::MeanRGBasL, 1.0f, 0.0f, 1.0f), false},
        {"true luminance", V(V::Luminance, 1.0f, 0.0f, 1.0f), false},
        {"range 0.25 to 0.75", V(V::RGB, 1.0f, 0.25f, 0.75f), false},
        {"document gamma 4.4", V(V::RGB, 4.4f, 0.0f, 1.0f), false},
        {"inverted", V(V::G, 1.0f, 0.0f, 1.0f), true},
        {"an empty range is a range of 1", V(V::RGB, 1.0f, 0.25f, 0.25f), false},
    };
    for (const Case& c : cases) {
        V settings = c.settings;
        settings.invertIntensity = c.invert;
        box->setVisualization(settings);
        const std::shared_ptr<Image> image = drawn(box, 2, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                const Vector3 expected = shownBytes(settings, twoByTwo[size_t(y * 2 + x)]);
                const Color4uint8 got = at(image, x, y);
                const uint8_t channels[3] = {got.r, got.g, got.b};
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(channels[i], expected[i], 2.0f)
                        << c.what << ", texel (" << x << ", " << y << "), channel " << i;
                }
            }
        }
    }
    // A selection the box does not know shows black.
    for (const auto unknown : {V::Channels(-1), V::Channels(10)}) {
        EXPECT_EQ(GuiTextureBox::colorShift(unknown) * Vector4(1, 1, 1, 1), Vector4(0, 0, 0, 0)) << int(unknown);
    }

    // Row 0 of the data is at the top: full red at the top left, half red (shown brighter) below it.
    box->setVisualization(V());
    const std::shared_ptr<Image> image = drawn(box, 2, 2);
    EXPECT_EQ(at(image, 0, 0).r, 255);
    EXPECT_NEAR(at(image, 0, 1).r, 255.0f * std::pow(0.5f, 1.0f / 2.2f), 1.0f);
}

TEST_F(GuiTextureBoxGLTest, aTextureOfOneChannelIsShownAsGreyLevelsOfThatChannel) {
    // The font atlas is of the first kind: shown as colour, every texel would be black.
    const uint8_t levels[4] = {0, 64, 128, 255};
    for (const ImageFormat* format : {ImageFormat::A8(), ImageFormat::R8()}) {
        SCOPED_TRACE(format->name().c_str());
        const std::shared_ptr<Texture> texture =
            Texture::fromMemory("GuiTextureBoxGLTest::oneChannel", levels, format, 2, 2, 1, format, Texture::DIM_2D,
                                Texture::Settings::buffer());
        GuiTextureBox* box = guiWindow->pane()->addTextureBox("one channel", texture);
        const std::shared_ptr<Image> image = drawn(box, 2, 2);
        for (int i = 0; i < 4; ++i) {
            // Linear data shown on a display of gamma 2.2, as every visualisation is.
            const float shown = 255.0f * std::pow(float(levels[i]) / 255.0f, 1.0f / 2.2f);
            const Color4uint8 got = at(image, i % 2, i / 2);
            EXPECT_NEAR(got.r, shown, 2.0f) << "texel " << i;
            EXPECT_NEAR(got.g, shown, 2.0f) << "texel " << i;
            EXPECT_NEAR(got.b, shown, 2.0f) << "texel " << i;
        }
    }
}

TEST_F(GuiTextureBoxGLTest, aRectangleTextureIsShownTexelForTexelLikeA2DOne) {
    // Three by two, so that a swapped width and height would show.
    const std::vector<Color4> texels = {Color4(1.0f, 0.0f, 0.0f, 1.0f), Color4(0.0f, 1.0f, 0.0f, 1.0f),
                                        Color4(0.0f, 0.0f, 1.0f, 1.0f), Color4(1.0f, 1.0f, 0.0f, 1.0f),
                                        Color4(0.0f, 1.0f, 1.0f, 1.0f), Color4(1.0f, 0.0f, 1.0f, 1.0f)};
    const std::shared_ptr<Texture> rectangle =
        Texture::fromMemory("GuiTextureBoxGLTest::rectangle", texels.data(), ImageFormat::RGBA32F(), 3, 2, 1,
                            ImageFormat::RGBA32F(), Texture::DIM_2D_RECT, Texture::Settings::buffer());
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("rectangle", rectangle);
    const std::shared_ptr<Image> image = drawn(box, 3, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(at(image, i % 3, i / 3), Color4uint8(texels[size_t(i)])) << "texel " << i;
    }
}

TEST_F(GuiTextureBoxGLTest, zoomFitAndPanMapTexelsToTheView) {
    std::vector<Color4> texels(64 * 32, Color4(0.5f, 0.5f, 0.5f, 1.0f));
    const std::shared_ptr<Texture> texture = floatTexture(64, 32, texels);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("wide", nullptr, true);
    EXPECT_EQ(box->zoom(), 1.0f) << "no texture: zoom 1";
    EXPECT_FALSE(box->toolbar()->visible() && !box->toolbarPinned());
    EXPECT_TRUE(box->toolbarPinned()) << "the tool bar is reachable from the start";

    box->setTexture(texture);
    const Rect2D inside = box->clipBounds().border(1.0f);
    const float fit = std::min(inside.width() / 64.0f, inside.height() / 32.0f);
    EXPECT_FLOAT_EQ(box->zoom(), fit) << "a new texture is fitted";
    EXPECT_NEAR(box->drawRect().center().x, box->clipBounds().center().x, 1e-3f);

    // Zooming keeps the texel at the view centre where it is.
    box->zoomTo1();
    EXPECT_EQ(box->drawRect().extent(), Vector2(64, 32));
    EXPECT_FALSE(box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, box->clipBounds().max() + Vector2(5, 5))))
        << "a press beside the view is not the box's";
    EXPECT_FALSE(box->dragging());
    const Rect2D unpanned = box->drawRect();
    ASSERT_TRUE(box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, box->clipBounds().center())));
    EXPECT_TRUE(box->onEvent(mouse(TEventType::MOUSE_MOTION, box->clipBounds().center() + Vector2(10, -6))));
    EXPECT_EQ(box->offset(), Vector2(10, -6)) << "the image follows the mouse pixel for pixel at zoom 1";
    EXPECT_EQ(box->drawRect(), Rect2D::xywh(unpanned.min() + Vector2(10, -6), unpanned.extent())) << "moved, same size";
    const Rect2D before = box->drawRect();
    const Vector2 centreTexel = (box->clipBounds().center() - before.min());
    box->zoomIn();
    box->zoomIn();
    EXPECT_NEAR(box->zoom(), 2.0f, 1e-5f);
    const Rect2D zoomed = box->drawRect();
    EXPECT_NEAR((box->clipBounds().center().x - zoomed.x0()) / 2.0f, centreTexel.x, 1e-3f);
    EXPECT_NEAR((box->clipBounds().center().y - zoomed.y0()) / 2.0f, centreTexel.y, 1e-3f);
    box->zoomOut();
    box->zoomOut();
    EXPECT_NEAR(box->zoom(), 1.0f, 1e-5f) << "in and out are inverses";

    // At zoom 2 a motion of 8 pixels pans 4 texels; a jump past width + height is a stray event.
    box->zoomIn();
    box->zoomIn();
    const Vector2 press = box->clipBounds().center();
    box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, press));
    const Vector2 offsetAtPress = box->offset();
    box->onEvent(mouse(TEventType::MOUSE_MOTION, press + Vector2(8, 0)));
    EXPECT_NEAR(box->offset().x, offsetAtPress.x + 4.0f, 1e-3f);
    const float jump = box->rect().width() + box->rect().height();
    EXPECT_FALSE(box->onEvent(mouse(TEventType::MOUSE_MOTION, Vector2(press.x, press.y + jump))));
    EXPECT_NEAR(box->offset().x, offsetAtPress.x + 4.0f, 1e-3f) << "unchanged";
    box->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, press));
    EXPECT_FALSE(box->dragging());
    const Vector2 released = box->offset();
    EXPECT_FALSE(box->onEvent(mouse(TEventType::MOUSE_MOTION, press + Vector2(12, 3))))
        << "a motion after the release is left to the controls under it";
    EXPECT_EQ(box->offset(), released);

    box->setTexture(texture);
    EXPECT_NEAR(box->zoom(), 2.0f, 1e-5f) << "the same texture again changes nothing";
    // Another texture keeps the zoom and the pan; 1:1 then drops both.
    box->setTexture(floatTexture(32, 16, std::vector<Color4>(32 * 16, Color4(0.5f, 0.5f, 0.5f, 1.0f))));
    EXPECT_NEAR(box->zoom(), 2.0f, 1e-5f);
    EXPECT_EQ(box->offset(), released);
    ASSERT_NE(released, Vector2(0, 0));
    box->zoomTo1();
    EXPECT_EQ(box->zoom(), 1.0f);
    EXPECT_EQ(box->offset(), Vector2(0, 0));
    box->zoomIn();
    box->setTexture(texture);
    box->zoomToFit();
    EXPECT_EQ(box->offset(), Vector2(0, 0));

    // The tool bar overlaps the canvas by 5 pixels: the canvas ends that much less than its height
    // above the box's bottom.
    const float bar = box->toolbar()->rect().height();
    ASSERT_GT(bar, 10.0f);
    box->setSize(300, 160);
    EXPECT_EQ(box->clipBounds(),
              theme->canvasToClientBounds(Rect2D::xywh(box->rect().min(), Vector2(300, 160 - (bar - 5))), 0));

    box->setSizeFromInterior(Vector2(128, 64));
    EXPECT_NEAR(box->clipBounds().width(), 130.0f, 1e-3f) << "the interior plus 2 pixels";
    EXPECT_NEAR(box->clipBounds().height(), 66.0f, 1e-3f);
}

TEST_F(GuiTextureBoxGLTest, theSizeCaptionNamesSizeAndFormat) {
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("caption", nullptr);
    struct Case {
        int w, h;
        const ImageFormat* format;
        String expected;
    } cases[] = {
        {256, 256, ImageFormat::RGBA8(), String("256") + char(0xB2) + " RGBA8"},
        {512, 256, ImageFormat::RGBA8(), "512x256 RGBA8"},
        {3, 7, ImageFormat::RGB8(), "3x7 RGB8"},
    };
    for (const Case& c : cases) {
        box->setTexture(Texture::createEmpty("GuiTextureBoxGLTest::empty", c.w, c.h, c.format));
        box->updateSizeCaption();
        EXPECT_EQ(box->sizeCaption().text(), c.expected);
        EXPECT_EQ(box->sizeCaption().element(0).size, 14.0f);
    }
}

TEST_F(GuiTextureBoxGLTest, savingProposesTheNextFreeNameAndWritesWhatIsShown) {
    TarrowTest::TemporaryDirectory directory;
    const TarrowTest::ScopedProcessState restored;
    std::filesystem::current_path(directory.path());

    const std::shared_ptr<Texture> texture = floatTexture(2, 2, twoByTwo);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("Depth: \"near\" 1.5/2", texture);
    const String base = System::currentDateString() + "-Depth___near__1_5_2-";
    EXPECT_EQ(box->proposedFilename(), base + "0.png");

    String asked;
    GuiTextureBox::setFilenamePrompt([&](GuiWindow*, String& name) {
        asked = name;
        return true;
    });
    EXPECT_TRUE(box->save());
    EXPECT_EQ(asked, base + "0.png");
    EXPECT_EQ(box->proposedFilename(), base + "1.png") << "once the file with 0 exists";

    // The file holds the visualised texture: only red, at the texture's size, upright.
    box->setVisualization(Texture::Visualization(Texture::Visualization::R, 1.0f, 0.0f, 1.0f));
    box->saveImage("red.png");
    const std::shared_ptr<Image> saved = Image::fromFile("red.png");
    ASSERT_EQ(saved->width(), 2);
    ASSERT_EQ(saved->height(), 2);
    EXPECT_EQ(at(saved, 0, 0), Color4uint8(255, 0, 0, 255));
    EXPECT_EQ(at(saved, 1, 0), Color4uint8(0, 0, 0, 255));
    EXPECT_NEAR(at(saved, 0, 1).r, 255.0f * std::pow(0.5f, 1.0f / 2.2f), 1.0f);

    // A blank answer is a cancel, like a cancelled dialog.
    for (const char* answer : {"", "   "}) {
        GuiTextureBox::setFilenamePrompt([&](GuiWindow*, String& name) {
            name = answer;
            return true;
        });
        EXPECT_FALSE(box->save()) << '"' << answer << '"';
    }
    GuiTextureBox::setFilenamePrompt([](GuiWindow*, String&) { return false; });
    EXPECT_FALSE(box->save());
    EXPECT_FALSE(FileSystem::exists(base + "1.png", false)) << "nothing written after a cancel";
    GuiTextureBox::setFilenamePrompt(GuiTextureBox::FilenamePrompt());
}

// With nothing to save, or no window to ask in and no prompt, save() declines, asks nobody and
// writes nothing: the caller must not report a file that was never written.
TEST_F(GuiTextureBoxGLTest, withNoTextureOrNoOneToAskSavingDeclinesAndWritesNothing) {
    TarrowTest::TemporaryDirectory directory;
    const TarrowTest::ScopedProcessState restored;
    std::filesystem::current_path(directory.path());

    bool asked = false;
    GuiTextureBox::setFilenamePrompt([&](GuiWindow*, String& name) {
        asked = true;
        name = "shot.png";
        return true;
    });
    GuiTextureBox* empty = guiWindow->pane()->addTextureBox("nothing", nullptr);
    EXPECT_FALSE(empty->save());
    EXPECT_FALSE(asked) << "no name is asked for when there is nothing to save";

    GuiTextureBox::setFilenamePrompt(GuiTextureBox::FilenamePrompt());
    GuiTextureBox loose(nullptr, "loose", floatTexture(2, 2, twoByTwo), false);
    const String proposed = loose.proposedFilename();
    EXPECT_FALSE(loose.save()) << "outside any window there is no one to ask";
    EXPECT_FALSE(FileSystem::exists(proposed, false));
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

// A typed name that cannot be written is reported and saves nothing, where it would end the program.
TEST_F(GuiTextureBoxGLTest, aNameThatCannotBeWrittenIsReportedAndSavesNothing) {
    TarrowTest::TemporaryDirectory directory;
    const TarrowTest::ScopedProcessState restored;
    std::filesystem::current_path(directory.path());
    std::filesystem::create_directory(directory / "taken.png");
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("Depth", floatTexture(2, 2, twoByTwo));
    const TarrowTest::ScopedCommonLog log;
    for (const char* answer : {"no/such/folder/shot.png", "shot.noimagetype", "taken.png"}) {
        SCOPED_TRACE(answer);
        GuiTextureBox::setFilenamePrompt([&](GuiWindow*, String& name) {
            name = answer;
            return true;
        });
        bool saved = true;
        EXPECT_NO_THROW(saved = box->save());
        EXPECT_FALSE(saved);
        EXPECT_NE(log.contents().find(std::string("GuiTextureBox::save(): cannot save \"") + answer + "\": "),
                  std::string::npos)
            << log.contents();
    }
    // The next name that can be written is saved.
    GuiTextureBox::setFilenamePrompt([](GuiWindow*, String& name) {
        name = "shot.png";
        return true;
    });
    EXPECT_TRUE(box->save());
    EXPECT_TRUE(std::filesystem::is_regular_file(directory / "shot.png"));
    GuiTextureBox::setFilenamePrompt(GuiTextureBox::FilenamePrompt());
}

TEST_F(GuiTextureBoxGLTest, aCubeMapIsShownAndSavedUnfoldedAtFourByTwoFaces) {
    const Color4* faces = cubeFaces;
    const int size = 32;
    const std::shared_ptr<Texture> cube = cubeOfFaces(size);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("sky", cube, true);
    EXPECT_NEAR(box->drawRect().width(), 2.0f * box->drawRect().height(), 1e-3f) << "twice as wide as high";

    TarrowTest::TemporaryDirectory directory;
    box->saveImage(directory / "cube.png");
    const std::shared_ptr<Image> saved = Image::fromFile(directory / "cube.png");
    ASSERT_EQ(saved->width(), 4 * size);
    ASSERT_EQ(saved->height(), 2 * size);
    const auto colourAt = [&](float u, float v) {
        const Color4uint8 c = at(saved, int(u * 4 * size), int(v * 2 * size));
        return Color4uint8(c.r, c.g, c.b, 255);
    };
    const auto byte = [](const Color4& c) { return Color4uint8(c); };
    EXPECT_EQ(colourAt(0.5f, 0.02f), byte(faces[2])) << "the top looks up";
    EXPECT_EQ(colourAt(0.5f, 0.98f), byte(faces[3])) << "the bottom looks down";
    EXPECT_EQ(colourAt(0.01f, 0.5f), byte(faces[0])) << "u = 0 looks along +X";
    EXPECT_EQ(colourAt(0.25f, 0.5f), byte(faces[4])) << "u = 1/4 along +Z";
    EXPECT_EQ(colourAt(0.5f, 0.5f), byte(faces[1])) << "u = 1/2 along -X";
    EXPECT_EQ(colourAt(0.75f, 0.5f), byte(faces[5])) << "u = 3/4 along -Z";

    // The edges show only when asked for.
    box->showCubemapEdges() = true;
    box->saveImage(directory / "edges.png");
    const std::shared_ptr<Image> edges = Image::fromFile(directory / "edges.png");
    Color4uint8 corner;
    edges->get(Vector2int32(int(0.125f * 4 * size), size), corner);
    EXPECT_NE(Color4uint8(corner.r, corner.g, corner.b, 255), byte(faces[0])) << "between +X and +Z";
    TarrowTest::saveTestFrame(*saved, "GuiTextureBoxGLTest-cube");

    // Its inspector reads out a direction and offers the cube's edges.
    GuiTextureBox* thumbnail = guiWindow->pane()->addTextureBox("sky", cube);
    thumbnail->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = thumbnail->inspector();
    ASSERT_NE(inspector, nullptr);
    inspector->render(device.get());
    const String direction = inspector->uvOrXyzLabelText();
    EXPECT_EQ(std::count(direction.begin(), direction.end(), ','), 2) << "three components: " << direction;
    bool hasEdgesBox = false;
    const std::function<void(GuiPane*)> visit = [&](GuiPane* pane) {
        for (int i = 0; i < pane->numControls(); ++i) {
            const GuiControl* c = pane->control(i);
            hasEdgesBox = hasEdgesBox || (dynamic_cast<const GuiCheckBox*>(c) != nullptr && c->caption().text() == "Show Cube Edges");
        }
        for (int i = 0; i < pane->numContainers(); ++i) {
            if (GuiPane* child = dynamic_cast<GuiPane*>(pane->container(i))) {
                visit(child);
            }
        }
    };
    visit(inspector->pane());
    EXPECT_TRUE(hasEdgesBox);
    manager->remove(inspector);
    TarrowTest::saveTestFrame(*edges, "GuiTextureBoxGLTest-cubeEdges");
}

TEST_F(GuiTextureBoxGLTest, aCubeMapsFaceEdgesAreMarkedWithinFiveTexelsOfEachBorderAndItsIntensityInverts) {
    const Color4* faces = cubeFaces;
    const int size = 32;
    // Without MIP maps: near the poles the unfolded view would take small levels, which blend faces.
    Texture::Settings single = Texture::Settings::cubeMap();
    single.interpolateMode = Texture::BILINEAR_NO_MIPMAP;
    const std::shared_ptr<Texture> cube = cubeOfFaces(size, single);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("sky", cube, true);
    box->showCubemapEdges() = true;
    TarrowTest::TemporaryDirectory directory;
    box->saveImage(directory / "edges.png");
    const std::shared_ptr<Image> edges = Image::fromFile(directory / "edges.png");
    TarrowTest::saveTestFrame(*edges, "GuiTextureBoxGLTest-cubeEdgeBands");
    ASSERT_EQ(edges->width(), 4 * size);

    // Every pixel, worked out here: the face along the largest component of the direction the pixel
    // looks along, marked where the larger face coordinate passes 1 - 10 / size (five texels).
    const float halfTurn = 3.14159265f;
    const float marker[3] = {1.0f, 0.8f, 0.0f};
    int marked = 0;
    int checked = 0;
    for (int y = 0; y < 2 * size; ++y) {
        for (int x = 0; x < 4 * size; ++x) {
            const float phi = 2.0f * halfTurn * (float(x) + 0.5f) / float(4 * size);
            const float theta = halfTurn * (float(y) + 0.5f) / float(2 * size);
            const Vector3 d(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
            const Vector3 a(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
            const int axis = a.x >= a.y && a.x >= a.z ? 0 : (a.y >= a.z ? 1 : 2);
            const float major = a[axis];
            const float middle = a.x + a.y + a.z - major - std::min(a.x, std::min(a.y, a.z));
            const float faceCoordinate = middle / major;
            // Pixels on a seam between faces or on the band's border could go either way.
            if (faceCoordinate > 0.97f || std::fabs(faceCoordinate - (1.0f - 10.0f / size)) < 0.03f) {
                continue;
            }
            const Color4& face = faces[2 * axis + (d[axis] < 0.0f ? 1 : 0)];
            const bool isMarked = faceCoordinate > 1.0f - 10.0f / size;
            marked += isMarked ? 1 : 0;
            ++checked;
            Color4uint8 got;
            edges->get(Vector2int32(x, y), got);
            const uint8_t shown[3] = {got.r, got.g, got.b};
            for (int i = 0; i < 3; ++i) {
                const float expected = isMarked ? 0.25f * face[i] + 0.75f * marker[i] : face[i];
                ASSERT_NEAR(shown[i], expected * 255.0f, 3.0f) << "pixel (" << x << ", " << y << "), channel " << i;
            }
        }
    }
    EXPECT_GT(marked, checked / 10) << "the bands are wide enough to be seen";

    // Inverted, without edges: the middle of the +X face shows the inverse of its colour.
    box->showCubemapEdges() = false;
    Texture::Visualization inverted;
    inverted.invertIntensity = true;
    box->setVisualization(inverted);
    box->saveImage(directory / "inverted.png");
    const std::shared_ptr<Image> shownInverted = Image::fromFile(directory / "inverted.png");
    Color4uint8 centre;
    shownInverted->get(Vector2int32(0, size), centre);
    EXPECT_EQ(Color4uint8(centre.r, centre.g, centre.b, 255), Color4uint8(0, 255, 255, 255));

    // Over a range of 0 to 2 the inverse of full red is one half, shown through the display's gamma.
    inverted.max = 2.0f;
    box->setVisualization(inverted);
    box->saveImage(directory / "halved.png");
    Image::fromFile(directory / "halved.png")->get(Vector2int32(0, size), centre);
    EXPECT_NEAR(centre.r, 255.0f * std::pow(0.5f, 1.0f / 2.2f), 2.0f);
    EXPECT_EQ(centre.g, 255);
}

TEST_F(GuiTextureBoxGLTest, theReadOutTakesTheTexelUnderThePointAndNeverLeavesTheTexture) {
    const std::shared_ptr<Texture> texture = floatTexture(2, 2, twoByTwo);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("", texture, true);
    box->zoomToFit();
    EXPECT_EQ(box->readbackXY(), Vector2int16(-1, -1));
    const Rect2D image = box->drawRect();
    box->readBackAt(image.min() + Vector2(1, 1));
    EXPECT_EQ(box->readbackXY(), Vector2int16(0, 0));
    box->readBackAt(image.max() - Vector2(1, 1));
    EXPECT_EQ(box->readbackXY(), Vector2int16(1, 1));
    EXPECT_NEAR(box->readbackTexel().b, twoByTwo[3].b, 1e-6f);
    EXPECT_NEAR(box->readbackTexel().a, twoByTwo[3].a, 1e-6f);
    // On the image's right and bottom edges the point maps to texel 2, past the texture: nothing is read.
    box->readBackAt(image.min() + Vector2(1, 1));
    for (const Vector2& edge : {Vector2(image.x1(), image.y0() + 1), Vector2(image.x0() + 1, image.y1()), image.max()}) {
        box->readBackAt(edge);
        EXPECT_EQ(box->readbackXY(), Vector2int16(0, 0)) << edge.x << ", " << edge.y;
    }
    box->readBackAt(image.max() - Vector2(1, 1));

    // Outside the drawn image (still in the view) the last value stays.
    box->zoomOut();
    box->zoomOut();
    box->readBackAt(box->clipBounds().min() + Vector2(2, 2));
    EXPECT_EQ(box->readbackXY(), Vector2int16(1, 1));

    // Drawn in its window, the box reads out the texel under the mouse: here the bottom-left one.
    box->zoomToFit();
    const Vector2 origin = guiWindow->clientRect().min() + guiWindow->pane()->clientRect().min();
    events.cursor = origin + box->drawRect().min() + Vector2(2, box->drawRect().height() - 2);
    renderWindow("GuiTextureBoxGLTest-readout");
    EXPECT_EQ(box->readbackXY(), Vector2int16(0, 1));
    EXPECT_NEAR(box->readbackTexel().b, twoByTwo[2].b, 1e-6f);
}

TEST_F(GuiTextureBoxGLTest, boxesLookRightInAWindow) {
    std::vector<Color4> gradient;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            gradient.push_back(Color4(float(x) / 127.0f, float(y) / 63.0f, 0.3f, 1.0f));
        }
    }
    const std::shared_ptr<Texture> texture = floatTexture(128, 64, gradient, "gradient");
    GuiPane* pane = guiWindow->pane();
    GuiTextureBox* small = pane->addTextureBox("Gradient", texture);
    small->setSize(200, 120);
    small->zoomToFit();
    GuiTextureBox* embedded = pane->addTextureBox("", texture, true);
    embedded->setSize(300, 160);
    embedded->zoomToFit();
    guiWindow->pack();
    const std::shared_ptr<Image> picture = renderWindow("GuiTextureBoxGLTest-boxes");

    // The centre of the small view shows the gradient's middle texel, linear data for a 2.2 display;
    const Vector2 origin = guiWindow->clientRect().min() + pane->clientRect().min();
    const Vector2 centre = origin + small->drawRect().center();
    const Color4uint8 middle = at(picture, int(centre.x), int(centre.y));
    const float shown = 255.0f * std::pow(0.5f, 1.0f / 2.2f);
    EXPECT_NEAR(middle.r, shown, 6);
    EXPECT_NEAR(middle.g, shown, 8);
    EXPECT_NEAR(middle.b, 255.0f * std::pow(0.3f, 1.0f / 2.2f), 3);

    // The tool bar of the embedded view is drawn inside the box: its buttons are not the background.
    const Rect2D bar = embedded->toolbar()->rect();
    const Vector2 button = origin + embedded->rect().min() + bar.min() + Vector2(9, 9);
    const Color4uint8 b = at(picture, int(button.x), int(button.y));
    EXPECT_NE(Color4uint8(b.r, b.g, b.b, 255), Color4uint8(77, 115, 153, 255));
}

// Over a white picture the framed view's caption lines stay readable: they lie on a dark backing
// that runs from the view's left edge to 5 pixels past their ends, while the picture above them and
// past the backing stays white. The lines are drawn at 14 pixels when both sides of the view exceed
// 128, else at 12, and the backing's length follows.
TEST_F(GuiTextureBoxGLTest, theCaptionLinesOverAPictureHaveADarkBacking) {
    const struct {
        int w, h;
        float size;
    } cases[] = {{300, 160, 14.0f}, {300, 100, 12.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::shared_ptr<GuiWindow> window =
            GuiWindow::create("Textures", theme, Rect2D::xywh(0, 0, 420, 300), GuiTheme::WindowStyle::NORMAL);
        // The picture has the view's shape, so it fills the view.
        const std::shared_ptr<Texture> white =
            floatTexture(c.w / 4, c.h / 4, std::vector<Color4>(size_t(c.w / 4 * (c.h / 4)), Color4(1, 1, 1, 1)), "white");
        GuiTextureBox* box = window->pane()->addTextureBox("A light picture", white, false);
        box->setSize(float(c.w), float(c.h));
        box->zoomToFit();
        window->pack();
        const std::shared_ptr<Image> picture = renderWindow(format("GuiTextureBoxGLTest-captionBacking%d", c.h), window.get());

        const Vector2 origin = window->clientRect().min() + window->pane()->clientRect().min();
        const Rect2D view = Rect2D::xywh(origin + box->clipBounds().min(), box->clipBounds().extent());
        const auto brightness = [&](float x, float y) {
            const Color4uint8 px = at(picture, int(x), int(y));
            return (int(px.r) + px.g + px.b) / 3;
        };
        const Vector2 middle = origin + box->drawRect().center();
        EXPECT_GE(brightness(middle.x, middle.y), 240) << "the picture itself";
        const TFont& font = *theme->defaultTextStyle().font;
        const float textWidth = std::max(font.bounds(box->caption().text(), c.size).x,
                                         font.bounds(box->sizeCaption().text(), c.size).x);
        const float lines = theme->textBounds(box->caption()).y + theme->textBounds(box->sizeCaption()).y;
        // Beside the text, before it and after its end, on both lines; then past the backing's end.
        for (const float y : {view.y1() - 0.75f * lines, view.y1() - 0.25f * lines}) {
            for (const float x : {view.x0() + 2.0f, view.x0() + 5.0f + textWidth + 2.0f}) {
                EXPECT_LE(brightness(x, y), 160) << "at (" << x - view.x0() << ", " << view.y1() - y << ") from the corner";
            }
            EXPECT_GE(brightness(view.x0() + 5.0f + textWidth + 5.0f + 3.0f, y), 240) << "past the backing";
        }
    }
}

TEST_F(GuiTextureBoxGLTest, aClickOpensOneInspectorThatFollowsTheBoxAndClosesWithIt) {
    const std::shared_ptr<Texture> texture = floatTexture(2, 2, twoByTwo, "checker");
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("checker", texture);
    ASSERT_TRUE(box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, box->clipBounds().center())));
    settle();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(manager->contains(inspector));
    EXPECT_EQ(inspector->caption().text(), String("checker (2") + char(0xB2) + " RGBA32F)");
    box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, box->clipBounds().center()));
    settle();
    EXPECT_EQ(box->inspector(), inspector) << "a second click brings the same inspector forward";
    EXPECT_EQ(manager->focusedWidget(), inspector);

    // Before the mouse was over the image the read-out shows -1.
    inspector->render(device.get());
    EXPECT_EQ(inspector->xyLabelText(), "(-1, -1)");
    EXPECT_EQ(inspector->uvOrXyzLabelText(), "(-0.5000, -0.5000)");
    inspector->textureBox()->readBackAt(inspector->textureBox()->drawRect().max() - Vector2(1, 1));
    inspector->render(device.get());
    EXPECT_EQ(inspector->xyLabelText(), "(1, 1)");
    EXPECT_EQ(inspector->uvOrXyzLabelText(), "(0.5000, 0.5000)");
    EXPECT_EQ(inspector->rgbaLabelText(), "(0.2000, 0.6000, 1.0000, 0.8000)");
    EXPECT_EQ(inspector->argbLabelText(), "0xcc3399ff");

    // One settings record: a preset chosen in the inspector shows in the box, and the view follows.
    inspector->applyPreset(GuiTextureBoxInspector::DEPTH_BUFFER);
    EXPECT_EQ(box->visualization(), Texture::Visualization::depthBuffer());
    inspector->render(device.get());
    EXPECT_EQ(inspector->textureBox()->visualization(), Texture::Visualization::depthBuffer());

    // Choosing a preset in the list applies it, and the list rests on "<Click to load>" again.
    for (int round = 0; round < 2; ++round) {
        box->setVisualization(Texture::Visualization());
        inspector->presetList()->setSelectedIndex(GuiTextureBoxInspector::SRGB_IMAGE);
        TEvent chosen;
        chosen.gui.type = TEventType::GUI_ACTION;
        chosen.gui.control = inspector->presetList();
        EXPECT_TRUE(inspector->onEvent(chosen));
        EXPECT_EQ(box->visualization(), Texture::Visualization::sRGB()) << "round " << round;
        EXPECT_EQ(inspector->presetList()->selectedIndex(), 0);
        EXPECT_FALSE(inspector->onEvent(chosen)) << "the resting entry does nothing";
    }
    // The channel list edits the box's settings too.
    inspector->channelList()->setSelectedIndex(Texture::Visualization::AasL);
    EXPECT_EQ(box->visualization().channels, Texture::Visualization::AasL);
    EXPECT_EQ(inspector->channelList()->numItems(), 10);

    // ESC closes it; the next click opens a new one.
    TEvent escape;
    escape.key.type = TEventType::KEY_DOWN;
    escape.key.sym = TKey::ESCAPE;
    escape.key.state = 1;
    EXPECT_TRUE(inspector->onEvent(escape));
    settle();
    EXPECT_FALSE(manager->contains(inspector));
    box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, box->clipBounds().center()));
    settle();
    const std::shared_ptr<GuiTextureBoxInspector> second = box->inspector();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, inspector);
    // Showing another texture closes it; the same texture again leaves it open.
    box->setTexture(texture);
    settle();
    EXPECT_TRUE(manager->contains(second));
    box->setTexture(floatTexture(2, 2, twoByTwo, "other"));
    settle();
    EXPECT_FALSE(manager->contains(second));

    // A box that goes takes its inspector with it, which edits nothing any more.
    GuiTextureBox* loose = new GuiTextureBox(guiWindow->pane(), "loose", texture, false);
    loose->showInspector();
    settle();
    const std::shared_ptr<GuiTextureBoxInspector> orphan = loose->inspector();
    ASSERT_NE(orphan, nullptr);
    EXPECT_TRUE(manager->contains(orphan));
    delete loose;
    settle();
    EXPECT_FALSE(manager->contains(orphan));
    orphan->applyPreset(GuiTextureBoxInspector::SRGB_IMAGE);
    orphan->render(device.get());
}

TEST_F(GuiTextureBoxGLTest, theInspectorIsCentredOnTheOSWindowAroundAnEmbeddedViewSizedFromIt) {
    const std::shared_ptr<Texture> texture = floatTexture(2, 2, twoByTwo, "layout");
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("layout", texture);
    box->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);

    // The scripted OS window is 800 x 600: the view leaves 375 pixels beside it and 200 below.
    const GuiTextureBox* view = inspector->textureBox();
    EXPECT_TRUE(view->embedded());
    EXPECT_NE(view->toolbar(), nullptr) << "the view has its tool bar";
    EXPECT_EQ(view->rect().extent(), Vector2(800 - 375, 600 - 200));
    EXPECT_NEAR(inspector->rect().center().x, 400.0f, 0.5f);
    EXPECT_NEAR(inspector->rect().center().y, 300.0f, 0.5f);

    // The property rows scroll inside a text-box frame.
    const GuiScrollPane* properties = nullptr;
    for (int i = 0; i < inspector->pane()->numContainers(); ++i) {
        if (const auto* scroll = dynamic_cast<const GuiScrollPane*>(inspector->pane()->container(i))) {
            properties = scroll;
        }
    }
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->style(), 0) << "framed";

    // The range row's two fields stand side by side inside the settings column, which ends where
    // the read-out column begins; both unbounded values get a wide field.
    const auto* settings = dynamic_cast<const GuiPane*>(inspector->channelList()->parent());
    ASSERT_NE(settings, nullptr);
    const GuiNumberBox<float>* low = nullptr;
    const GuiNumberBox<float>* high = nullptr;
    for (int i = 0; i < settings->numContainers(); ++i) {
        const String& caption = settings->container(i)->caption().text();
        if (caption == "Range") {
            low = dynamic_cast<const GuiNumberBox<float>*>(settings->container(i));
        } else if (caption == "-") {
            high = dynamic_cast<const GuiNumberBox<float>*>(settings->container(i));
        }
    }
    ASSERT_TRUE(low != nullptr && high != nullptr);
    EXPECT_FLOAT_EQ(high->rect().x0(), low->rect().x1());
    EXPECT_GT(high->rect().width(), 0.0f);
    EXPECT_LE(high->rect().x1(), settings->clientRect().width());
    EXPECT_GE(high->textBox()->rect().width(), low->textBox()->rect().width())
        << "the short \"-\" caption leaves the maximum at least the minimum's room";
    manager->remove(inspector);
}

TEST_F(GuiTextureBoxGLTest, inspectorPresetsPropertiesAndTheCubeMapReadOut) {
    // 8-bit texels get their statistics on upload: the largest red is 204 of 255.
    const uint8_t bytes[] = {204, 102, 51, 0, 0, 0, 10, 20, 30, 0, 0, 0};
    const std::shared_ptr<Texture> radiance = Texture::fromMemory("radiance", bytes, ImageFormat::RGB8(), 2, 2, 1,
                                                                  ImageFormat::RGB8(), Texture::DIM_2D,
                                                                  Texture::Settings::buffer());
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("radiance", radiance);
    box->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);

    struct Case {
        GuiTextureBoxInspector::Preset preset;
        Texture::Visualization expected;
    } cases[] = {
        {GuiTextureBoxInspector::SRGB_IMAGE, Texture::Visualization::sRGB()},
        {GuiTextureBoxInspector::NORMAL_FLOAT, Texture::Visualization::unitVector()},
        {GuiTextureBoxInspector::BUMP_IN_ALPHA, Texture::Visualization::bumpInAlpha()},
        {GuiTextureBoxInspector::REFLECTIVITY, Texture::Visualization::defaults()},
    };
    for (const Case& c : cases) {
        inspector->applyPreset(c.preset);
        EXPECT_EQ(box->visualization(), c.expected) << GuiTextureBoxInspector::presetCaptions()[int(c.preset)];
    }
    ASSERT_TRUE(radiance->max().isFinite());
    inspector->applyPreset(GuiTextureBoxInspector::RADIANCE);
    EXPECT_FLOAT_EQ(box->visualization().max, 0.8f) << "the largest of the maximum's red, green and blue";
    GuiTextureBox* unknown = guiWindow->pane()->addTextureBox(
        "unknown", Texture::createEmpty("unknown", 4, 4, ImageFormat::RGBA8(), Texture::DIM_2D));
    unknown->showInspector();
    ASSERT_FALSE(unknown->texture()->max().isFinite());
    unknown->inspector()->applyPreset(GuiTextureBoxInspector::RADIANCE);
    EXPECT_EQ(unknown->visualization(), Texture::Visualization::defaults()) << "without statistics max stays 1";

    const auto property = [&](const String& caption) {
        for (const auto& row : inspector->properties()) {
            if (row.first == caption) {
                return row.second;
            }
        }
        return String("<missing>");
    };
    EXPECT_EQ(property("Format:"), "RGB8");
    EXPECT_EQ(property("Size:"), "2x2");
    EXPECT_EQ(property("Wrap Mode:"), "CLAMP");
    EXPECT_EQ(property("Max Value:"), "( 0.800,  0.400,  0.200,  1.000)");
    EXPECT_EQ(property("Interpolate Mode:"), "NEAREST_NO_MIPMAP");
    EXPECT_EQ(property("Dimension:"), "DIM_2D");
    EXPECT_EQ(property("Max MIP-level:"), "1000  (1 x 1)");
    EXPECT_EQ(GuiTextureBoxInspector::mipLevelText(-1000, 64, 32), "-1000 (64 x 32)");
    EXPECT_EQ(GuiTextureBoxInspector::mipLevelText(3, 64, 32), "3     (8 x 4)");
    // Past the short side a level is still one texel high (or wide).
    EXPECT_EQ(GuiTextureBoxInspector::mipLevelText(6, 64, 32), "6     (1 x 1)");
    EXPECT_EQ(GuiTextureBoxInspector::mipLevelText(5, 32, 64), "5     (1 x 2)");
    EXPECT_EQ(GuiTextureBoxInspector::mipLevelText(7, 32, 64), "7     (1 x 1)");
    EXPECT_EQ(GuiTextureBoxInspector::statisticText(Color4(NAN, 0, 0, 0)), "Unknown");
    EXPECT_EQ(GuiTextureBoxInspector::statisticText(Color4(4, 2, 1, 1)), "( 4.000,  2.000,  1.000,  1.000)");
    EXPECT_EQ(GuiTextureBoxInspector::argbText(Color4(2.0f, -1.0f, 0.5f, 1.0f)), "0xffff0080") << "clamped";
    EXPECT_EQ(GuiTextureBoxInspector::xyzText(0, 0, 8, 8), "(0.0000, 1.0000, 0.0000)") << "the top looks up";
    const String quarterTurn = GuiTextureBoxInspector::xyzText(2, 4, 8, 8);
    EXPECT_EQ(quarterTurn.substr(quarterTurn.size() - 8), " 1.0000)") << "a quarter turn looks along +Z: " << quarterTurn;
    inspector->textureBox()->readBackAt(inspector->textureBox()->drawRect().min() + Vector2(2, 2));
    inspector->render(device.get());
    renderWindow("GuiTextureBoxGLTest-inspector", inspector.get());
    manager->remove(inspector);
}

// The cube-map shader picks channels, maps the range (its minimum away from 0 too), inverts and
// applies the gamma as the 2-D one does: the middle of each face of the unfolded view, worked out here.
TEST_F(GuiTextureBoxGLTest, aCubeMapIsShownThroughChannelsRangeAndGammaLikeA2DTexture) {
    const Color4 colours[6] = {Color4(0.9f, 0.3f, 0.1f, 0.6f),   Color4(0.2f, 0.7f, 0.4f, 0.3f),
                               Color4(0.5f, 0.1f, 0.8f, 0.9f),   Color4(0.35f, 0.55f, 0.65f, 0.2f),
                               Color4(0.05f, 0.45f, 0.95f, 0.7f), Color4(0.6f, 0.85f, 0.25f, 0.4f)};
    Texture::Settings single = Texture::Settings::cubeMap();
    single.interpolateMode = Texture::BILINEAR_NO_MIPMAP;
    const std::shared_ptr<Texture> cube = cubeOfFaces(16, single, colours);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("sky", cube, true);

    // Pixels of a 64 x 32 view looking at the middle of each face.
    const struct {
        int x, y, face;
    } middles[] = {{0, 16, 0}, {32, 16, 1}, {32, 0, 2}, {32, 31, 3}, {16, 16, 4}, {48, 16, 5}};
    using V = Texture::Visualization;
    V inverted(V::B, 1.0f, 0.25f, 0.75f);
    inverted.invertIntensity = true;
    const V cases[] = {V(V::R, 1.0f, 0.25f, 0.75f), V(V::G, 2.2f, 0.1f, 0.9f),     V(V::B, 1.0f, 0.0f, 1.0f),
                       V(V::RasL, 1.0f, 0.0f, 1.0f), V(V::GasL, 1.0f, 0.2f, 0.6f), V(V::BasL, 1.0f, 0.0f, 1.0f),
                       V(V::AasL, 1.0f, 0.0f, 1.0f), V(V::MeanRGBasL, 3.0f, 0.0f, 1.0f),
                       V(V::Luminance, 1.0f, 0.3f, 0.8f), inverted};
    for (const V& settings : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << int(settings.channels) << ", range " << settings.min << " to "
                                        << settings.max << (settings.invertIntensity ? ", inverted" : ""));
        box->setVisualization(settings);
        const std::shared_ptr<Image> image = drawn(box, 64, 32);
        for (const auto& m : middles) {
            const Vector3 expected = shownBytes(settings, colours[m.face]);
            const Color4uint8 got = at(image, m.x, m.y);
            const uint8_t channels[3] = {got.r, got.g, got.b};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(channels[i], expected[i], 3.0f) << "face " << m.face << ", channel " << i;
            }
        }
    }
}

// A depth texture set up for comparisons is shown with its depth values, and its read mode is as it
// was afterwards.
TEST_F(GuiTextureBoxGLTest, aDepthTextureIsShownAsItsValuesAndKeepsItsReadMode) {
    const float depths[6] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.25f};
    Texture::Settings comparing = Texture::Settings::buffer();
    comparing.depthReadMode = Texture::DEPTH_LEQUAL;
    const std::shared_ptr<Texture> depth =
        Texture::fromMemory("GuiTextureBoxGLTest::depth", depths, ImageFormat::DEPTH32F(), 3, 2, 1,
                            ImageFormat::DEPTH32F(), Texture::DIM_2D, comparing);
    ASSERT_EQ(depth->settings().depthReadMode, Texture::DEPTH_LEQUAL);
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("depth", depth);
    using V = Texture::Visualization;
    const V settings(V::RasL, 1.0f, 0.0f, 1.0f);
    box->setVisualization(settings);
    const std::shared_ptr<Image> image = drawn(box, 3, 2);
    for (int i = 0; i < 6; ++i) {
        const float expected = shownBytes(settings, Color4(depths[i], 0, 0, 1)).x;
        const Color4uint8 got = at(image, i % 3, i / 3);
        EXPECT_NEAR(got.r, expected, 2.0f) << "texel " << i;
        EXPECT_NEAR(got.b, expected, 2.0f) << "texel " << i;
    }
    EXPECT_EQ(depth->settings().depthReadMode, Texture::DEPTH_LEQUAL) << "the read mode is put back";
}

// Each caption of the inspector's channel list selects its own channels, up to "True Luminance",
// which then reaches the inspector's view as the luma of each texel.
TEST_F(GuiTextureBoxGLTest, theInspectorsChannelListSelectsByCaption) {
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("channels", floatTexture(2, 2, twoByTwo));
    box->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);
    GuiDropDownList* list = inspector->channelList();
    using V = Texture::Visualization;
    const char* captions[] = {"RGB",           "R",
                              "G",             "B",
                              "R as Luminance", "G as Luminance",
                              "B as Luminance", "A as Luminance",
                              "RGB/3 as Luminance", "True Luminance"};
    ASSERT_EQ(list->numItems(), 10);
    // Backwards, so that no choice leaves the record as the one before it had.
    for (int value = 9; value >= 0; --value) {
        EXPECT_EQ(list->item(value).text(), captions[value]);
        list->setSelectedValue(captions[value]);
        EXPECT_EQ(int(box->visualization().channels), value) << captions[value];
    }
    list->setSelectedValue("True Luminance");
    inspector->render(device.get());
    const V settings = inspector->textureBox()->visualization();
    ASSERT_EQ(settings.channels, V::Luminance);
    const std::shared_ptr<Image> image = drawn(inspector->textureBox(), 2, 2);
    for (int i = 0; i < 4; ++i) {
        const Vector3 expected = shownBytes(settings, twoByTwo[size_t(i)]);
        const Color4uint8 got = at(image, i % 2, i / 2);
        EXPECT_NEAR(got.r, expected.x, 2.0f) << "texel " << i;
        EXPECT_NEAR(got.g, expected.y, 2.0f) << "texel " << i;
    }
    manager->remove(inspector);
}

// The settings boxes show the record's values once drawn: "Range" its minimum, "-" its maximum and
// the gamma box the document gamma, three different numbers.
TEST_F(GuiTextureBoxGLTest, theInspectorsRangeAndGammaBoxesShowTheRecord) {
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("range", floatTexture(2, 2, twoByTwo));
    box->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);
    Texture::Visualization settings;
    settings.min = -0.25f;
    settings.max = 3.5f;
    settings.documentGamma = 1.75f;
    box->setVisualization(settings);
    renderWindow("GuiTextureBoxGLTest-inspectorRange", inspector.get());

    const auto* pane = dynamic_cast<const GuiPane*>(inspector->channelList()->parent());
    ASSERT_NE(pane, nullptr);
    const struct {
        const char* caption;
        const char* text;
    } boxes[] = {{"Range", "-0.250000"}, {"-", "3.500000"}, {"g", "1.750000"}};
    for (const auto& b : boxes) {
        const GuiNumberBox<float>* found = nullptr;
        for (int i = 0; i < pane->numContainers(); ++i) {
            if (pane->container(i)->caption().text() == b.caption) {
                found = dynamic_cast<const GuiNumberBox<float>*>(pane->container(i));
            }
        }
        ASSERT_NE(found, nullptr) << b.caption;
        EXPECT_EQ(found->text(), b.text) << b.caption;
    }
    manager->remove(inspector);
}

// A texture wider than high, so that width and height exchanged show: the uv read-out, the size and
// mip-level rows, the statistics rows and "Radiance", whatever channel holds the largest maximum.
TEST_F(GuiTextureBoxGLTest, theInspectorOfAWideTextureReadsOutAndListsItsProperties) {
    std::vector<Color4> texels;
    for (int i = 0; i < 8; ++i) {
        texels.push_back(Color4(0.1f * float(i), 0.5f, 0.25f, 1.0f));
    }
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("wide", floatTexture(4, 2, texels));
    box->showInspector();
    std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);
    GuiTextureBox* view = inspector->textureBox();
    view->readBackAt(view->drawRect().max() - Vector2(1, 1));
    inspector->render(device.get());
    EXPECT_EQ(inspector->xyLabelText(), "(3, 1)");
    EXPECT_EQ(inspector->uvOrXyzLabelText(), "(0.7500, 0.5000)");
    EXPECT_EQ(inspector->rgbaLabelText(), "(0.7000, 0.5000, 0.2500, 1.0000)");
    manager->remove(inspector);

    // 8-bit texels get their statistics on upload; the settings are not the defaults.
    uint8_t bytes[8 * 2 * 3] = {};
    for (int i = 0; i < 2; ++i) {
        bytes[3 * i] = 204;
        bytes[3 * i + 1] = 102;
        bytes[3 * i + 2] = 51;
    }
    Texture::Settings settings;
    settings.interpolateMode = Texture::BILINEAR_MIPMAP;
    settings.wrapMode = WrapMode::TILE;
    settings.depthReadMode = Texture::DEPTH_GEQUAL;
    settings.minMipMap = 1;
    settings.maxMipMap = 2;
    settings.maxAnisotropy = 2.5f;
    settings.autoMipMap = false;
    GuiTextureBox* wideBox = guiWindow->pane()->addTextureBox(
        "wide", Texture::fromMemory("wide", bytes, ImageFormat::RGB8(), 8, 2, 1, ImageFormat::RGB8(), Texture::DIM_2D,
                                    settings));
    wideBox->showInspector();
    inspector = wideBox->inspector();
    ASSERT_NE(inspector, nullptr);
    const auto property = [&](const String& caption) {
        for (const auto& row : inspector->properties()) {
            if (row.first == caption) {
                return row.second;
            }
        }
        return String("<missing>");
    };
    const struct {
        const char* caption;
        const char* value;
    } rows[] = {
        {"Size:", "8x2"},
        {"Wrap Mode:", "TILE"},
        {"Depth Read Mode:", "DEPTH_GEQUAL"},
        {"Interpolate Mode:", "BILINEAR_MIPMAP"},
        {"Autoupdate MIP-map:", "false"},
        {"Min MIP-level:", "1     (4 x 1)"},
        {"Max MIP-level:", "2     (2 x 1)"},
        {"Max Anisotropy:", "2.5"},
        {"Min Value:", "( 0.000,  0.000,  0.000,  1.000)"},
        {"Mean Value:", "( 0.100,  0.050,  0.025,  1.000)"},
        {"Max Value:", "( 0.800,  0.400,  0.200,  1.000)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(property(row.caption), row.value) << row.caption;
    }
    manager->remove(inspector);

    // "Radiance" takes the largest of red, green and blue of the maximum, wherever it lies.
    const struct {
        uint8_t r, g, b;
    } maxima[] = {{204, 51, 102}, {51, 204, 102}, {51, 102, 204}};
    for (const auto& m : maxima) {
        const uint8_t texel[3] = {m.r, m.g, m.b};
        GuiTextureBox* radiance = guiWindow->pane()->addTextureBox(
            "radiance", Texture::fromMemory("radiance", texel, ImageFormat::RGB8(), 1, 1, 1, ImageFormat::RGB8(),
                                            Texture::DIM_2D, Texture::Settings::buffer()));
        radiance->showInspector();
        ASSERT_NE(radiance->inspector(), nullptr);
        radiance->inspector()->applyPreset(GuiTextureBoxInspector::RADIANCE);
        EXPECT_FLOAT_EQ(radiance->visualization().max, 0.8f) << int(m.r) << ", " << int(m.g) << ", " << int(m.b);
        manager->remove(radiance->inspector());
    }
}

// The inspector's rows as laid out: each value right of its caption at the widths given, the
// settings boxes with their captions and ranges, the property rows in a scroll pane of their own
// size right of the read-out.
TEST_F(GuiTextureBoxGLTest, theInspectorsRowsStandInTheirColumns) {
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("layout", floatTexture(4, 2, std::vector<Color4>(8)));
    box->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);
    const GuiPane* root = inspector->pane();

    // Caption and value label pairs of a pane, in order.
    struct Row {
        String caption;
        float captionWidth;
        float valueWidth;
        /** How far the value is moved left of the caption's end. */
        float overlap = 0.0f;
    };
    const auto expectRows = [](const GuiPane* pane, const std::vector<Row>& rows) {
        std::vector<const GuiLabel*> captions;
        for (int i = 0; i < pane->numLabels(); ++i) {
            for (const Row& row : rows) {
                if (pane->label(i)->caption().text() == row.caption) {
                    captions.push_back(pane->label(i));
                    ASSERT_LT(i + 1, pane->numLabels()) << row.caption;
                    const GuiLabel* value = pane->label(i + 1);
                    EXPECT_FLOAT_EQ(pane->label(i)->rect().width(), row.captionWidth) << row.caption;
                    EXPECT_FLOAT_EQ(value->rect().width(), row.valueWidth) << row.caption;
                    EXPECT_FLOAT_EQ(value->rect().x0(), pane->label(i)->rect().x1() - row.overlap)
                        << row.caption << "'s value right of it";
                    EXPECT_FLOAT_EQ(value->rect().y0(), pane->label(i)->rect().y0()) << row.caption;
                }
            }
        }
        EXPECT_EQ(captions.size(), rows.size());
    };

    const GuiPane* readout = nullptr;
    const GuiScrollPane* scroll = nullptr;
    for (int i = 0; i < root->numContainers(); ++i) {
        const GuiPane* pane = dynamic_cast<const GuiPane*>(root->container(i));
        if (pane != nullptr && pane->numLabels() > 0 && pane->label(0)->caption().text() == "xy =") {
            readout = pane;
        }
        if (const auto* s = dynamic_cast<const GuiScrollPane*>(root->container(i))) {
            scroll = s;
        }
    }
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(scroll, nullptr);
    expectRows(readout, {{"xy =", 30, 70}, {"uv =", 30, 120}, {"rgba =", 55, 200, 13}, {"ARGB =", 55, 200}});

    EXPECT_EQ(scroll->rect().extent(), Vector2(295, 110));
    EXPECT_GE(scroll->rect().x0(), readout->rect().x1()) << "right of the read-out";
    expectRows(scroll->viewPane(), {{"Format:", 130, 200},       {"Size:", 130, 200},
                                    {"Wrap Mode:", 130, 200},    {"Dimension:", 130, 200},
                                    {"Depth Read Mode:", 130, 200}, {"Interpolate Mode:", 130, 200},
                                    {"Autoupdate MIP-map:", 130, 200}, {"Min MIP-level:", 130, 200},
                                    {"Max MIP-level:", 130, 200}, {"Max Anisotropy:", 130, 200},
                                    {"Min Value:", 80, 200},      {"Mean Value:", 80, 200},
                                    {"Max Value:", 80, 200}});

    // The settings column: the gamma box with its Greek caption, the two ends of the range without sliders.
    const GuiPane* settings = dynamic_cast<const GuiPane*>(inspector->channelList()->parent());
    ASSERT_NE(settings, nullptr);
    const struct {
        const char* caption;
        float captionWidth;
        float unitsWidth;
        float low, high;
        bool slider;
    } boxes[] = {{"g", 15, 5, 0.1f, 15, true},
                 {"Range", -1, 0, -INFINITY, INFINITY, false},
                 {"-", 10, -1, -INFINITY, INFINITY, false}};
    for (const auto& b : boxes) {
        const GuiNumberBox<float>* found = nullptr;
        for (int i = 0; i < settings->numContainers(); ++i) {
            if (settings->container(i)->caption().text() == b.caption) {
                found = dynamic_cast<const GuiNumberBox<float>*>(settings->container(i));
            }
        }
        ASSERT_NE(found, nullptr) << b.caption;
        if (b.captionWidth >= 0) {
            EXPECT_FLOAT_EQ(found->captionWidth(), b.captionWidth) << b.caption;
        }
        if (b.unitsWidth >= 0) {
            EXPECT_FLOAT_EQ(found->unitsWidth(), b.unitsWidth) << b.caption;
        }
        // The read-out column starts right of the gamma and "Range" boxes; the "-" box,
        // whose field runs to the column's edge, ends a few pixels under it.
        if (b.caption != String("-")) {
            EXPECT_LE(settings->clientRect().x0() + found->rect().x1(), readout->rect().x0())
                << b.caption << " reaches under the read-out";
        }
        EXPECT_EQ(found->minValue(), b.low) << b.caption;
        EXPECT_EQ(found->maxValue(), b.high) << b.caption;
        EXPECT_EQ(found->slider() != nullptr, b.slider) << b.caption;
    }
    manager->remove(inspector);
}

// A cube map's read-out names the direction of the texel under the mouse: texel (6, 4) of 16 x 16
// faces looks along phi = 2 pi 6 / 16 and theta = pi 4 / 16, three quarters and a quarter of a half
// turn. (Fitted at its faces' size, the unfolded view is wider than the box: the texel is picked
// where it lies inside.)
TEST_F(GuiTextureBoxGLTest, theCubeMapInspectorReadsOutTheDirectionOfTheTexel) {
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("sky", cubeOfFaces(16));
    box->showInspector();
    const std::shared_ptr<GuiTextureBoxInspector> inspector = box->inspector();
    ASSERT_NE(inspector, nullptr);
    GuiTextureBox* view = inspector->textureBox();
    const Rect2D image = view->drawRect();
    const Vector2 point = image.min() + Vector2(6.5f / 16.0f * image.width(), 4.5f / 16.0f * image.height());
    ASSERT_TRUE(view->clipBounds().contains(point));
    view->readBackAt(point);
    inspector->render(device.get());
    EXPECT_EQ(inspector->xyLabelText(), "(6, 4)");
    EXPECT_EQ(inspector->uvOrXyzLabelText(), "(-0.5000, 0.7071, 0.5000)");
    manager->remove(inspector);
}

// The colour-shift matrices of every channel selection, row by row: rows one to three give the
// displayed red, green and blue as sums of the texel's channels, and the fourth is zero.
TEST_F(GuiTextureBoxGLTest, everyChannelSelectionHasItsColourShiftMatrix) {
    using V = Texture::Visualization;
    const float third = 0.33333334f;
    const Vector4 r(1, 0, 0, 0), g(0, 1, 0, 0), b(0, 0, 1, 0), a(0, 0, 0, 1), zero(0, 0, 0, 0);
    const Vector4 mean(third, third, third, 0), luma(0.2126f, 0.7152f, 0.0722f, 0);
    const struct {
        V::Channels channels;
        Vector4 rows[3];
    } cases[] = {
        {V::RGB, {r, g, b}},          {V::R, {r, zero, zero}},         {V::G, {zero, g, zero}},
        {V::B, {zero, zero, b}},      {V::RasL, {r, r, r}},            {V::GasL, {g, g, g}},
        {V::BasL, {b, b, b}},         {V::AasL, {a, a, a}},            {V::MeanRGBasL, {mean, mean, mean}},
        {V::Luminance, {luma, luma, luma}},
    };
    for (const auto& c : cases) {
        const Matrix4& m = GuiTextureBox::colorShift(c.channels);
        for (int row = 0; row < 4; ++row) {
            const Vector4 expected = row < 3 ? c.rows[row] : zero;
            for (int column = 0; column < 4; ++column) {
                EXPECT_EQ(m[row][column], expected[column]) << int(c.channels) << ", row " << row << ", column " << column;
            }
        }
    }
}

// The view replaces what lies under it, whatever alpha test and blending the caller left set.
TEST_F(GuiTextureBoxGLTest, theViewReplacesThePixelsWhateverTheCallersAlphaTestAndBlending) {
    GuiTextureBox* box = guiWindow->pane()->addTextureBox("texels", floatTexture(2, 2, twoByTwo));
    box->setVisualization(Texture::Visualization(Texture::Visualization::RGB, 2.2f, 0.0f, 1.0f));
    const std::shared_ptr<Framebuffer> framebuffer = colorTarget("GuiTextureBoxGLTest::target", 2, 2);
    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    device->setAlphaTest(GL_NEVER, 0.0f);
    device->setBlendFunc(GL_ZERO, GL_ONE);
    box->drawTexture(device.get(), device->viewport());
    const std::shared_ptr<Image> image = device->screenshotImage(false, false);
    device->popState();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(image, i % 2, i / 2), Color4uint8(Color4(twoByTwo[size_t(i)].rgb(), 1.0f))) << "texel " << i;
    }
}

} // namespace
} // namespace Tarrow
