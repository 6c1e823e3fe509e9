// The profiler window and its rows.
#include <GLTarrow/tools/ProfilerWindow.h>

#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/IconSet.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/System.h>

#include <algorithm>

namespace Tarrow {

namespace {

// Width given to each row's name label and timing label, and the display's starting width; onPose
// widens the display later when the rows need more room.
constexpr float displayWidth = 500.0f;
// The display's starting height and the scroll pane's height; render later grows the display to
// fit every row.
constexpr float displayHeight = 400.0f;

} // namespace

// Both row icons come from one icon set file, looked up by name and then fetched by index.
ProfilerWindow::ProfilerTreeDisplay::ProfilerTreeDisplay(GuiWindow* window) : GuiControl(window) {
    const std::shared_ptr<IconSet> icons = IconSet::fromFile(System::findDataFile("icon/quill.icn"));
    m_collapsedIcon = GuiText(icons->get(icons->getIndex("16x16/actions/list-add.png")));
    m_expandedIcon = GuiText(icons->get(icons->getIndex("16x16/actions/list-remove.png")));
}

// Builds one row's timing column: CPU time, GPU time, then the source file's base name and line.
String ProfilerWindow::ProfilerTreeDisplay::timingText(const Profiler::Event& event) {
    // Milliseconds through the single-precision thousandth, as the column has always printed them.
    const double ms = double(0.001f);
    return format("%6.3f ms %6.3f ms  %s(%d)", event.cpuDuration() / ms, event.gpuDuration() / ms,
                  FilePath::baseExt(event.file).c_str(), event.line);
}

// Draws every event of every thread in order, one row each, and measures the widest row and the
// total height for the layout.
void ProfilerWindow::ProfilerTreeDisplay::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    Array<const Array<Profiler::Event>*> threads;
    Profiler::getEvents(threads);

    float y = 0.0f;
    float rowsWidth = 0.0f;
    for (const Array<Profiler::Event>* events : threads) {
        for (const Profiler::Event& event : *events) {
            // The name is indented by the event's nesting level, while the timing column always
            // starts at timingX.
            const float x = nameX(event.level);
            theme->renderLabel(Rect2D::xyxy(x, y, x + displayWidth, y + rowHeight), GuiText(event.name),
                               TFont::ANCHOR_LEFT, TFont::ANCHOR_BOTTOM, true, false);
            const GuiText timing(timingText(event));
            theme->renderLabel(Rect2D::xyxy(timingX, y, timingX + displayWidth, y + rowHeight), timing,
                               TFont::ANCHOR_LEFT, TFont::ANCHOR_BOTTOM, true, false);
            // Only the end of the timing text is measured, because it sits right of every name;
            // onPose reads this width to decide how far to widen the window.
            rowsWidth = std::max(rowsWidth, timingX + theme->textBounds(timing).x);
            y += rowSpacing;
        }
    }

    // Grow the display and its pane to all rows so that the scroll pane reaches the last one.
    const Rect2D& windowRect = m_window->rect();
    const float windowHeight = windowRect.isEmpty() ? 0.0f : windowRect.height();
    // Example: rows ending at y = 540 in a 700 high window give 740, so the display never ends up
    // shorter than the window.
    const float h = std::max(windowHeight, y) + 40.0f;
    // render is const, but it also stores the measured width and heights that the layout reads on
    // the next frame.
    ProfilerTreeDisplay* self = const_cast<ProfilerTreeDisplay*>(this);
    self->m_rowsWidth = rowsWidth;
    self->setHeight(h);
    if (m_parent != nullptr) {
        m_parent->setHeight(h);
    }
}

// Widens the window, and everything inside it, to the widest row measured by the last render, but
// never past the right edge of the OS window.
void ProfilerWindow::onPose(Array<std::shared_ptr<Surface>>& posed3D, Array<std::shared_ptr<Surface2D>>& posed2D) {
    float grow = m_treeDisplay->rowsWidth() - m_treeDisplay->rect().width();
    if (manager() != nullptr && manager()->window() != nullptr) {
        // Example: rows 620 wide in a 500 wide display give 120, but with the window's right edge
        // at 950 in a 1024 wide OS window only 74 is added.
        grow = std::min(grow, float(manager()->window()->width()) - rect().x1());
    }
    // A zero or negative amount changes nothing, so this only widens and never narrows.
    if (grow > 0.0f) {
        // Everything from the display out to the window grows by the same amount; drawing clips
        // each to the one around it.
        m_treeDisplay->setWidth(m_treeDisplay->rect().width() + grow);
        GuiPane* view = m_scrollPane->viewPane();
        view->setWidth(view->rect().width() + grow);
        m_scrollPane->setWidth(m_scrollPane->rect().width() + grow);
        pane()->setWidth(pane()->rect().width() + grow);
        setRect(Rect2D::xywh(rect().min(), rect().extent() + Vector2(grow, 0.0f)));
    }
    GuiWindow::onPose(posed3D, posed2D);
}

std::shared_ptr<ProfilerWindow> ProfilerWindow::create(const std::shared_ptr<GuiTheme>& theme) {
    return std::shared_ptr<ProfilerWindow>(new ProfilerWindow(theme));
}

ProfilerWindow::ProfilerWindow(const std::shared_ptr<GuiTheme>& theme)
    : GuiWindow("Profiler", theme, Rect2D::xywh(5.0f, 5.0f, 550.0f, 700.0f), GuiTheme::WindowStyle::NORMAL,
                CLOSE_HIDE) {
    GuiPane* root = pane();
    // The checkbox reads and writes Profiler's enabled flag through its getter and setter.
    root->addCheckBox("Enable", Pointer<bool>(&Profiler::enabled, &Profiler::setEnabled));

    GuiLabel* event = root->addLabel("Event", TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    event->setWidth(320.0f);
    GuiLabel* previous = event;
    // The column headers sit in one row, each placed right of the one before it, with the widths
    // given here.
    const std::pair<const char*, float> columns[] = {{"CPU", 50.0f}, {"GPU", 50.0f}, {"File(Line)", 100.0f}};
    for (const auto& [caption, width] : columns) {
        GuiLabel* label = root->addLabel(caption, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
        label->setWidth(width);
        label->moveRightOf(previous);
        previous = label;
    }

    // The display is made by hand and given its size before the scroll pane is sized from it, so
    // the pane starts 50 wider than the display.
    m_treeDisplay = new ProfilerTreeDisplay(this);
    m_treeDisplay->moveBy(0.0f, -5.0f);
    m_treeDisplay->setSize(displayWidth, displayHeight);

    m_scrollPane = root->addScrollPane(true, false, 0);
    m_scrollPane->setSize(m_treeDisplay->rect().width() + 50.0f, displayHeight);
    // The display lives inside the scroll pane's view, so render's call to m_parent->setHeight
    // grows that view and makes it scroll.
    m_scrollPane->viewPane()->addCustom(m_treeDisplay);
    pack();
}

} // namespace Tarrow
