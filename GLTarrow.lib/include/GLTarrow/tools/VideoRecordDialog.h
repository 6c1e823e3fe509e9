// The "Screen Capture" dialog: videos of the rendered frames (F6) and screenshots (F4), written
// under the application's screenshot directory with numbered, dated names.
#pragma once

#include <GLTarrow/app/Surface2D.h>
#include <GLTarrow/app/VideoOutput.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarrow {

class GuiButton;
class RenderDevice;
class TApp;
class TFont;

/**
 Frames are taken at the buffer swap (the picture holds the GUI) or, with "Record GUI (Surface2D)"
 cleared, by a 2-D surface drawn before every other one (no GUI). The hot keys work while the
 dialog is hidden. A file that cannot be written leaves the dialog idle with a logged message; a
 video still open when the dialog goes is abandoned and its file deleted.
*/
class VideoRecordDialog : public GuiWindow {
public:
    /** Draws nothing: takes the frame before the rest of the 2-D pass. */
    class Recorder : public Surface2D {
    public:
        explicit Recorder(VideoRecordDialog* dialog) : m_dialog(dialog) {}
        void render(RenderDevice* renderDevice) const override;
        Rect2D bounds() const override { return Rect2D::xywh(0, 0, 1, 1); }
        float depth() const override;

    private:
        VideoRecordDialog* m_dialog;
    };

    /** outputPrefix is a directory (with its final "/") and name prefix; app may be null. */
    static std::shared_ptr<VideoRecordDialog> create(const std::shared_ptr<GuiTheme>& theme,
                                                     const String& outputPrefix, TApp* app);
    ~VideoRecordDialog() override;

    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;
    bool onEvent(const TEvent& event) override;

    /** Appends the frame to the open video and serves a pending screenshot. */
    void captureFrame(RenderDevice* renderDevice);
    /** Does nothing when the video file cannot be opened (the reason is logged). */
    void startRecording();
    void stopRecording();
    void recordFrame(RenderDevice* renderDevice);
    void saveScreenshot(RenderDevice* renderDevice);

    /** A name no existing file uses: prefix, date, counter, "_" and the program's name. */
    String nextFilenameBase() const;

    /**
     The bit rate for a size at a quality: the preset's kilobits per second at 640 x 480 scaled by
     area and quality, computed wide and clamped to what the encoder settings hold.
    */
    static int32_t bitRate(int32_t codecId, float quality, int32_t width, int32_t height);

    bool recording() const { return m_video != nullptr; }
    bool screenshotRequested() const { return m_screenshotRequested; }
    const std::shared_ptr<VideoOutput>& video() const { return m_video; }
    const Array<std::string>& presetNames() const { return m_presetNames; }
    const String& lastSavedFile() const { return m_lastSaved; }
    GuiButton* recordButton() const { return m_recordButton; }

    // The controls' values, for callers that drive the dialog without its window.
    void setPresetIndex(int index) { m_presetIndex = index; }
    void setImageFormatIndex(int index) { m_imageFormatIndex = index; }
    void setIncludeGui(bool include) { m_includeGui = include; }
    void setRates(float recordRate, float playbackRate) {
        m_recordRate = recordRate;
        m_playbackRate = playbackRate;
    }
    /** The recording caption suffix: " - Recording F6 to stop". */
    String captionSuffix() const { return " - Recording " + m_videoHotKeyName + " to stop"; }

private:
    VideoRecordDialog(const std::shared_ptr<GuiTheme>& theme, const String& outputPrefix, TApp* app);
    void buildControls();
    void reportSaved(const String& filename);
    /** The blinking "REC" and the hot-key line, drawn after the frame was taken. */
    void drawMarker(RenderDevice* renderDevice);
    /** Makes the output directory when missing; false (logged) when it cannot be made. */
    bool makeOutputDirectory() const;

    TApp* m_app;
    std::shared_ptr<TFont> m_markerFont;
    Array<VideoOutput::Settings> m_videoPresets;
    Array<std::string> m_presetNames;
    Array<std::string> m_imageFormatNames;
    int m_presetIndex = 0;
    int m_imageFormatIndex = 0;
    float m_playbackRate = 30.0f;
    float m_recordRate = 30.0f;
    float m_savedSimStep = 0.0f;
    float m_savedFrameTarget = 0.0f;
    bool m_screenshotRequested = false;
    float m_quality = 1.0f;
    bool m_includeGui = true;
    GuiButton* m_recordButton = nullptr;
    int32_t m_videoHotKey;
    int32_t m_videoHotKeyMods = 0;
    String m_videoHotKeyName;
    int32_t m_shotHotKey;
    int32_t m_shotHotKeyMods = 0;
    String m_shotHotKeyName;
    String m_outputPrefix;
    String m_lastSaved;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<VideoOutput> m_video;
};

} // namespace Tarrow
