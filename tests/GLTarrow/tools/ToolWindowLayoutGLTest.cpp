// The developer tool windows laid out with our skin and font, as the demo shows them: in every state a
// window has (collapsed and expanded, every tab) each visible control lies inside the client area (or,
// collapsed, wholly below it), and the expand arrow touches no other control. Each state is also saved
// as a test frame (ToolWindowLayoutGLTest-*) to be looked at.
#include <AppOnWindowTest.h>
#include <TestFrames.h>

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTextureBox.h>
#include <GLTarrow/gui/GuiTextureBoxInspector.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/tools/TextureBrowserWindow.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/Image.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tarrow {
namespace {

class LayoutApp : public TApp {
public:
    using TApp::TApp;
    void onWait(double) override {}
};

// A control as the user sees it: its rectangle in the window's client coordinates.
struct Placed {
    const GuiControl* control;
    Rect2D rect;
    std::string name;
};

std::string nameOf(const GuiControl* c) {
    std::string type = typeid(*c).name();
    return type + " \"" + c->caption().text() + "\"";
}

std::string describe(const Rect2D& r) {
    std::ostringstream s;
    s << "(" << r.x0() << ", " << r.y0() << ")-(" << r.x1() << ", " << r.y1() << ")";
    return s.str();
}

void collect(const GuiContainer* container, const Vector2& offset, std::vector<Placed>& out);

// Panes and tab panes are walked into; every other control (number boxes, frame boxes and scroll
// panes included) counts as one piece as the user sees it.
void collectChild(const GuiControl* c, const Vector2& offset, std::vector<Placed>& out) {
    if (!c->visible()) {
        return;
    }
    const auto* container = dynamic_cast<const GuiContainer*>(c);
    if (container != nullptr && (dynamic_cast<const GuiPane*>(c) != nullptr || dynamic_cast<const GuiTabPane*>(c) != nullptr)) {
        collect(container, offset + container->clientRect().min(), out);
        return;
    }
    if (c->rect().isEmpty() || c->rect().width() <= 0.0f || c->rect().height() <= 0.0f) {
        return;
    }
    out.push_back({c, Rect2D::xyxy(c->rect().min() + offset, c->rect().max() + offset), nameOf(c)});
}

void collect(const GuiContainer* container, const Vector2& offset, std::vector<Placed>& out) {
    if (const auto* pane = dynamic_cast<const GuiPane*>(container)) {
        for (int i = 0; i < pane->numLabels(); ++i) {
            // A label with no text draws nothing, whatever its rectangle.
            if (!pane->label(i)->caption().text().empty()) {
                collectChild(pane->label(i), offset, out);
            }
        }
        for (int i = 0; i < pane->numControls(); ++i) {
            collectChild(pane->control(i), offset, out);
        }
        for (int i = 0; i < pane->numContainers(); ++i) {
            collectChild(pane->container(i), offset, out);
        }
    } else if (const auto* tabs = dynamic_cast<const GuiTabPane*>(container)) {
        collectChild(tabs->tabButtonPane(), offset, out);
        collectChild(tabs->tabDropDown(), offset, out);
        collectChild(tabs->viewPane(), offset, out);
    }
}

// A number box as the user reads it: the texts its field shows for the values the box takes (the
// one it shows now and, where the range is finite, its two ends), and its units.
struct NumberField {
    const GuiTextBox* field;
    std::vector<std::string> texts;
    GuiText units;
    float unitsWidth;
    std::string name;
};

template <class T>
bool addNumberField(const GuiControl* c, std::vector<NumberField>& out) {
    const auto* box = dynamic_cast<const GuiNumberBox<T>*>(c);
    if (box == nullptr) {
        return false;
    }
    NumberField f{box->textBox(), {box->text()}, box->units(), box->unitsWidth(), nameOf(c)};
    for (const T end : {box->minValue(), box->maxValue()}) {
        if (std::isfinite(double(end))) {
            f.texts.push_back(format(box->formatString().c_str(), end));
        }
    }
    out.push_back(f);
    return true;
}

// Every number box under the control, in panes, tabs (shown or not) and scroll panes alike.
void findNumberFields(const GuiControl* c, std::vector<NumberField>& out) {
    if (addNumberField<int>(c, out) || addNumberField<float>(c, out) || addNumberField<double>(c, out)) {
        return;
    }
    if (const auto* pane = dynamic_cast<const GuiPane*>(c)) {
        for (int i = 0; i < pane->numControls(); ++i) {
            findNumberFields(pane->control(i), out);
        }
        for (int i = 0; i < pane->numContainers(); ++i) {
            findNumberFields(pane->container(i), out);
        }
    } else if (const auto* tabs = dynamic_cast<const GuiTabPane*>(c)) {
        for (int i = 0; i < tabs->numTabs(); ++i) {
            findNumberFields(tabs->contentPane(i), out);
        }
    } else if (const auto* scroll = dynamic_cast<const GuiScrollPane*>(c)) {
        findNumberFields(scroll->viewPane(), out);
    }
}

bool overlaps(const Rect2D& a, const Rect2D& b) {
    // Shared edges are fine: rows are laid out edge to edge.
    return a.x0() < b.x1() && b.x0() < a.x1() && a.y0() < b.y1() && b.y0() < a.y1();
}

class ToolWindowLayoutGLTest : public TarrowTest::AppOnWindowTest {
protected:
    void SetUp() override {
        AppOnWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        app = std::make_unique<LayoutApp>(settings, window);
        app->beginRun();
        app->createDeveloperHUD();
        ASSERT_NE(app->developerWindow(), nullptr);
    }

    void TearDown() override {
        app.reset();
        GuiTheme::clearCache();
        AppOnWindowTest::TearDown();
    }

    // Draws the window (which also settles which tab content shows), saves the picture and checks
    // the layout. collapsed: controls wholly below the client area are the hidden part, not a fault.
    void check(GuiWindow& w, const std::string& name, const GuiControl* expandButton = nullptr, bool collapsed = false) {
        SCOPED_TRACE(name);
        const Rect2D bounds = w.rect();
        w.setRect(Rect2D::xywh(4.0f, 4.0f, bounds.width(), bounds.height()));
        const int width = int(w.rect().x1()) + 4;
        const int height = int(w.rect().y1()) + 4;
        const std::shared_ptr<Framebuffer> fb = Framebuffer::create(Texture::createEmpty(
            "ToolWindowLayoutGLTest::color", width, height, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
        RenderDevice* rd = app->renderDevice();
        rd->push2D(fb);
        rd->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
        rd->clear();
        w.render(rd);
        TarrowTest::saveTestFrame(*rd->screenshotImage(false, false), "ToolWindowLayoutGLTest-" + name);
        rd->popState();
        w.setRect(bounds);

        const Rect2D client = Rect2D::xywh(0.0f, 0.0f, w.clientRect().width(), w.clientRect().height());
        std::vector<Placed> placed;
        collectChild(w.pane(), Vector2(0.0f, 0.0f), placed);
        ASSERT_FALSE(placed.empty());
        std::vector<Placed> shown;
        for (const Placed& p : placed) {
            if (collapsed && p.rect.y0() >= client.y1()) {
                continue;
            }
            EXPECT_TRUE(p.rect.x0() >= client.x0() && p.rect.y0() >= client.y0() && p.rect.x1() <= client.x1() &&
                        p.rect.y1() <= client.y1())
                << p.name << " at " << describe(p.rect) << " is not inside the client area " << describe(client);
            shown.push_back(p);
        }
        // A number box centres its caption and units on its whole height: as high as its field, they
        // line up with the number, and boxes in rows of that height keep apart.
        std::vector<Placed> fieldsShown;
        for (const Placed& p : shown) {
            std::vector<NumberField> fields;
            if (addNumberField<int>(p.control, fields) || addNumberField<float>(p.control, fields) ||
                addNumberField<double>(p.control, fields)) {
                const Rect2D local = fields[0].field->rect();
                EXPECT_FLOAT_EQ(p.rect.height(), local.height()) << p.name << " at " << describe(p.rect);
                const Placed field{p.control, Rect2D::xywh(p.rect.min() + local.min(), local.extent()), p.name};
                for (const Placed& other : fieldsShown) {
                    EXPECT_FALSE(overlaps(field.rect, other.rect))
                        << "the field of " << p.name << " at " << describe(field.rect) << " runs into that of " << other.name;
                }
                fieldsShown.push_back(field);
            }
        }
        if (expandButton == nullptr) {
            return;
        }
        const Placed* arrow = nullptr;
        for (const Placed& p : shown) {
            arrow = p.control == expandButton ? &p : arrow;
        }
        ASSERT_NE(arrow, nullptr) << "the expand arrow is shown";
        for (const Placed& p : shown) {
            if (p.control != expandButton) {
                EXPECT_FALSE(overlaps(p.rect, arrow->rect))
                    << "the expand arrow " << describe(arrow->rect) << " covers " << p.name << " at " << describe(p.rect);
            }
        }
    }

    // Every tab of the tab pane in turn.
    void checkTabs(GuiWindow& w, GuiTabPane* tabs, const std::string& name, const GuiControl* expandButton) {
        for (int i = 0; i < tabs->numTabs(); ++i) {
            tabs->setSelectedTabId(tabs->tabId(i));
            check(w, name + "-tab" + std::to_string(i), expandButton);
        }
        tabs->setSelectedTabId(tabs->tabId(0));
    }

    std::unique_ptr<LayoutApp> app;
};

TEST_F(ToolWindowLayoutGLTest, theDebugCameraWindowHoldsItsControlsCollapsedAndExpanded) {
    const std::shared_ptr<CameraControlWindow> w = app->developerWindow()->cameraWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->expanded());
    check(*w, "camera-collapsed", w->expandButton(), true);
    w->onEvent([&] {
        TEvent e;
        e.gui.type = TEventType::GUI_ACTION;
        e.gui.control = w->expandButton();
        return e;
    }());
    ASSERT_TRUE(w->expanded());
    w->setRect(w->morph().end());
    checkTabs(*w, w->tabPane(), "camera-expanded", w->expandButton());
}

TEST_F(ToolWindowLayoutGLTest, theSceneEditorHoldsItsControlsCollapsedAndExpanded) {
    const std::shared_ptr<SceneEditorWindow> w = app->developerWindow()->sceneEditor();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->expanded());
    check(*w, "scene-collapsed", w->expandButton(), true);
    w->toggleExpanded();
    ASSERT_TRUE(w->expanded());
    w->setRect(w->morph().end());
    checkTabs(*w, w->tabPane(), "scene-expanded", w->expandButton());
}

TEST_F(ToolWindowLayoutGLTest, aBarMadeForAnApplicationStartsItsCameraWindowAtTheTopRightOfTheWindow) {
    const std::shared_ptr<Camera> camera = Camera::create("placed");
    std::shared_ptr<Manipulator> driver;
    bool debugWindowVisible = false;
    const std::shared_ptr<DeveloperWindow> bar = DeveloperWindow::create(
        app.get(), FirstPersonManipulator::create(app->userInput()), UprightSplineManipulator::create(camera), &driver,
        camera, nullptr, nullptr, app->developerWindow()->theme(), nullptr, Pointer<bool>(&debugWindowVisible), nullptr,
        nullptr, "");
    // Before any manager docks it.
    EXPECT_FLOAT_EQ(bar->cameraWindow()->rect().x1(), float(window->width()));
    EXPECT_FLOAT_EQ(bar->cameraWindow()->rect().y0(), 0.0f);
}

TEST_F(ToolWindowLayoutGLTest, theOtherToolWindowsHoldTheirControls) {
    DeveloperWindow& bar = *app->developerWindow();
    check(bar, "bar");
    ASSERT_NE(bar.captureDialog(), nullptr);
    check(*bar.captureDialog(), "capture");
    ASSERT_NE(bar.profiler(), nullptr);
    check(*bar.profiler(), "profiler");
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(bar.theme());
    check(*browser, "textures");
}

// Each number box shows every value it takes whole inside its field, at a size still read with
// ease, and its units whole in the room kept for them.
TEST_F(ToolWindowLayoutGLTest, everyNumberBoxShowsItsValuesAndUnitsWhole) {
    DeveloperWindow& bar = *app->developerWindow();
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(bar.theme());
    app->addWidget(browser, true);
    const std::shared_ptr<Texture> picture = Texture::createEmpty(
        "ToolWindowLayoutGLTest::picture", 64, 32, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::video());
    browser->textureBox()->setTexture(picture);
    browser->textureBox()->showInspector();
    ASSERT_NE(browser->textureBox()->inspector(), nullptr);
    const GuiWindow* windows[] = {bar.cameraWindow().get(), bar.sceneEditor().get(), bar.captureDialog().get(),
                                  bar.profiler().get(), browser.get(), browser->textureBox()->inspector().get()};

    int boxes = 0;
    for (const GuiWindow* w : windows) {
        std::vector<NumberField> fields;
        findNumberFields(w->pane(), fields);
        const GuiTheme& theme = *w->theme();
        const GuiTheme::TextBox& look = theme.textBoxStyle();
        const std::shared_ptr<TFont> font =
            look.contentStyle.font != nullptr ? look.contentStyle.font : theme.defaultTextStyle().font;
        const float skinSize = look.contentStyle.size >= 0.0f ? look.contentStyle.size : theme.defaultTextStyle().size;
        ASSERT_NE(font, nullptr);
        for (const NumberField& f : fields) {
            SCOPED_TRACE(w->caption().text() + ": " + f.name);
            ++boxes;
            const float size = f.field->textSize() >= 0.0f ? f.field->textSize() : skinSize;
            EXPECT_GE(size, 8.0f) << "small enough to fit, large enough to read";
            const float room = f.field->rect().width() - f.field->captionWidth() - look.textPad.topLeft.x -
                               look.textPad.bottomRight.x;
            for (const std::string& text : f.texts) {
                EXPECT_LE(font->bounds(text, size).x, room) << '"' << text << "\" at size " << size;
            }
            if (!f.units.text().empty()) {
                EXPECT_LE(theme.textBounds(f.units).x, f.unitsWidth) << '"' << f.units.text() << '"';
            }
        }
    }
    EXPECT_GT(boxes, 20) << "the windows' number boxes were found";
}

} // namespace
} // namespace Tarrow
