// The texture browser: the sorted list of live textures, the view's size from the texture's aspect,
// dead textures dropped, refresh, an empty list, unnamed textures under their address.
#include "../gpu/DeviceOnWindowTest.h"
#include "../window/FakeWindow.h"

#include <InputEvents.h>
#include <TestFrames.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextureBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/tools/TextureBrowserWindow.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color4uint8.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

class TextureBrowserWindowGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        previousDataDir = System::appDataDir();
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        theme = GuiTheme::fromFile(System::findDataFile("osx-10.7.gtm"), TFont::fromFile(System::findDataFile("arial.fnt")),
                                   11.0f, Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
    }
    void TearDown() override {
        theme.reset();
        GuiTheme::clearCache();
        System::setAppDataDir(previousDataDir);
        DeviceOnWindowTest::TearDown();
    }
    static std::shared_ptr<Texture> make(const char* name, int w, int h) {
        return Texture::createEmpty(name, w, h, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    }
    /** Where a name sits in the browser's list; -1 when absent. */
    static int position(const TextureBrowserWindow& browser, const std::string& name) {
        for (int i = 0; i < browser.textureNames().size(); ++i) {
            if (browser.textureNames()[i] == name) {
                return i;
            }
        }
        return -1;
    }
    /** The box's viewing area, which its frame surrounds by a pixel on each side. */
    static void expectView(const TextureBrowserWindow& browser, float width, float height) {
        const Vector2 view = browser.textureBox()->clipBounds().extent();
        EXPECT_NEAR(view.x, width, 2.0f);
        EXPECT_NEAR(view.y, height, 2.0f);
    }
    String previousDataDir;
    std::shared_ptr<GuiTheme> theme;
};

TEST_F(TextureBrowserWindowGLTest, listsLiveTexturesByNameAndSizesTheViewByAspect) {
    const std::shared_ptr<Texture> b = make("TBW b", 256, 512);
    const std::shared_ptr<Texture> a = make("TBW a", 512, 256);
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme);
    const int pa = position(*browser, "TBW a");
    const int pb = position(*browser, "TBW b");
    ASSERT_GE(pa, 0);
    ASSERT_EQ(pb, pa + 1);
    for (int i = 1; i < browser->textureNames().size(); ++i) {
        EXPECT_LE(browser->textureNames()[i - 1].substr(0, 8) == "Texture@" ? "" : browser->textureNames()[i - 1],
                  browser->textureNames()[i].substr(0, 8) == "Texture@" ? "" : browser->textureNames()[i]);
    }

    browser->setTextureIndex(pa);
    browser->textureChanged();
    EXPECT_EQ(browser->textureBox()->texture(), a);
    EXPECT_EQ(browser->textureBox()->caption().text(), "TBW a");
    const Rect2D wide = browser->textureBox()->rect();
    browser->setTextureIndex(pb);
    browser->textureChanged();
    EXPECT_EQ(browser->textureBox()->texture(), b);
    EXPECT_EQ(browser->textureBox()->caption().text(), "TBW b");
    EXPECT_NEAR(browser->textureBox()->rect().height() - wide.height(), 800.0f - 200.0f, 1.0f);

    // A texture that died is dropped and the first live one shown; refresh finds new ones.
    const int names = browser->textureNames().size();
    const std::shared_ptr<Texture> c = make("TBW c", 8, 8);
    browser->setTextureIndex(pa);
    browser->textureChanged();  // the box lets go of b
    const std::weak_ptr<Texture> gone = b;
    const_cast<std::shared_ptr<Texture>&>(b).reset();
    ASSERT_TRUE(gone.expired());
    browser->setTextureIndex(pb);
    browser->textureChanged();
    EXPECT_EQ(browser->textureNames().size(), names - 1);
    EXPECT_EQ(browser->textureIndex(), 0);
    EXPECT_NE(browser->textureBox()->texture(), nullptr);
    EXPECT_EQ(position(*browser, "TBW c"), -1);
    browser->refresh();
    EXPECT_EQ(position(*browser, "TBW c"), position(*browser, "TBW a") + 1);
}

// The browser over a list the test controls rather than every texture of the process.
TEST_F(TextureBrowserWindowGLTest, unnamedTexturesComeFirstUnderTheirAddressAndAnEmptyListShowsNothing) {
    std::vector<std::shared_ptr<Texture>> live;
    const auto source = [&live](Array<std::weak_ptr<Texture>>& textures) {
        for (const std::shared_ptr<Texture>& texture : live) {
            textures.append(texture);
        }
    };
    const auto address = [](const std::shared_ptr<Texture>& texture) {
        return std::string(format("Texture@0x%lx", (unsigned long)(uint32_t)(uintptr_t)texture.get()));
    };

    const std::shared_ptr<TextureBrowserWindow> empty = TextureBrowserWindow::create(theme, source);
    EXPECT_EQ(empty->textureNames().size(), 0);
    EXPECT_EQ(empty->textureIndex(), -1);
    EXPECT_EQ(empty->textureBox()->texture(), nullptr);
    expectView(*empty, 400.0f, 200.0f);

    live = {make("b", 64, 16), make("", 32, 32), make("a", 16, 16)};
    const std::string unnamed = address(live[1]);
    EXPECT_EQ(unnamed.find_first_not_of("0123456789abcdef", 10), std::string::npos) << unnamed;
    empty->refresh();
    ASSERT_EQ(empty->textureNames().size(), 3);
    EXPECT_EQ(empty->textureNames()[0], unnamed);
    EXPECT_EQ(empty->textureNames()[1], "a");
    EXPECT_EQ(empty->textureNames()[2], "b");
    // The index was -1: the first entry is shown, and it has no name to caption the box with.
    EXPECT_EQ(empty->textureIndex(), 0);
    EXPECT_EQ(empty->textureBox()->texture(), live[1]);
    EXPECT_EQ(empty->textureBox()->caption().text(), "");

    // The selection keeps its position; when the list shrinks below it, the list's last entry is
    // selected and shown.
    empty->setTextureIndex(2);
    empty->textureChanged();
    EXPECT_EQ(empty->textureBox()->texture(), live[0]);
    expectView(*empty, 400.0f, 100.0f);
    live.erase(live.begin());
    empty->refresh();
    ASSERT_EQ(empty->textureNames().size(), 2);
    EXPECT_EQ(empty->textureIndex(), 1);
    EXPECT_EQ(empty->textureBox()->texture(), live[1]);
    expectView(*empty, 400.0f, 400.0f);

    // Every texture gone: nothing selected, no texture in the box, the default view.
    live.clear();
    empty->refresh();
    EXPECT_EQ(empty->textureNames().size(), 0);
    EXPECT_EQ(empty->textureIndex(), -1);
    EXPECT_EQ(empty->textureBox()->texture(), nullptr);
    expectView(*empty, 400.0f, 200.0f);
}

// A texture without texels has no aspect: it is viewed as if there were no texture. One texel is
// few, but a texture: it is fitted into a square view.
TEST_F(TextureBrowserWindowGLTest, aTextureWithoutTexelsGetsTheDefaultView) {
    for (const Vector2int32 size : {Vector2int32(0, 16), Vector2int32(0, 0), Vector2int32(16, 0), Vector2int32(1, 1)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        const std::shared_ptr<Texture> texture = make("empty", size.x, size.y);
        const auto source = [&](Array<std::weak_ptr<Texture>>& textures) { textures.append(texture); };
        const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
        ASSERT_EQ(browser->textureBox()->texture(), texture);
        const bool empty = size.x == 0 || size.y == 0;
        expectView(*browser, 400.0f, empty ? 200.0f : 400.0f);
        EXPECT_LT(browser->rect().height(), 600.0f);
        const Rect2D inside = browser->textureBox()->clipBounds().border(1.0f);
        EXPECT_FLOAT_EQ(browser->textureBox()->zoom(), empty ? 1.0f : std::min(inside.width(), inside.height()));
    }
    // Chosen after a texture that was fitted, an empty one is not left at that zoom.
    const std::vector<std::shared_ptr<Texture>> live = {make("a", 64, 32), make("b", 0, 16)};
    const auto source = [&](Array<std::weak_ptr<Texture>>& textures) {
        for (const std::shared_ptr<Texture>& texture : live) {
            textures.append(texture);
        }
    };
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
    ASSERT_EQ(browser->textureBox()->texture(), live[0]);
    EXPECT_GT(browser->textureBox()->zoom(), 2.0f);
    browser->setTextureIndex(1);
    browser->textureChanged();
    EXPECT_EQ(browser->textureBox()->zoom(), 1.0f);
    expectView(*browser, 400.0f, 200.0f);
}

// Textures that die while listed: the drop-down always lists what the browser holds.
TEST_F(TextureBrowserWindowGLTest, texturesThatDieWhileListedLeaveTheDropDownToo) {
    std::vector<std::shared_ptr<Texture>> live = {make("a", 8, 8), make("b", 8, 8), make("c", 8, 8), make("d", 8, 8)};
    const auto source = [&live](Array<std::weak_ptr<Texture>>& textures) {
        for (const std::shared_ptr<Texture>& texture : live) {
            textures.append(texture);
        }
    };
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
    const auto listed = [&]() {
        std::vector<std::string> names;
        for (int i = 0; i < browser->textureList()->numItems(); ++i) {
            names.push_back(browser->textureList()->item(i).text());
        }
        return names;
    };
    ASSERT_EQ(listed(), (std::vector<std::string>{"a", "b", "c", "d"}));

    // The chosen one died, the first is alive.
    live[3].reset();
    browser->setTextureIndex(3);
    browser->textureChanged();
    EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(browser->textureBox()->texture(), live[0]);

    // The chosen one and the first died (once the box let go of the first): the next live one is shown.
    browser->setTextureIndex(2);
    browser->textureChanged();
    live[0].reset();
    live[1].reset();
    browser->setTextureIndex(1);
    browser->textureChanged();
    EXPECT_EQ(listed(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(browser->textureIndex(), 0);
    EXPECT_EQ(browser->textureBox()->texture(), live[2]);
}

TEST_F(TextureBrowserWindowGLTest, withNothingChosenADeadFirstEntryLeavesTheDropDownToo) {
    std::vector<std::shared_ptr<Texture>> live = {make("a", 8, 8), make("b", 8, 8)};
    const auto source = [&live](Array<std::weak_ptr<Texture>>& textures) {
        for (const std::shared_ptr<Texture>& texture : live) {
            textures.append(texture);
        }
    };
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
    // Showing b lets the box go of a, which then dies.
    browser->setTextureIndex(1);
    browser->textureChanged();
    live[0].reset();
    browser->setTextureIndex(-1);
    browser->textureChanged();
    ASSERT_EQ(browser->textureList()->numItems(), 1);
    EXPECT_EQ(browser->textureList()->item(0).text(), "b");
    EXPECT_EQ(browser->textureBox()->texture(), live[1]);
}

// Texture::allTextures holds dead entries among the live ones, in no order.
TEST_F(TextureBrowserWindowGLTest, deadEntriesAmongTheLiveAreDroppedAndTheRestSorted) {
    std::vector<std::shared_ptr<Texture>> live = {make("c", 8, 8), make("b", 8, 8), make("a", 8, 8)};
    const std::weak_ptr<Texture> dead = make("dead", 8, 8);
    for (const int deadEntries : {1, 40}) {
        SCOPED_TRACE(deadEntries);
        const auto source = [&](Array<std::weak_ptr<Texture>>& textures) {
            for (const std::shared_ptr<Texture>& texture : live) {
                for (int i = 0; i < deadEntries; ++i) {
                    textures.append(dead);
                }
                textures.append(texture);
            }
        };
        const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
        EXPECT_EQ(browser->textureNames(), (Array<std::string>{"a", "b", "c"}));
    }
}

// The texture list and "Refresh" share the top line, the button right of the list, and the view
// lies below both.
TEST_F(TextureBrowserWindowGLTest, theListAndRefreshShareTheTopLineAboveTheView) {
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme);
    const GuiControl* refresh = nullptr;
    for (int i = 0; i < browser->pane()->numControls(); ++i) {
        if (browser->pane()->control(i)->caption().text() == "Refresh") {
            refresh = browser->pane()->control(i);
        }
    }
    ASSERT_NE(refresh, nullptr);
    const Rect2D list = browser->textureList()->rect();
    EXPECT_LT(refresh->rect().y0(), list.y1()) << "one line";
    EXPECT_LT(list.y0(), refresh->rect().y1()) << "one line";
    EXPECT_GE(refresh->rect().x0(), list.x1()) << "right of the list";
    EXPECT_GE(browser->textureBox()->rect().y0(), std::max(list.y1(), refresh->rect().y1()));
}

// "Refresh" pressed with the mouse, as a user presses it: the drop-down offers the textures made
// since in name order, and the selection stays at its position, which now holds another texture.
TEST_F(TextureBrowserWindowGLTest, refreshClickedWithTheMouseRebuildsTheDropDownAndKeepsThePosition) {
    std::vector<std::shared_ptr<Texture>> live = {make("d", 6, 3), make("b", 12, 6)};
    const auto source = [&live](Array<std::weak_ptr<Texture>>& textures) {
        for (const std::shared_ptr<Texture>& texture : live) {
            textures.append(texture);
        }
    };
    TarrowTest::FakeWindow osWindow(900, 700);
    const std::shared_ptr<WidgetManager> manager = WidgetManager::create(&osWindow);
    UserInput userInput(&osWindow);
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
    manager->add(browser);
    manager->setFocusedWidget(browser);
    browser->setTextureIndex(1);
    browser->textureChanged();
    ASSERT_EQ(browser->textureBox()->texture(), live[0]);

    live.push_back(make("c", 4, 8));
    live.push_back(make("a", 8, 4));
    GuiControl* refresh = nullptr;
    for (int i = 0; i < browser->pane()->numControls(); ++i) {
        if (browser->pane()->control(i)->caption().text() == "Refresh") {
            refresh = browser->pane()->control(i);
        }
    }
    ASSERT_NE(refresh, nullptr);
    Vector2 at = browser->clientRect().min() + refresh->rect().center();
    for (const GuiContainer* c = refresh->parent(); c != nullptr; c = c->parent()) {
        at += c->clientRect().min();
    }
    for (const TEventType type : {TEventType::MOUSE_BUTTON_DOWN, TEventType::MOUSE_BUTTON_UP}) {
        osWindow.cursor = at;
        userInput.beginEvents();
        userInput.endEvents();
        manager->onUserInput(&userInput);
        WidgetManager::dispatchEvent(TarrowTest::buttonEvent(type, at), manager);
    }
    TEvent queued;
    while (osWindow.pollEvent(queued)) {
        WidgetManager::dispatchEvent(queued, manager);
    }

    std::vector<std::string> items;
    for (int i = 0; i < browser->textureList()->numItems(); ++i) {
        items.push_back(browser->textureList()->item(i).text());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(browser->textureIndex(), 1);
    EXPECT_EQ(browser->textureList()->selectedValue().text(), "b");
    EXPECT_EQ(browser->textureBox()->texture(), live[1]);
    EXPECT_EQ(browser->textureBox()->caption().text(), "b");
    manager->remove(browser);
}

TEST_F(TextureBrowserWindowGLTest, joiningAManagerDocksTheBrowserAtTheWindowsRightEdge) {
    TarrowTest::FakeWindow osWindow(900, 700);
    const std::shared_ptr<WidgetManager> manager = WidgetManager::create(&osWindow);
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme);
    const Vector2 size = browser->rect().extent();
    manager->add(browser);
    EXPECT_EQ(browser->manager(), manager.get());
    EXPECT_EQ(browser->rect(), Rect2D::xywh(900.0f - size.x, 40.0f, size.x, size.y));
    manager->remove(browser);
    EXPECT_EQ(browser->rect(), Rect2D::xywh(900.0f - size.x, 40.0f, size.x, size.y)) << "leaving moves nothing";
}

// On a screen, the view follows the texture's shape only as far as the browser fits below its
// docking place, and it is never lower than its caption lines: a banner leaves the browser whole
// on the screen, and a texture one texel high still shows its name and size.
TEST_F(TextureBrowserWindowGLTest, onAScreenTheBrowserFitsAndItsViewKeepsRoomForTheCaption) {
    // What the view's height follows: the texture's shape, the screen's height or the caption lines.
    enum Limit { SHAPE, SCREEN, CAPTION };
    struct Case {
        const char* name;
        int width, height;
        int screenHeight;
        Limit limit;
    };
    const Case cases[] = {{"wide", 512, 256, 700, SHAPE},
                          {"banner on a tall screen", 256, 512, 1100, SHAPE},
                          {"banner", 256, 512, 700, SCREEN},
                          {"thread", 1, 4096, 600, SCREEN},
                          {"strip", 256, 1, 700, CAPTION}};
    const std::shared_ptr<Framebuffer> target = Framebuffer::create(Texture::createEmpty(
        "TextureBrowserWindowGLTest::tall", 600, 1100, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dark, so that only the letters are bright.
        const std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height) * 4, 30);
        const std::shared_ptr<Texture> texture =
            Texture::fromMemory(c.name, grey.data(), ImageFormat::RGBA8(), c.width, c.height, 1, ImageFormat::RGBA8(),
                                Texture::DIM_2D, Texture::Settings::buffer());
        const auto source = [&](Array<std::weak_ptr<Texture>>& textures) { textures.append(texture); };
        TarrowTest::FakeWindow osWindow(900, c.screenHeight);
        const std::shared_ptr<WidgetManager> manager = WidgetManager::create(&osWindow);
        const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
        manager->add(browser);

        const Rect2D screen = Rect2D::xywh(0.0f, 0.0f, 900.0f, float(c.screenHeight));
        EXPECT_TRUE(screen.contains(browser->rect().min()) && screen.contains(browser->rect().max()))
            << browser->rect().y0() << " to " << browser->rect().y1();
        EXPECT_FLOAT_EQ(browser->rect().y0(), 40.0f);
        const float view = browser->textureBox()->clipBounds().height();
        const float least = browser->textureBox()->captionLinesHeight(*theme);
        EXPECT_GE(view, least);
        switch (c.limit) {
        case SHAPE:
            expectView(*browser, 400.0f, 400.0f * float(c.height) / float(c.width));
            break;
        case SCREEN:
            EXPECT_NEAR(browser->rect().y1(), float(c.screenHeight), 1.0f) << "as tall as the screen lets it be";
            break;
        case CAPTION:
            EXPECT_NEAR(view, least, 2.0f);
            break;
        }
        // Moved down the screen and showing its texture again, it keeps its size and stays whole on the screen.
        const Vector2 size = browser->rect().extent();
        browser->moveTo(Vector2(browser->rect().x0(), 300.0f));
        browser->textureChanged();
        EXPECT_EQ(browser->rect().extent(), size);
        EXPECT_TRUE(screen.contains(browser->rect().min()) && screen.contains(browser->rect().max()))
            << "moved down: " << browser->rect().y0() << " to " << browser->rect().y1();
        EXPECT_FLOAT_EQ(browser->rect().y0(), std::min(300.0f, float(c.screenHeight) - size.y));

        const Rect2D inside = browser->textureBox()->clipBounds().border(1.0f);
        EXPECT_NEAR(browser->textureBox()->zoom(),
                    std::min(inside.width() / float(c.width), inside.height() / float(c.height)), 1e-3f)
            << "the whole texture shows";

        // The caption lines drawn over the view's bottom: white letters on their dark backing.
        browser->moveTo(Vector2(0.0f, 0.0f));
        device->push2D(target);
        device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
        device->clear();
        browser->render(device.get());
        const std::shared_ptr<Image> picture = device->screenshotImage(false, false);
        device->popState();
        TarrowTest::saveTestFrame(*picture, std::string("TextureBrowserWindowGLTest-") + c.name);
        Vector2 offset = browser->clientRect().min();
        for (const GuiContainer* container = browser->textureBox()->parent(); container != nullptr;
             container = container->parent()) {
            offset += container->clientRect().min();
        }
        const Rect2D& clip = browser->textureBox()->clipBounds();
        const int bottom = std::min(int(clip.y1() + offset.y), int(picture->height()));
        const int right = std::min(int(clip.x0() + offset.x) + 120, int(picture->width()));
        int letters = 0;
        for (int y = int(clip.y0() + offset.y); y < bottom; ++y) {
            for (int x = int(clip.x0() + offset.x); x < right; ++x) {
                Color4uint8 p;
                picture->get(Vector2int32(x, y), p);
                letters += p.r > 160 && p.g > 160 && p.b > 160 ? 1 : 0;
            }
        }
        EXPECT_GT(letters, 30) << "the name and size are written in the view";
        if (c.limit == CAPTION) {
            // No taller than the lines: their dark backing starts just inside the view's top.
            Color4uint8 top;
            picture->get(Vector2int32(int(clip.x0() + offset.x) + 3, int(clip.y0() + offset.y) + 3), top);
            EXPECT_LT(top.r + top.g + top.b, 450) << "the view's top is no part of the caption's backing";
        }
        manager->remove(browser);
    }

    // On a screen lower than even the least browser, its title bar stays on the screen.
    const std::shared_ptr<Texture> banner = make("banner", 256, 512);
    const auto source = [&](Array<std::weak_ptr<Texture>>& textures) { textures.append(banner); };
    TarrowTest::FakeWindow low(900, 120);
    const std::shared_ptr<WidgetManager> manager = WidgetManager::create(&low);
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
    manager->add(browser);
    browser->textureChanged();
    EXPECT_GT(browser->rect().height(), 120.0f);
    EXPECT_FLOAT_EQ(browser->rect().y0(), 0.0f);
    EXPECT_GE(browser->textureBox()->clipBounds().height(), browser->textureBox()->captionLinesHeight(*theme));
}

// The view: the texture with its name and size written over its bottom-left corner, outlined.
TEST_F(TextureBrowserWindowGLTest, theViewShowsTheTextureWithItsNameAndSizeInTheCorner) {
    std::vector<uint8_t> white(64 * 32 * 4, 255);
    const std::shared_ptr<Texture> texture = Texture::fromMemory("white", white.data(), ImageFormat::RGBA8(), 64, 32, 1,
                                                                 ImageFormat::RGBA8(), Texture::DIM_2D,
                                                                 Texture::Settings::buffer());
    const auto source = [&](Array<std::weak_ptr<Texture>>& textures) { textures.append(texture); };
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(theme, source);
    ASSERT_EQ(browser->textureBox()->texture(), texture);
    browser->moveTo(Vector2(0.0f, 0.0f));

    const std::shared_ptr<Framebuffer> target = Framebuffer::create(Texture::createEmpty(
        "TextureBrowserWindowGLTest::color", 600, 500, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    device->push2D(target);
    device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
    device->clear();
    browser->render(device.get());
    const std::shared_ptr<Image> picture = device->screenshotImage(false, false);
    device->popState();
    TarrowTest::saveTestFrame(*picture, "TextureBrowserWindowGLTest-view");

    // The view in the picture: the box's clip bounds under its containers' places.
    Vector2 offset = browser->clientRect().min();
    for (const GuiContainer* c = browser->textureBox()->parent(); c != nullptr; c = c->parent()) {
        offset += c->clientRect().min();
    }
    const Rect2D& clip = browser->textureBox()->clipBounds();
    const Rect2D view = Rect2D::xywh(clip.min() + offset, clip.extent());
    ASSERT_GT(view.width() * view.height(), 300.0f * 100.0f);
    const auto darkIn = [&](float x0, float y0, float x1, float y1) {
        int dark = 0;
        for (int y = int(y0); y < int(y1); ++y) {
            for (int x = int(x0); x < int(x1); ++x) {
                Color4uint8 c;
                picture->get(Vector2int32(x, y), c);
                dark += c.r + c.g + c.b < 200 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(view.x0() + 2.0f, view.y1() - 45.0f, view.x0() + 120.0f, view.y1() - 2.0f), 50) << "the captions";
    EXPECT_EQ(darkIn(view.x0() + 2.0f, view.y0() + 2.0f, view.x1() - 2.0f, view.center().y), 0) << "the texture";
}

} // namespace
} // namespace Tarrow
