// The screen capture dialog: its controls, hot keys, recording and screenshots.
#include <GLTarrow/tools/VideoRecordDialog.h>

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/window/TEvent.h>
#include <GLTarrow/window/TKey.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/image/Image.h>

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace Tarrow {

// Capture runs when this 2D surface is rendered. Its depth is positive infinity and the notice's
// negative infinity, putting the two at opposite ends of the 2D depth order.
void VideoRecordDialog::Recorder::render(RenderDevice* renderDevice) const { m_dialog->captureFrame(renderDevice); }

float VideoRecordDialog::Recorder::depth() const { return std::numeric_limits<float>::infinity(); }

void VideoRecordDialog::SavedNotice::render(RenderDevice* renderDevice) const {
    // The notice text is empty once it has expired, and nothing is drawn then or when the font
    // failed to load.
    const String text = m_dialog->savedNotice();
    if (text.empty() || m_dialog->m_markerFont == nullptr) {
        return;
    }
    // Bottom centre: clear of the panel on the left and the tool bar on the right.
    m_dialog->m_markerFont->draw2D(renderDevice, text,
                                   Vector2(float(renderDevice->width()) / 2.0f, float(renderDevice->height()) - 40.0f),
                                   16.0f, Color4(1, 1, 1, 1), Color4(0, 0, 0, 1), TFont::ANCHOR_CENTER, TFont::ANCHOR_TOP);
}

float VideoRecordDialog::SavedNotice::depth() const { return -std::numeric_limits<float>::infinity(); }

std::shared_ptr<VideoRecordDialog> VideoRecordDialog::create(const std::shared_ptr<GuiTheme>& theme,
                                                             const String& outputPrefix, TApp* app) {
    return std::shared_ptr<VideoRecordDialog>(new VideoRecordDialog(theme, outputPrefix, app));
}

// Video is bound to F6 and screenshots to F4. Only presets whose codec the video writer supports
// are offered. MPEG-4 is selected when present; otherwise m_presetIndex keeps its initial value.
VideoRecordDialog::VideoRecordDialog(const std::shared_ptr<GuiTheme>& theme, const String& outputPrefix, TApp* app)
    : GuiWindow("Screen Capture", theme, Rect2D::xyxy(0.0f, 100.0f, 320.0f, 300.0f), GuiTheme::WindowStyle::DIALOG,
                CLOSE_HIDE),
      m_app(app), m_videoHotKey(TKey::F6), m_videoHotKeyName(TKey(TKey::F6).toString()), m_shotHotKey(TKey::F4),
      m_shotHotKeyName(TKey(TKey::F4).toString()), m_outputPrefix(outputPrefix) {
    // The size and rate are placeholders: recording replaces both.
    for (const VideoOutput::Settings& preset :
         {VideoOutput::Settings::MPEG4(640, 480), VideoOutput::Settings::WMV(640, 480),
          VideoOutput::Settings::rawAVI(640, 480)}) {
        if (VideoOutput::supports(preset.codecId)) {
            m_videoPresets.append(preset);
            m_presetNames.append(preset.displayName);
        }
    }
    for (int i = 0; i < m_videoPresets.size(); ++i) {
        if (m_videoPresets[i].codecId == VideoOutput::CODEC_ID_MPEG4) {
            m_presetIndex = i;
            break;
        }
    }
    for (const char* name : {"JPG", "PNG", "BMP", "TGA"}) {
        m_imageFormatNames.append(name);
    }
    // This one font draws both the recording marker and the saved notice.
    m_markerFont = TFont::fromFile(System::findDataFile("arial.fnt"));
    buildControls();
    // Both helper surfaces hold this dialog's address and call back into it while rendering.
    m_recorder = std::make_shared<Recorder>(this);
    m_savedNotice = std::make_shared<SavedNotice>(this);
}

VideoRecordDialog::~VideoRecordDialog() {
    // Clears the app's active-dialog pointer only if it still names this dialog, so the app is not
    // left holding a destroyed one.
    if (m_app != nullptr && m_app->activeVideoRecordDialog() == this) {
        m_app->setActiveVideoRecordDialog(nullptr);
    }
    // An unfinished video is abandoned: the writer deletes its file rather than leave a broken one.
    if (m_video != nullptr) {
        m_video->abort();
        m_video.reset();
    }
}

void VideoRecordDialog::buildControls() {
    GuiPane* root = pane();
    // Controls are bound to member fields by address, so the fields always hold the current
    // settings and need no change events.
    root->addCheckBox("Record GUI (Surface2D)", &m_includeGui);
    root->addLabel(GuiText("Video", nullptr, 12.0f));

    GuiPane* video = root->addPane(GuiText(), GuiTheme::PaneStyle(1));
    GuiDropDownList* format = video->addDropDownList("Format", m_presetNames, &m_presetIndex);
    format->setWidth(300.0f);
    format->setCaptionWidth(90.0f);
    video->addNumberBox("Quality", &m_quality, GuiText(), GuiTheme::SliderScale::LOG_SLIDER, 0.1f, 100.0f, 0.0f);
    GuiNumberBox<float>* recordAs =
        video->addNumberBox("Record as if", &m_recordRate, "fps", GuiTheme::SliderScale::NO_SLIDER, 1.0f, 120.0f, 0.1f);
    recordAs->setCaptionWidth(90.0f);
    GuiNumberBox<float>* playback =
        video->addNumberBox("Playback at", &m_playbackRate, "fps", GuiTheme::SliderScale::NO_SLIDER, 1.0f, 120.0f, 0.1f);
    playback->setCaptionWidth(90.0f);
    // Half-size capture is offered only when both non-power-of-two textures and framebuffer
    // objects are available, which the downsampling in reduceToHalfSize uses.
    if (GLCaps::supports_GL_ARB_texture_non_power_of_two() &&
        (GLCaps::supports_GL_ARB_framebuffer_object() || GLCaps::supports_GL_EXT_framebuffer_object())) {
        m_halfSizeBox = video->addCheckBox("Half-size", &m_halfResolution);
        updateHalfSizeCaption();
    }
    GuiLabel* hotKey = video->addLabel("Hot key:");
    hotKey->setWidth(90.0f);
    GuiLabel* keyName = video->addLabel(m_videoHotKeyName);
    keyName->moveRightOf(hotKey);
    m_recordButton = video->addButton("Record Now (" + m_videoHotKeyName + ")");
    video->pack();
    // Right-aligns the button with a 5-pixel margin and lifts it 27 pixels onto the hot-key row.
    // The pane is then packed again to fit.
    m_recordButton->moveBy(video->rect().width() - m_recordButton->rect().width() - 5.0f, -27.0f);
    video->pack();
    video->setWidth(root->rect().width());

    root->addLabel(GuiText("Screenshot", nullptr, 12.0f));
    GuiPane* shot = root->addPane(GuiText(), GuiTheme::PaneStyle(1));
    GuiDropDownList* imageFormat = shot->addDropDownList("Format", m_imageFormatNames, &m_imageFormatIndex);
    imageFormat->setWidth(300.0f);
    imageFormat->setCaptionWidth(90.0f);
    // The first entry, JPG, is the default screenshot format.
    m_imageFormatIndex = 0;
    GuiLabel* shotKey = shot->addLabel("Hot key:");
    shotKey->setWidth(90.0f);
    shot->addLabel(m_shotHotKeyName)->moveRightOf(shotKey);
    shot->pack();
    shot->setWidth(root->rect().width());

    pack();
    // Leaves the packed window 5 pixels wider and 2 taller.
    setRect(Rect2D::xywh(rect().min(), rect().extent() + Vector2(5.0f, 2.0f)));
}

// Prefers the window this dialog is managed in, then the app's window, then the current one.
OSWindow* VideoRecordDialog::captureWindow() const {
    if (OSWindow* managed = window()) {
        return managed;
    }
    if (m_app != nullptr && m_app->window() != nullptr) {
        return m_app->window();
    }
    return OSWindow::current();
}

// The caption is rewritten only when the window size changes, and shows the halved size with
// integer division: 1921 × 1081 reads "960 x 540".
void VideoRecordDialog::updateHalfSizeCaption() {
    const OSWindow* window = captureWindow();
    if (m_halfSizeBox == nullptr || window == nullptr) {
        return;
    }
    const int32_t w = window->width();
    const int32_t h = window->height();
    if (w != m_halfCaptionWidth || h != m_halfCaptionHeight) {
        m_halfCaptionWidth = w;
        m_halfCaptionHeight = h;
        m_halfSizeBox->setCaption(format("Half-size (%d x %d)", w / 2, h / 2));
    }
}

void VideoRecordDialog::onPose(Array<std::shared_ptr<Surface>>& posedArray,
                               Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    // The window may have been resized since the caption was made.
    updateHalfSizeCaption();
    GuiWindow::onPose(posedArray, posed2DArray);
    if (!savedNotice().empty()) {
        posed2DArray.append(m_savedNotice);
    }
    // With no video open and no screenshot pending, capture is not set up at all.
    if (m_video == nullptr && !m_screenshotRequested) {
        return;
    }
    // Only one capture path is set up per frame. With the GUI included, the dialog registers
    // itself with the app and poses no Recorder. Without it, the Recorder is posed as a 2D surface
    // and the app's registration is cleared.
    if (m_includeGui) {
        if (m_app != nullptr) {
            m_app->setActiveVideoRecordDialog(this);
        }
    } else {
        posed2DArray.append(m_recorder);
        if (m_app != nullptr) {
            m_app->setActiveVideoRecordDialog(nullptr);
        }
    }
}

bool VideoRecordDialog::onEvent(const TEvent& event) {
    // The window's own controls see the event first. A disabled dialog then ignores its hot keys,
    // and modifiers must match exactly.
    if (GuiWindow::onEvent(event)) {
        return true;
    }
    if (!enabled()) {
        return false;
    }
    const bool keyDown = event.type == TEventType::KEY_DOWN;
    if ((event.type == TEventType::GUI_ACTION && event.gui.control == m_recordButton) ||
        (keyDown && event.key.sym == m_videoHotKey && event.key.mod == m_videoHotKeyMods)) {
        if (recording()) {
            stopRecording();
        } else {
            startRecording();
        }
        return true;
    }
    if (keyDown && event.key.sym == m_shotHotKey && event.key.mod == m_shotHotKeyMods) {
        m_screenshotRequested = true;
        return true;
    }
    return false;
}

// The rate scales with quality and pixel count, relative to 640 × 480 = 307200. Quality 1 at 640 ×
// 480 gives 1,500,000 bits per second for MPEG-4 and 3,000,000 for WMV2. Quality 2 at 320 × 240
// gives 750,000.
int32_t VideoRecordDialog::bitRate(int32_t codecId, float quality, int32_t width, int32_t height) {
    const double kilobits = codecId == VideoOutput::CODEC_ID_WMV2 ? 3000.0 : 1500.0;
    const double rate = double(quality) * kilobits * 1000.0 * double(width) * double(height) / 307200.0 + 0.5;
    // Written as a negated test so that NaN, like any rate below 1, yields 1. Rates at or above
    // the int32 maximum are clamped to it.
    if (!(rate >= 1.0)) {
        return 1;
    }
    return rate >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                : int32_t(rate);
}

String VideoRecordDialog::nextFilenameBase() const {
    return generateFilenameBase(m_outputPrefix, "_" + System::appName());
}

// The directory is the prefix up to its last '/': "shots/capture" gives "shots". A prefix with no
// slash needs no directory. A creation error is swallowed, and success is judged by checking the
// directory again.
bool VideoRecordDialog::makeOutputDirectory() const {
    const size_t slash = m_outputPrefix.find_last_of('/');
    const String dir = slash == String::npos ? String() : m_outputPrefix.substr(0, slash);
    if (dir.empty() || FileSystem::isDirectory(dir)) {
        return true;
    }
    try {
        FileSystem::createDirectory(dir);
    } catch (...) {
    }
    if (!FileSystem::isDirectory(dir)) {
        logPrintf("Screen capture: cannot create the directory \"%s\"\n", dir.c_str());
        return false;
    }
    return true;
}

void VideoRecordDialog::startRecording() {
    if (m_videoPresets.size() == 0 || m_presetIndex < 0 || m_presetIndex >= m_videoPresets.size()) {
        logPrintf("Screen capture: no video format to record with\n");
        return;
    }
    // The preset is copied, so the size, rate and bit rate set here never alter the list entry.
    VideoOutput::Settings settings = m_videoPresets[m_presetIndex];
    OSWindow* window = captureWindow();
    // The size comes from the capture window, or 640 × 480 without one. It is halved when
    // half-size is on: 1280 × 720 becomes 640 × 360.
    int32_t w = window != nullptr ? window->width() : 640;
    int32_t h = window != nullptr ? window->height() : 480;
    if (m_halfResolution) {
        w /= 2;
        h /= 2;
    }
    settings.width = w;
    settings.height = h;
    settings.bitsPerSecond = bitRate(settings.codecId, m_quality, w, h);
    settings.framesPerSecond = m_playbackRate;

    makeOutputDirectory();
    const String filename = nextFilenameBase() + "." + settings.fileExtension;
    String reason;
    m_video = VideoOutput::create(filename, settings, &reason);
    if (m_video == nullptr) {
        logPrintf("Screen capture: cannot record to \"%s\": %s\n", filename.c_str(), reason.c_str());
        return;
    }
    // The half-size choice is fixed when recording starts, so toggling the box mid-recording does
    // not change the frame size.
    m_recordingHalfSize = m_halfResolution;
    if (m_app != nullptr) {
        // The app's timing is saved for endRecording, then locked to one frame per 1/m_recordRate
        // seconds with the simulation step matching. At 30 fps recorded and 60 fps playback, the
        // video plays twice as fast as recorded.
        m_savedFrameTarget = m_app->realTimeTarget();
        m_savedSimStep = m_app->simTimeStep();
        m_app->setFrameDuration(1.0 / m_recordRate, TApp::SIM_STEP_MATCHES_TARGET);
    }
    m_recordButton->setCaption("Stop (" + m_videoHotKeyName + ")");
    setVisible(false);
    if (window != nullptr) {
        const String caption = window->caption();
        // The suffix is added only if absent, so it is never doubled.
        if (!endsWith(caption, captionSuffix())) {
            window->setCaption(caption + captionSuffix());
        }
    }
}

void VideoRecordDialog::stopRecording() {
    // A failed commit is only logged. Either way the writer is released and the app's timing and
    // caption are restored.
    if (m_video == nullptr) {
        return;
    }
    const String filename = m_video->filename();
    if (m_video->commit()) {
        reportSaved(filename);
    } else {
        logPrintf("Screen capture: the video \"%s\" could not be finished: %s\n", filename.c_str(),
                  m_video->failureReason().c_str());
    }
    m_video.reset();
    endRecording();
}

// Puts back the saved frame timing, the button caption and the window caption. The suffix is
// removed only if it is still at the end of the caption. The dialog itself stays hidden.
void VideoRecordDialog::endRecording() {
    if (m_app != nullptr) {
        m_app->setFrameDuration(m_savedFrameTarget, m_savedSimStep);
    }
    m_recordButton->setCaption("Record Now (" + m_videoHotKeyName + ")");
    if (OSWindow* window = captureWindow()) {
        const String caption = window->caption();
        if (endsWith(caption, captionSuffix())) {
            window->setCaption(caption.substr(0, caption.size() - captionSuffix().size()));
        }
    }
}

void VideoRecordDialog::captureFrame(RenderDevice* renderDevice) {
    if (m_video != nullptr) {
        recordFrame(renderDevice);
    }
    // The screenshot follows the video frame. While recording, it is read from the back buffer
    // after drawMarker, so it includes the REC marker.
    if (m_screenshotRequested) {
        saveScreenshot(renderDevice);
        m_screenshotRequested = false;
    }
}

// The size check runs before every frame, so a resize stops the recording with the frames taken so
// far committed.
void VideoRecordDialog::recordFrame(RenderDevice* renderDevice) {
    // A video keeps one size: after a resize the frames recorded so far are kept as a finished video.
    const int width = m_recordingHalfSize ? renderDevice->width() / 2 : renderDevice->width();
    const int height = m_recordingHalfSize ? renderDevice->height() / 2 : renderDevice->height();
    if (width != m_video->settings().width || height != m_video->settings().height) {
        logPrintf("Screen capture: the window changed size; the video \"%s\" ends here\n",
                  m_video->filename().c_str());
        stopRecording();
        return;
    }
    try {
        if (m_recordingHalfSize) {
            reduceToHalfSize(renderDevice);
            m_video->append(m_halfTarget, true);
        } else {
            m_video->append(renderDevice, true);
        }
    } catch (const String& message) {
        // A frame that cannot be written ends the recording; the unfinished file is deleted.
        logPrintf("Screen capture: recording to \"%s\" stopped: %s\n", m_video->filename().c_str(), message.c_str());
        m_video->abort();
        m_video.reset();
        endRecording();
        return;
    }
    // The marker is drawn only after the frame has been appended, so it never appears in the
    // video.
    drawMarker(renderDevice);
}

void VideoRecordDialog::reduceToHalfSize(RenderDevice* rd) {
    // The source starts at 16 × 16. Its size is read back after the screen copy, and the target is
    // recreated whenever that size changes.
    if (m_halfSource == nullptr) {
        m_halfSource = Texture::createEmpty("Downsample Source", 16, 16, ImageFormat::RGB8(), Texture::DIM_2D,
                                            Texture::Settings::video());
    }
    rd->pushState();
    rd->setReadBuffer(GL_BACK);
    rd->copyTextureFromScreen(m_halfSource, Rect2D::xywh(0.0f, 0.0f, float(rd->width()), float(rd->height())));
    rd->popState();

    const int sourceWidth = m_halfSource->width();
    const int sourceHeight = m_halfSource->height();
    const int width = sourceWidth / 2;
    const int height = sourceHeight / 2;
    if (width < 1 || height < 1) {
        // Thrown as a String so that recordFrame's handler aborts the recording.
        throw String(format("a %d x %d frame has no half size", sourceWidth, sourceHeight));
    }
    if (m_halfFramebuffer == nullptr) {
        m_halfFramebuffer = Framebuffer::create("Downsample Framebuffer");
    }
    if (m_halfTarget == nullptr || m_halfTarget->width() != width || m_halfTarget->height() != height) {
        m_halfTarget = Texture::createEmpty("Downsample Destination", width, height, ImageFormat::RGB8(),
                                            Texture::DIM_2D, Texture::Settings::video());
        m_halfFramebuffer->set(GL_COLOR_ATTACHMENT0, m_halfTarget);
    }

    // Each target pixel's centre falls on the corner shared by its 2 x 2 source pixels, so the
    // bilinear lookup is their average. Texture rows start at the bottom of the window: an odd
    // height leaves out the window's bottom row (texture row 0), an odd width its right column.
    const float s1 = float(2 * width) / float(sourceWidth);
    // For a 1281 × 721 window, width 640 gives s1 = 1280/1281, cutting the right column. Height
    // 360 gives t0 = 1/721, cutting texture row 0.
    const float t0 = float(sourceHeight - 2 * height) / float(sourceHeight);
    rd->push2D(m_halfFramebuffer);
    // Blending replaces and the alpha test passes everything, so the averaged colour is written
    // unchanged.
    rd->setBlendFunc(GL_ONE, GL_ZERO);
    rd->setAlphaTest(GL_ALWAYS, 0.0f);
    rd->setColorWrite(true);
    rd->setTexture(0, m_halfSource);
    rd->setTexture(1, nullptr);
    Draw::rect2D(Rect2D::xywh(0.0f, 0.0f, float(width), float(height)), rd, Color4(1, 1, 1, 1),
                 Rect2D::xyxy(0.0f, t0, s1, 1.0f), Rect2D::xyxy(0.0f, 0.0f, 1.0f, 1.0f));
    rd->popState();
}

// On a 1280-pixel screen the corner spans x 1180 to 1275 and y 5 to 65. If a visible window
// starting at x 900 overlaps it, the marker moves to x 800 and is tested again.
Rect2D VideoRecordDialog::markerBounds(float screenWidth) const {
    // "REC" in 35-pixel text over the key line in 16-pixel text.
    const Rect2D corner = Rect2D::xywh(screenWidth - 100.0f, 5.0f, 95.0f, 60.0f);
    Rect2D marker = corner;
    const WidgetManager* manager = this->manager();
    if (manager == nullptr) {
        return marker;
    }
    // Each step moves the marker left of one window it covers; a window stack to the left edge gives up.
    for (int step = 0; step <= manager->size(); ++step) {
        const GuiWindow* covered = nullptr;
        for (int i = 0; i < manager->size() && covered == nullptr; ++i) {
            const GuiWindow* window = dynamic_cast<const GuiWindow*>((*manager)[i].get());
            if (window != nullptr && window != this && window->visible() && !window->rect().isEmpty() &&
                !window->rect().intersect(marker).isEmpty()) {
                covered = window;
            }
        }
        if (covered == nullptr) {
            return marker;
        }
        marker = Rect2D::xywh(covered->rect().x0() - 100.0f, marker.y0(), marker.width(), marker.height());
        if (marker.x0() < 0.0f) {
            break;
        }
    }
    return corner;
}

void VideoRecordDialog::drawMarker(RenderDevice* rd) {
    // The start time is fixed on the first call and shared by every dialog. k rises every half
    // second, so the text alternates white and black: 1.3 s gives k = 2, black.
    static const double start = System::time();
    const int k = int((System::time() - start) * 2.0);
    const float x = markerBounds(float(rd->width())).x0();
    rd->push2D();
    const Color4 blink = (k & 1) != 0 ? Color4(1, 1, 1, 1) : Color4(0, 0, 0, 1);
    m_markerFont->draw2D(rd, "REC", Vector2(x, 5.0f), 35.0f, blink, Color4(0, 0, 0, 1));
    m_markerFont->draw2D(rd, m_videoHotKeyName + " to stop", Vector2(x, 45.0f), 16.0f, Color4(1, 1, 1, 1),
                         Color4(0, 0, 0, 0.45f));
    rd->popState();
}

void VideoRecordDialog::saveScreenshot(RenderDevice* rd) {
    rd->pushState();
    rd->setReadBuffer(GL_BACK);
    const std::shared_ptr<Image> image = rd->screenshotImage(false, true);
    rd->popState();

    // The index is clamped into the list and the name lower-cased for the extension: "PNG" becomes
    // "png".
    String extension = m_imageFormatNames[std::clamp(m_imageFormatIndex, 0, m_imageFormatNames.size() - 1)];
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Unlike startRecording, a screenshot is skipped when the directory cannot be made.
    if (!makeOutputDirectory()) {
        return;
    }
    const String filename = nextFilenameBase() + "." + extension;
    try {
        image->save(filename);
    } catch (const std::exception& e) {
        logPrintf("Screen capture: cannot save \"%s\": %s\n", filename.c_str(), e.what());
        return;
    } catch (const String& message) {
        logPrintf("Screen capture: cannot save \"%s\": %s\n", filename.c_str(), message.c_str());
        return;
    }
    reportSaved(filename);
}

String VideoRecordDialog::savedNotice() const {
    const double age = System::time() - m_lastSavedTime;
    // The notice lasts SAVED_NOTICE_SECONDS after the last save. An empty name or a negative age
    // shows nothing.
    return !m_lastSaved.empty() && age >= 0.0 && age < SAVED_NOTICE_SECONDS ? "Saved " + m_lastSaved : String();
}

// The file name and time recorded here drive the on-screen notice.
void VideoRecordDialog::reportSaved(const String& filename) {
    m_lastSaved = filename;
    m_lastSavedTime = System::time();
    debugPrintf("Saved %s\n", filename.c_str());
    // The console print writes the log too: once there.
    consolePrintf("Saved %s\n", filename.c_str());
}

} // namespace Tarrow
