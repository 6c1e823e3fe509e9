// The profiler window: its timing column's text, the rows' indentation drawn from a profiled frame
// (saved as test frames to be looked at), and the display's height with and without rows.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/widget/Surface2D.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tarrow {
namespace {

using Display = ProfilerWindow::ProfilerTreeDisplay;

class ProfilerWindowGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        framebuffer = colorTarget("ProfilerWindowGLTest::color", width, height);
        // Two closes leave an empty previous frame whatever ran before.
        Profiler::setEnabled(true);
        Profiler::nextFrame();
        Profiler::nextFrame();
    }

    void TearDown() override {
        Profiler::nextFrame();
        Profiler::nextFrame();
        Profiler::setEnabled(false);
        framebuffer.reset();
        GuiOnDeviceTest::TearDown();
    }

    std::shared_ptr<Image> draw(const GuiWindow& window) { return drawWindow(window, framebuffer); }

    /** The leftmost dark (text) pixel in [xStart, xEnd) of a row band of the picture, or -1. */
    static int firstTextX(const Image& picture, int y0, int y1, int xStart, int xEnd) {
        for (int x = xStart; x < xEnd; ++x) {
            for (int y = y0; y < y1; ++y) {
                Color4uint8 c;
                picture.get(Vector2int32(x, y), c);
                if (c.r + c.g + c.b < 450) {
                    return x;
                }
            }
        }
        return -1;
    }

    static constexpr int width = 600;
    static constexpr int height = 760;
    std::shared_ptr<Framebuffer> framebuffer;
};

// The column captions stand in one line, left to right, each beside the one before it.
TEST_F(ProfilerWindowGLTest, theColumnCaptionsStandSideBySide) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    std::vector<const GuiLabel*> captions;
    for (const char* text : {"Event", "CPU", "GPU", "File(Line)"}) {
        const GuiLabel* found = nullptr;
        for (int i = 0; i < window->pane()->numLabels(); ++i) {
            const GuiLabel* label = window->pane()->label(i);
            if (label->caption().text() == text) {
                found = label;
            }
        }
        ASSERT_NE(found, nullptr) << text;
        captions.push_back(found);
    }
    for (size_t i = 1; i < captions.size(); ++i) {
        SCOPED_TRACE(captions[i]->caption().text());
        EXPECT_FLOAT_EQ(captions[i]->rect().y0(), captions[0]->rect().y0());
        EXPECT_GE(captions[i]->rect().x0(), captions[i - 1]->rect().x1());
    }
}

// Each timing caption stands over its own field of the rows' timing text: "CPU" and "GPU" over
// their milliseconds, "File(Line)" over the file's name.
TEST_F(ProfilerWindowGLTest, eachColumnCaptionStandsOverItsField) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    Profiler::Event event;
    event.cpuStart = 10.0;
    event.cpuEnd = 10.0005;
    event.gpuStart = 3.0;
    event.gpuEnd = 3.002;
    event.file = "/src/render/Film.cpp";
    event.line = 42;
    const std::string text = Display::timingText(event);
    const size_t gpu = text.find_first_not_of(' ', text.find("ms") + 2);
    const struct {
        const char* caption;
        size_t field;  // where its value starts in the timing text
    } columns[] = {{"CPU", text.find_first_not_of(' ')}, {"GPU", gpu}, {"File(Line)", text.find("Film.cpp")}};
    const float timingColumn = window->scrollPane()->rect().x0() + window->scrollPane()->viewPane()->rect().x0() +
                               window->treeDisplay()->rect().x0() + Display::timingX;
    for (const auto& column : columns) {
        SCOPED_TRACE(column.caption);
        const GuiLabel* label = nullptr;
        for (int i = 0; i < window->pane()->numLabels(); ++i) {
            if (window->pane()->label(i)->caption().text() == column.caption) {
                label = window->pane()->label(i);
            }
        }
        ASSERT_NE(label, nullptr);
        const float fieldX = timingColumn + theme->textBounds(GuiText(text.substr(0, column.field))).x;
        const float fieldEnd = fieldX + theme->textBounds(GuiText(text.substr(column.field, 5))).x;
        EXPECT_NEAR(label->rect().x0(), fieldX, 6.0f);
        EXPECT_LT(label->rect().x0(), fieldEnd) << "over the value's first characters";
    }
}

// The window's "Enable" check box switches the profiler off and on again.
TEST_F(ProfilerWindowGLTest, theEnableCheckBoxSwitchesTheProfiler) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    GuiCheckBox* enable = nullptr;
    for (int i = 0; i < window->pane()->numControls(); ++i) {
        GuiCheckBox* box = dynamic_cast<GuiCheckBox*>(window->pane()->control(i));
        if (box != nullptr && box->caption().text() == "Enable") {
            enable = box;
        }
    }
    ASSERT_NE(enable, nullptr);
    ASSERT_TRUE(Profiler::enabled());
    TEvent press;
    press.button.type = TEventType::MOUSE_BUTTON_DOWN;
    press.button.x = uint16_t(enable->clickRect().center().x);
    press.button.y = uint16_t(enable->clickRect().center().y);
    EXPECT_TRUE(enable->onEvent(press));
    EXPECT_FALSE(Profiler::enabled());
    EXPECT_TRUE(enable->onEvent(press));
    EXPECT_TRUE(Profiler::enabled());
}

TEST_F(ProfilerWindowGLTest, timingTextHasMillisecondFieldsAndTheFilesBaseName) {
    struct Case {
        double cpu, gpu;
        const char* file;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {0.0005, 0.002, "/src/render/Film.cpp", 42, " 0.500 ms  2.000 ms  Film.cpp(42)"},
        {1.0, 0.0, "App.cpp", 7, "1000.000 ms  0.000 ms  App.cpp(7)"},
        {0.0123456, 0.0, "", 0, "12.346 ms  0.000 ms  (0)"},
    };
    for (const Case& c : cases) {
        Profiler::Event event;
        event.cpuStart = 10.0;
        event.cpuEnd = 10.0 + c.cpu;
        event.gpuStart = 3.0;
        event.gpuEnd = 3.0 + c.gpu;
        event.file = c.file;
        event.line = c.line;
        EXPECT_EQ(Display::timingText(event), c.expected);
    }
    EXPECT_FLOAT_EQ(Display::nameX(0), 30.0f);
    EXPECT_FLOAT_EQ(Display::nameX(2), 62.0f);
}

TEST_F(ProfilerWindowGLTest, rowsAreIndentedByNestingAndTheDisplayGrowsToHoldThem) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    EXPECT_EQ(window->caption().text(), "Profiler");
    EXPECT_FLOAT_EQ(window->scrollPane()->rect().width(), 550.0f);
    EXPECT_FLOAT_EQ(window->scrollPane()->rect().height(), 400.0f);
    EXPECT_FLOAT_EQ(window->treeDisplay()->rect().width(), 500.0f);

    // With no events the display is the window's height plus 40.
    draw(*window);
    EXPECT_FLOAT_EQ(window->treeDisplay()->rect().height(), window->rect().height() + 40.0f);

    // Three levels, then enough siblings that the rows outgrow the window.
    Profiler::beginEvent("Outer", "/x/Outer.cpp", 1);
    Profiler::beginEvent("Middle", "/x/Middle.cpp", 2);
    Profiler::beginEvent("Inner", "/x/Inner.cpp", 3);
    Profiler::endEvent();
    Profiler::endEvent();
    Profiler::endEvent();
    const int siblings = 60;
    for (int i = 0; i < siblings; ++i) {
        Profiler::beginEvent(format("Sibling %d", i), "/x/S.cpp", 10 + i);
        Profiler::endEvent();
    }
    Profiler::nextFrame();

    const std::shared_ptr<Image> picture = draw(*window);
    TarrowTest::saveTestFrame(*picture, "ProfilerWindowGLTest-rows");
    const float rows = float(3 + siblings);
    EXPECT_FLOAT_EQ(window->treeDisplay()->rect().height(),
                    std::max(window->rect().height(), rows * Display::rowSpacing) + 40.0f);
    EXPECT_FLOAT_EQ(window->scrollPane()->viewPane()->rect().height(), window->treeDisplay()->rect().height());
    // They scroll up and down only.
    EXPECT_TRUE(window->scrollPane()->verticalBarNeeded());
    EXPECT_NE(window->scrollPane()->verticalScrollBar(), nullptr);
    EXPECT_EQ(window->scrollPane()->horizontalScrollBar(), nullptr);

    // Each deeper row's name starts 16 pixels further right; the timing column does not move. The
    // rows are found as the first three bands of text inside the scroll pane.
    const Rect2D pane = Rect2D::xywh(window->clientRect().min() + window->scrollPane()->rect().min(),
                                     window->scrollPane()->rect().extent());
    const int x0 = int(pane.x0()) + 4;
    // The viewport is framed: its left edge is darker than the window beside it.
    const auto brightness = [&](int x, int y) {
        Color4uint8 c;
        picture->get(Vector2int32(x, y), c);
        return c.r + c.g + c.b;
    };
    const int middle = int(pane.center().y);
    EXPECT_LT(std::min(brightness(int(pane.x0()), middle), brightness(int(pane.x0()) + 1, middle)),
              brightness(int(pane.x0()) - 4, middle) - 60);
    // Rows are 15 pixels apart: the first row is the first text inside the pane, the next ones
    // follow at that spacing (capitals start at the same height in every row).
    int firstRow = -1;
    for (int y = int(pane.y0()) + 3; y < int(pane.y1()) && firstRow < 0; ++y) {
        firstRow = firstTextX(*picture, y, y + 1, x0, int(pane.x0()) + 250) >= 0 ? y : -1;
    }
    ASSERT_GT(firstRow, 0);
    Vector2int32 bands[3];
    for (int row = 0; row < 3; ++row) {
        bands[row] = Vector2int32(firstRow + 15 * row, firstRow + 15 * row + 8);
    }
    int nameStart[3];
    int timingStart[3];
    for (int row = 0; row < 3; ++row) {
        nameStart[row] = firstTextX(*picture, bands[row].x, bands[row].y, x0, int(pane.x0()) + 250);
        // The timing column: the first text right of where the longest name ends.
        timingStart[row] = firstTextX(*picture, bands[row].x, bands[row].y, int(pane.x0()) + 250,
                                      int(pane.x0()) + 340);
    }
    ASSERT_GT(nameStart[0], 0);
    EXPECT_NEAR(nameStart[1] - nameStart[0], 16, 2);
    EXPECT_NEAR(nameStart[2] - nameStart[1], 16, 2);
    ASSERT_GT(timingStart[0], 0);
    EXPECT_NEAR(timingStart[1], timingStart[0], 1);
    EXPECT_NEAR(timingStart[2], timingStart[0], 1);
}

// Each row queues its name at its level's indent and its timing in the fixed column, one row every 15 pixels.
TEST_F(ProfilerWindowGLTest, eachRowsNameIsQueuedAtItsLevelsIndent) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    Profiler::beginEvent("Outer", "/x/Outer.cpp", 1);
    Profiler::beginEvent("Middle", "/x/Middle.cpp", 2);
    Profiler::beginEvent("Inner", "/x/Inner.cpp", 3);
    Profiler::endEvent();
    Profiler::endEvent();
    Profiler::beginEvent("Second", "/x/Middle.cpp", 4);
    Profiler::endEvent();
    Profiler::endEvent();
    Profiler::nextFrame();

    window->treeDisplay()->render(device.get(), theme);
    const Array<GuiTheme::Text> queued = theme->delayedTexts(theme->defaultTextStyle().font);
    const struct {
        const char* name;
        int level;
    } rows[] = {{"Outer", 0}, {"Middle", 1}, {"Inner", 2}, {"Second", 1}};
    ASSERT_EQ(queued.size(), 2 * int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const GuiTheme::Text& name = queued[2 * i];
        const GuiTheme::Text& timing = queued[2 * i + 1];
        EXPECT_EQ(name.text, rows[i].name);
        EXPECT_EQ(name.position, Vector2(Display::nameX(rows[i].level), 15.0f * float(i) + 20.0f)) << rows[i].name;
        EXPECT_EQ(timing.position, Vector2(Display::timingX, 15.0f * float(i) + 20.0f)) << rows[i].name;
    }
    theme->beginRendering(device.get());
    theme->endRendering();
}

// Events of a worker thread are listed with the main thread's, thread after thread, each thread's
// rows together and every row 15 pixels below the one before.
TEST_F(ProfilerWindowGLTest, theRowsOfEveryProfiledThreadFollowEachOther) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    Profiler::beginEvent("Main A", "/x/Main.cpp", 1);
    Profiler::endEvent();
    Profiler::beginEvent("Main B", "/x/Main.cpp", 2);
    Profiler::endEvent();
    std::thread worker([] {
        Profiler::beginEvent("Worker A", "/x/Worker.cpp", 3);
        Profiler::beginEvent("Worker B", "/x/Worker.cpp", 4);
        Profiler::endEvent();
        Profiler::endEvent();
    });
    worker.join();
    Profiler::nextFrame();

    window->treeDisplay()->render(device.get(), theme);
    const Array<GuiTheme::Text> queued = theme->delayedTexts(theme->defaultTextStyle().font);
    std::vector<std::string> names;
    for (int i = 0; i < queued.size(); i += 2) {
        names.push_back(queued[i].text);
        EXPECT_FLOAT_EQ(queued[i].position.y, 15.0f * float(i / 2) + 20.0f) << queued[i].text;
    }
    theme->beginRendering(device.get());
    theme->endRendering();
    // Which thread registered with the profiler first is not this test's to say.
    const std::vector<std::string> mainFirst = {"Main A", "Main B", "Worker A", "Worker B"};
    const std::vector<std::string> workerFirst = {"Worker A", "Worker B", "Main A", "Main B"};
    EXPECT_TRUE(names == mainFirst || names == workerFirst) << ::testing::PrintToString(names);
}

// A row whose name or timing is wider than the display stays on its line (clipped, never wrapped
// over the next), and the timing text sits on the same line as the name.
TEST_F(ProfilerWindowGLTest, aRowTooWideForTheDisplayStaysOnOneLine) {
    std::string words;
    for (int i = 0; i < 40; ++i) {
        words += "Word ";
    }
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    const Rect2D pane = Rect2D::xywh(window->clientRect().min() + window->scrollPane()->rect().min(),
                                     window->scrollPane()->rect().extent());
    // The first and last picture rows with text between x0 and x1, inside the viewport's frame.
    const auto textRows = [&](const Image& picture, float x0, float x1) {
        int first = -1;
        int last = -1;
        for (int y = int(pane.y0()) + 3; y < int(pane.y1()) - 3; ++y) {
            if (firstTextX(picture, y, y + 1, int(x0), int(x1)) >= 0) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        return std::pair{first, last};
    };
    const float nameColumn = pane.x0() + Display::nameX(0);
    const float timingColumn = pane.x0() + Display::timingX;

    Profiler::beginEvent(words, "/x/Long.cpp", 1);
    Profiler::endEvent();
    Profiler::nextFrame();
    const auto [nameTop, nameBottom] = textRows(*draw(*window), nameColumn, nameColumn + 200.0f);
    ASSERT_GE(nameTop, 0);
    EXPECT_LT(nameBottom - nameTop, int(Display::rowSpacing)) << "the long name is one line";

    Profiler::beginEvent("Short", "/x/" + words + ".cpp", 2);
    Profiler::endEvent();
    Profiler::nextFrame();
    const std::shared_ptr<Image> picture = draw(*window);
    TarrowTest::saveTestFrame(*picture, "ProfilerWindowGLTest-longTiming");
    const auto [shortTop, shortBottom] = textRows(*picture, nameColumn, nameColumn + 200.0f);
    const auto [timingTop, timingBottom] = textRows(*picture, timingColumn, pane.x1() - 30.0f);
    ASSERT_GE(shortTop, 0);
    ASSERT_GE(timingTop, 0);
    EXPECT_LT(timingBottom - timingTop, int(Display::rowSpacing)) << "the long timing text is one line";
    EXPECT_NEAR(timingTop, shortTop, 2) << "on the name's line";
}

// The file and line end a row and are read whole: once a frame's rows are drawn, the next frame's
// window is wide enough for the widest of them, up to the OS window's right edge; a frame of short
// rows does not narrow it again.
TEST_F(ProfilerWindowGLTest, theWindowWidensUntilTheFileColumnHoldsTheWidestRow) {
    const std::shared_ptr<ProfilerWindow> window = ProfilerWindow::create(theme);
    manager->add(window);
    inputPass();
    Array<std::shared_ptr<Surface>> posed3D;
    Array<std::shared_ptr<Surface2D>> posed2D;
    // As wide as the OS window, so the saved picture shows the whole window.
    const std::shared_ptr<Framebuffer> wideTarget = colorTarget("ProfilerWindowGLTest::wide", events.width(), 560);
    const auto frame = [&] {
        drawWindow(*window, wideTarget);
        window->onPose(posed3D, posed2D);
        return drawWindow(*window, wideTarget);
    };

    Profiler::beginEvent("Pass", "/src/render/UniversalSurface_passes.cpp", 1234);
    Profiler::endEvent();
    Profiler::nextFrame();
    Array<const Array<Profiler::Event>*> threads;
    Profiler::getEvents(threads);
    float rowEnd = 0.0f;
    for (const Array<Profiler::Event>* events : threads) {
        for (const Profiler::Event& event : *events) {
            rowEnd = std::max(rowEnd, Display::timingX + theme->textBounds(GuiText(Display::timingText(event))).x);
        }
    }
    ASSERT_GT(rowEnd, 500.0f) << "wider than the display is at first";
    TarrowTest::saveTestFrame(*frame(), "ProfilerWindowGLTest-fileColumn");

    const GuiScrollPane& scroll = *window->scrollPane();
    EXPECT_GE(window->treeDisplay()->rect().width(), rowEnd);
    EXPECT_LE(scroll.viewOrigin().x + window->treeDisplay()->rect().x1(), scroll.viewportBounds().x1())
        << "the viewport shows the display's whole width";
    EXPECT_LE(window->clientRect().x0() + scroll.rect().x1(), window->clientRect().x1()) << "the window holds the pane";
    EXPECT_FALSE(scroll.horizontalBarNeeded());
    const float wide = window->rect().width();

    Profiler::beginEvent("Pass", "/x/A.cpp", 1);
    Profiler::endEvent();
    Profiler::nextFrame();
    frame();
    EXPECT_FLOAT_EQ(window->rect().width(), wide) << "short rows keep the width";

    // A name too long for any window: the window stops at the OS window's right edge.
    Profiler::beginEvent("Pass", "/x/" + std::string(300, 'W') + ".cpp", 1);
    Profiler::endEvent();
    Profiler::nextFrame();
    frame();
    EXPECT_FLOAT_EQ(window->rect().x1(), float(events.width()));
}

} // namespace
} // namespace Tarrow
