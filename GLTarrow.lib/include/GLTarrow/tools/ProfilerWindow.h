// The "Profiler" window: switches the engine's profiler on and off and lists the events of the last
// profiled frame with their CPU and GPU times and source locations, indented by nesting.
#pragma once

#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Set.h>

#include <memory>

namespace Tarrow {

class GuiScrollPane;

class ProfilerWindow : public GuiWindow {
public:
    /**
     The rows, rebuilt on every draw from the profiler's previous frame: thread after thread, each
     event in the order it began, so that children follow their parent. Rows cannot be clicked.
    */
    class ProfilerTreeDisplay : public GuiControl {
    public:
        static constexpr float rowSpacing = 15.0f;
        static constexpr float rowHeight = 20.0f;
        static constexpr float timingX = 310.0f;

        explicit ProfilerTreeDisplay(GuiWindow* window);
        void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;

        /** Where an event's name starts: 30 pixels in, 16 more per nesting level. */
        static float nameX(int level) { return 16.0f * float(level) + 30.0f; }
        /** The timing column: "%6.3f ms %6.3f ms  %s(%d)" with the durations in milliseconds. */
        static String timingText(const Profiler::Event& event);
        /** Where the widest timing text of the rows last drawn ends, in the display's coordinates. */
        float rowsWidth() const { return m_rowsWidth; }

    private:
        float m_rowsWidth = 0.0f;
        // Loaded for folding rows, which the display does not do yet.
        GuiText m_collapsedIcon;
        GuiText m_expandedIcon;
        Set<Profiler::Event, Profiler::Event::LocationHash, Profiler::Event::LocationEquals> m_unexpanded;
    };

    /** Throws FileNotFound when "icon/quill.icn" is missing from the data files. */
    static std::shared_ptr<ProfilerWindow> create(const std::shared_ptr<GuiTheme>& theme);

    GuiScrollPane* scrollPane() const { return m_scrollPane; }
    ProfilerTreeDisplay* treeDisplay() const { return m_treeDisplay; }

    /**
     Before the window poses itself, it widens (never narrows) so that the timing column of the rows
     drawn last ends inside the scroll pane, but not past the OS window's right edge: the file and
     line at the end of a row are read whole.
    */
    void onPose(Array<std::shared_ptr<Surface>>& posed3D, Array<std::shared_ptr<Surface2D>>& posed2D) override;

private:
    explicit ProfilerWindow(const std::shared_ptr<GuiTheme>& theme);

    GuiScrollPane* m_scrollPane = nullptr;
    ProfilerTreeDisplay* m_treeDisplay = nullptr;
};

} // namespace Tarrow
