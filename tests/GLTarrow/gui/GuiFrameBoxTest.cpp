// The frame editor without a GPU: the text it shows for a frame and the texts it reads back, with
// bad text ignored.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <Tarrow/core/System.h>

#include <cmath>

namespace Tarrow {
namespace {

// The bytes the box writes after each angle. Expected texts are built with it so they match the
// box's output byte for byte.
const std::string deg = "\xBA";

// One frame is shared by two boxes, one that shows roll and one that does not. Assigning to frame
// changes what both boxes show, and text set in either box is written back into it.
class GuiFrameBoxTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        const String previous = System::appDataDir();
        // The data directory points at the test data only while the window and the two boxes are
        // made. The previous directory is put back right afterwards, so later code sees it
        // unchanged.
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        window = GuiWindow::create("Camera", theme, Rect2D::xywh(0, 0, 400, 100), GuiTheme::WindowStyle::NORMAL);
        withRoll = window->pane()->addFrameBox(&frame, true);
        withoutRoll = window->pane()->addFrameBox(&frame, false);
        System::setAppDataDir(previous);
    }

    // Reads the frame back as yaw, pitch and roll in degrees and checks each to within 1e-3. The
    // position is read but never compared here.
    static void expectAngles(const CoordinateFrame& f, float yaw, float pitch, float roll, const std::string& what) {
        float x, y, z, a, b, c;
        f.toXYZYPRDegrees(x, y, z, a, b, c);
        EXPECT_NEAR(a, yaw, 1e-3f) << what;
        EXPECT_NEAR(b, pitch, 1e-3f) << what;
        EXPECT_NEAR(c, roll, 1e-3f) << what;
    }

    CoordinateFrame frame;
    std::shared_ptr<GuiWindow> window;
    GuiFrameBox* withRoll = nullptr;
    GuiFrameBox* withoutRoll = nullptr;
};

TEST_F(GuiFrameBoxTest, showsPositionAndAnglesInFixedWidthWithDegreeSigns) {
    EXPECT_EQ(withRoll->frameText(), "(  0.0,   0.0,   0.0),   0.0" + deg + ",   0.0" + deg) << "no roll: left out";
    // Assigning the shared frame is enough. frameText reflects the new frame with no further call
    // on the box.
    frame = CoordinateFrame::fromXYZYPRDegrees(1.5f, -20.0f, 300.0f, 45.0f, -10.0f, 30.0f);
    EXPECT_EQ(withRoll->frameText(), "(  1.5, -20.0,  300.0),  45.0" + deg + ", -10.0" + deg + ",  30.0" + deg);
    // The box without roll drops the third angle even though this frame has a roll of 30.
    EXPECT_EQ(withoutRoll->frameText(), "(  1.5, -20.0,  300.0),  45.0" + deg + ", -10.0" + deg);

    // The box's field shows the text and its events name the box.
    EXPECT_EQ(withRoll->textBox()->eventSource(), withRoll);
    // The caption makes room for "xyz" and the angle symbols: at least 50 (38 without roll), and with
    // our fonts 2 pixels past the last axis letter, which ends just before 57 (44 without roll); the drawn
    // caption is checked in GuiEditorsGLTest.
    EXPECT_EQ(withRoll->textBox()->captionWidth(), 59.0f);
    EXPECT_EQ(withoutRoll->textBox()->captionWidth(), 46.0f);
    EXPECT_GT(withRoll->textBox()->captionWidth(), withoutRoll->textBox()->captionWidth());
    // The box is one 25-pixel row, the same height that the text field is given below.
    EXPECT_EQ(withRoll->rect().height(), 25.0f);

    // The field starts after the frame box's own caption width and keeps the box's width.
    withRoll->setCaptionWidth(30);
    // The rectangle is in the box's own coordinates. It runs from x 30 to 30 plus the box's width,
    // over the full 25-pixel height.
    EXPECT_EQ(withRoll->textBox()->rect(), Rect2D::xyxy(30, 0, 30 + withRoll->rect().width(), 25));
}

TEST_F(GuiFrameBoxTest, theMouseFindsTheFieldOfAnEnabledBoxOnly) {
    // Points in the pane's coordinates: the second box sits below the first.
    ASSERT_GT(withoutRoll->rect().y0(), 0.0f);
    // 5 pixels inside the box's right edge and 12 down, the middle of the 25-pixel row, so the
    // point is well inside the field.
    const Vector2 inField = withoutRoll->rect().min() + Vector2(withoutRoll->rect().width() - 5.0f, 12.0f);
    GuiControl* found = nullptr;
    // The result comes back through the out parameter. It stays null when nothing is hit, so each
    // query starts from null.
    withoutRoll->findControlUnderMouse(inField, found);
    EXPECT_EQ(found, withoutRoll->textBox());

    found = nullptr;
    // 3 pixels left of the box at the same height: outside the box, so nothing is found.
    withoutRoll->findControlUnderMouse(withoutRoll->rect().min() + Vector2(-3.0f, 12.0f), found);
    EXPECT_EQ(found, nullptr) << "left of the box";

    // Disabling the box hides its field from the mouse even at the point that found it a moment
    // ago.
    withoutRoll->setEnabled(false);
    GuiControl* disabled = nullptr;
    withoutRoll->findControlUnderMouse(inField, disabled);
    EXPECT_EQ(disabled, nullptr);
}

TEST_F(GuiFrameBoxTest, readsBothTextFormsAndIgnoresWhatDoesNotParse) {
    // Each case gives a text, the box it goes to, whether it should parse, and the position and
    // angles expected when it does. A bare angle is a yaw, missing angles read as 0, and the
    // suffix after an angle is optional.
    struct Case {
        std::string text;
        bool roll;
        bool parses;
        Vector3 position;
        float yaw, pitch, rollAngle;
    } cases[] = {
        {"(1, 2, 3), 90", true, true, Vector3(1, 2, 3), 90, 0, 0},
        {"(1, 2, 3), 90" + deg, true, true, Vector3(1, 2, 3), 90, 0, 0},
        {"(1, 2, 3), 90" + deg + ", 20" + deg + ", 10" + deg, true, true, Vector3(1, 2, 3), 90, 20, 10},
        {"(1, 2, 3), 90, 20, 10", false, true, Vector3(1, 2, 3), 90, 20, 0},
        {"(-1.5, +2, 3e1), -45, 5", true, true, Vector3(-1.5f, 2, 30), -45, 5, 0},
        {"CFrame::fromXYZYPRDegrees(4, 5, 6, 30, 15, 5)", true, true, Vector3(4, 5, 6), 30, 15, 5},
        {"CFrame::fromXYZYPRDegrees(4, 5, 6, 30, 15", true, true, Vector3(4, 5, 6), 30, 15, 0},
        {"CFrame::fromXYZYPRDegrees(4, 5, 6)", true, false, {}, 0, 0, 0},
        {"CFrame::identity()", true, false, {}, 0, 0, 0},
        {"(1, 2, 3)", true, false, {}, 0, 0, 0},
        {"(1, 2), 3", true, false, {}, 0, 0, 0},
        {"(1, 2, 3), 90 90", true, false, {}, 0, 0, 0},
        {"", true, false, {}, 0, 0, 0},
        {"hello", true, false, {}, 0, 0, 0},
        {"(1, 2, 3), \xE9", true, false, {}, 0, 0, 0},
        {"(nan, 2, 3), 0", true, false, {}, 0, 0, 0},
        {"(1, 2, 3), inf", true, false, {}, 0, 0, 0},
    };
    // The frame before each case differs from every parsed result. An ignored text then shows up
    // as the frame staying exactly equal to it.
    const CoordinateFrame before = CoordinateFrame::fromXYZYPRDegrees(7, 8, 9, 1, 2, 3);
    for (const Case& c : cases) {
        // Reset for each case, because a case that parses changes the shared frame.
        frame = before;
        // The one case with roll false sends three angles to the box without roll, and its roll is
        // expected to stay 0.
        GuiFrameBox* box = c.roll ? withRoll : withoutRoll;
        // Text that does not parse must be ignored, not reported by throwing.
        EXPECT_NO_THROW(box->setFrameText(c.text)) << c.text;
        if (c.parses) {
            EXPECT_TRUE(frame.translation.fuzzyEq(c.position)) << c.text;
            expectAngles(frame, c.yaw, c.pitch, c.rollAngle, c.text);
        } else {
            // Exact equality: a text that fails part way, such as "(1, 2, 3), 90 90", must not
            // write its position either.
            EXPECT_EQ(frame, before) << c.text << ": unchanged";
        }
    }
}

TEST_F(GuiFrameBoxTest, theShownTextReadsBackAsTheSameFrame) {
    const CoordinateFrame original = CoordinateFrame::fromXYZYPRDegrees(-3.5f, 12.26f, 0.5f, 120.0f, -35.0f, 12.0f);
    frame = original;
    // Round trip: the frame's own text is read back into a frame that was reset to the default.
    const std::string text = withRoll->frameText();
    frame = CoordinateFrame();
    withRoll->setFrameText(text);
    float x, y, z, yaw, pitch, roll;
    frame.toXYZYPRDegrees(x, y, z, yaw, pitch, roll);
    EXPECT_NEAR(x, -3.5f, 0.05f);
    // 12.26 is shown with one decimal, so it reads back as 12.3. The round trip is only as exact
    // as the text, and z is not checked.
    EXPECT_NEAR(y, 12.3f, 0.05f) << "one decimal";
    EXPECT_NEAR(yaw, 120.0f, 0.05f);
    EXPECT_NEAR(pitch, -35.0f, 0.05f);
    EXPECT_NEAR(roll, 12.0f, 0.05f);
}

} // namespace
} // namespace Tarrow
