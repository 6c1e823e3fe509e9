// Texture boxes drawn for real: the visualisation shaders read back through channels, range, gamma
// and inversion; zoom, fit and panning; the size caption; saving (names, 2-D and unfolded cube
// maps); the texel read-out; and the inspector with its presets and read-out texts.
#include <GuiOnDeviceTest.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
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

    /** A cube map of size x size faces, each of one colour of cubeFaces. */
    static std::shared_ptr<Texture> cubeOfFaces(int size,
                                                const Texture::Settings& settings = Texture::Settings::cubeMap()) {
        std::vector<std::vector<Color4>> data(6);
        Texture::MipsAndFaces bytes;
        bytes.append(Array<const void*>());
        for (int f = 0; f < 6; ++f) {
            data[size_t(f)].assign(size_t(size * size), cubeFaces[f]);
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
    // What each channel selection shows of a texel, worked out here rather than read from the box.
    const auto pick = [](V::Channels channels, const Color4& t) {
        switch (channels) {
        case V::RGB: return Vector3(t.r, t.g, t.b);
        case V::R: return Vector3(t.r, 0, 0);
        case V::G: return Vector3(0, t.g, 0);
        case V::B: return Vector3(0, 0, t.b);
        case V::RasL: return Vector3(t.r, t.r, t.r);
        case V::GasL: return Vector3(t.g, t.g, t.g);
        case V::BasL: return Vector3(t.b, t.b, t.b);
        case V::AasL: return Vector3(t.a, t.a, t.a);
        case V::MeanRGBasL: return Vector3(1, 1, 1) * ((t.r + t.g + t.b) / 3.0f);
        case V::Luminance: return Vector3(1, 1, 1) * (0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b);
        }
        return Vector3(0, 0, 0);
    };
    for (const Case& c : cases) {
        V settings = c.settings;
        settings.invertIntensity = c.invert;
        box->setVisualization(settings);
        const std::shared_ptr<Image> image = drawn(box, 2, 2);
        const float range = settings.max - settings.min;
        const float scale = range != 0.0f ? 1.0f / range : 1.0f;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                const Color4& texel = twoByTwo[size_t(y * 2 + x)];
                const Vector3 picked = pick(settings.channels, texel);
                const Color4uint8 got = at(image, x, y);
                const uint8_t channels[3] = {got.r, got.g, got.b};
                for (int i = 0; i < 3; ++i) {
                    float v = std::clamp((picked[i] - settings.min) * scale, 0.0f, 1.0f);
                    v = c.invert ? 1.0f - v : v;
                    v = std::pow(v, settings.documentGamma / 2.2f);
                    EXPECT_NEAR(channels[i], v * 255.0f, 2.0f)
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

} // namespace
} // namespace Tarrow
