// The "Screen Capture" dialog: videos of the rendered frames (F6) and screenshots (F4), written
// under the application's screenshot directory with numbered, dated names.
#pragma once

#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/video/VideoOutput.h>
#include <GLTarrow/widget/Surface2D.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarrow {

class Framebuffer;
class GuiButton;
class GuiCheckBox;
class OSWindow;
class RenderDevice;
class TApp;
class TFont;
class Texture;

/**
 Frames are taken at the buffer swap (the picture holds the GUI) or, with "Record GUI (Surface2D)"
 cleared, by a 2-D surface drawn before every other one (no GUI). With "Half-size" the frames are
 reduced on the GPU to half the width and height (rounded down; an odd last column and row are
 left out) before they are read back. A video keeps the size it started with: resizing the window
 ends it, finished. The hot keys work while the dialog is hidden. A file that cannot be written
 leaves the dialog idle with a logged message; a video that fails, or is still open when the
 dialog goes, is abandoned and its file deleted.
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

    /** Says on screen, for a few seconds, which file was saved last. */
    class SavedNotice : public Surface2D {
    public:
        explicit SavedNotice(VideoRecordDialog* dialog) : m_dialog(dialog) {}
        void render(RenderDevice* renderDevice) const override;
        Rect2D bounds() const override { return Rect2D::xywh(0, 0, 1, 1); }
        /** In front of every window. */
        float depth() const override;

    private:
        VideoRecordDialog* m_dialog;
    };

    /** How long the notice of a saved file stays on screen. */
    static constexpr double SAVED_NOTICE_SECONDS = 4.0;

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
    /** "Saved " and the file while the notice is shown, else empty. */
    String savedNotice() const;
    GuiButton* recordButton() const { return m_recordButton; }

    // The controls' values, for callers that drive the dialog without its window.
    void setPresetIndex(int index) { m_presetIndex = index; }
    void setImageFormatIndex(int index) { m_imageFormatIndex = index; }
    void setIncludeGui(bool include) { m_includeGui = include; }
    void setHalfResolution(bool half) { m_halfResolution = half; }
    bool halfResolution() const { return m_halfResolution; }
    /** "Half-size (W x H)"; null when the GPU cannot render into a texture of any size. */
    GuiCheckBox* halfSizeCheckBox() const { return m_halfSizeBox; }
    void setRates(float recordRate, float playbackRate) {
        m_recordRate = recordRate;
        m_playbackRate = playbackRate;
    }
    /** The recording caption suffix: " - Recording F6 to stop". */
    String captionSuffix() const { return " - Recording " + m_videoHotKeyName + " to stop"; }

    /**
     Where the recording marker goes on a screen of that width: 100 pixels from the right edge, moved
     left past the visible windows of the dialog's manager it would cover (the camera window sits in
     that corner).
    */
    Rect2D markerBounds(float screenWidth) const;

private:
    VideoRecordDialog(const std::shared_ptr<GuiTheme>& theme, const String& outputPrefix, TApp* app);
    void buildControls();
    void reportSaved(const String& filename);
    /** After the video was committed or abandoned: timing, button and window caption as before. */
    void endRecording();
    /** The blinking "REC" and the hot-key line, drawn after the frame was taken. */
    void drawMarker(RenderDevice* renderDevice);
    /** Makes the output directory when missing; false (logged) when it cannot be made. */
    bool makeOutputDirectory() const;
    /** The window whose frames are taken: the manager's, else the application's, else the current one. */
    OSWindow* captureWindow() const;
    /** Shows the half size of the window's current size in the check box's caption. */
    void updateHalfSizeCaption();
    /** The back buffer reduced to half size by one bilinear draw; the result is in m_halfTarget. */
    void reduceToHalfSize(RenderDevice* renderDevice);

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
    bool m_halfResolution = false;
    // The size is chosen when recording starts; the check box changes the next video.
    bool m_recordingHalfSize = false;
    float m_quality = 1.0f;
    // Kept across frames; the target is made anew only when the window's size changes.
    std::shared_ptr<Texture> m_halfSource;
    std::shared_ptr<Texture> m_halfTarget;
    std::shared_ptr<Framebuffer> m_halfFramebuffer;
    bool m_includeGui = true;
    GuiCheckBox* m_halfSizeBox = nullptr;
    // The window size the check box's caption was made for.
    int32_t m_halfCaptionWidth = -1;
    int32_t m_halfCaptionHeight = -1;
    GuiButton* m_recordButton = nullptr;
    int32_t m_videoHotKey;
    int32_t m_videoHotKeyMods = 0;
    String m_videoHotKeyName;
    int32_t m_shotHotKey;
    int32_t m_shotHotKeyMods = 0;
    String m_shotHotKeyName;
    String m_outputPrefix;
    String m_lastSaved;
    double m_lastSavedTime = 0.0;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<SavedNotice> m_savedNotice;
    std::shared_ptr<VideoOutput> m_video;
};

} // namespace Tarrow
