// Writes a video file frame by frame through FFmpeg: frames arrive as pixels, are converted to the
// codec's pixel format, encoded and muxed; the file is committed at the end or aborted and deleted.
#pragma once

#include <Tarrow/image/ImageFormat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace Tarrow {

class VideoOutput : public std::enable_shared_from_this<VideoOutput> {
public:
    // The engine's own codec numbers. They are stable in settings and saved files, so they keep their
    // historical values and are mapped to the linked FFmpeg's codec identifiers by name.
    enum : int32_t {
        CODEC_ID_MPEG4 = 13,
        CODEC_ID_RAWVIDEO = 14,
        CODEC_ID_WMV2 = 19
    };

    class Settings {
    public:
        int32_t codecId = CODEC_ID_MPEG4;
        float framesPerSecond = 30.0f;
        int32_t width = 640;
        int32_t height = 480;
        // 0 leaves the encoder's default rate.
        int32_t bitsPerSecond = 0;
        // Codec tag written to the container; 0 keeps the container's own.
        int32_t fourCCOverride = 0;
        // Layout of the stored pixels of raw video; other codecs choose their own.
        const ImageFormat* rawPixelFormat = nullptr;
        // Raw video rows stored bottom row first, as uncompressed AVI expects.
        bool rawFlipRows = false;
        int32_t maxBFrames = 0;
        // Group-of-pictures size.
        int32_t keyframeInterval = 12;
        // Without the dot.
        std::string fileExtension;
        std::string displayName;

        Settings() = default;
        Settings(int32_t codecId, int32_t width, int32_t height, float framesPerSecond, int32_t fourCCOverride = 0);

        static Settings MPEG4(int32_t width, int32_t height, float framesPerSecond = 30.0f);
        static Settings WMV(int32_t width, int32_t height, float framesPerSecond = 30.0f);
        static Settings rawAVI(int32_t width, int32_t height, float framesPerSecond = 30.0f);
    };

    // Null when the file cannot be set up for writing; the reason goes to *reason when given.
    static std::shared_ptr<VideoOutput> create(const std::string& filename, const Settings& settings,
                                               std::string* reason = nullptr);

    ~VideoOutput();

    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // One frame of tightly packed RGB8 rows, width × height of the settings, top row first unless
    // invertY. Throws a message string when the frame has the wrong size or the encoder fails.
    void appendRGB8(const uint8_t* pixels, size_t byteCount, bool invertY = false);

    // Drains the encoder, writes the trailer and closes the file. False, with failureReason() set,
    // when any of these fail or the video already failed or finished; the file then is not a valid video.
    bool commit();

    // Stops writing and deletes the file.
    void abort();

    bool isFinished() const { return m_isFinished; }
    const Settings& settings() const { return m_settings; }
    const std::string& filename() const { return m_filename; }
    int64_t frameCount() const { return m_frameCount; }
    // Why the last operation failed; empty while all went well.
    const std::string& failureReason() const { return m_failureReason; }

    // Whether the linked FFmpeg has a video encoder for one of the engine's codec numbers.
    static bool supports(int32_t codecId);
    // The display name of a codec number, "Unknown" for numbers without one.
    static const char* toString(int32_t codecId);
    // FFmpeg's pixel format (an AVPixelFormat value) that stores pixels of the given format
    // unchanged, or -1 (none) when FFmpeg has no such format.
    static int pixelFormatFor(const ImageFormat* format);

private:
    Settings m_settings;
    std::string m_filename;
    bool m_isInitialized = false;
    bool m_isFinished = false;
    std::string m_failureReason;
    int64_t m_frameCount = 0;

    AVFormatContext* m_formatContext = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codecContext = nullptr;
    // The frame in the codec's pixel format handed to the encoder.
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    // Converts RGB8 to the codec's pixel format; made once, since the size never changes.
    SwsContext* m_scaleContext = nullptr;

    VideoOutput() = default;

    // Returns an empty string on success, else the reason.
    std::string initialize(const std::string& filename, const Settings& settings);
    // Sends a frame (null drains the encoder) and writes every packet that comes out.
    std::string encodeAndWrite(AVFrame* frame);
    void fail(const std::string& reason);
};

} // namespace Tarrow
