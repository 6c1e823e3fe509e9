// Writes a video file frame by frame through FFmpeg: frames arrive as pixels of any convertible
// format, become RGB8, then the codec's pixel format, are encoded and muxed; the file is committed
// at the end or aborted and deleted.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/ImageFormat.h>

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace Tarrow {

class Image;
class PixelTransferBuffer;
class RenderDevice;
class Texture;

/**
 Calling order: create, any number of frames, then commit or abort. A video that is destroyed
 while neither committed nor aborted is aborted. Every frame must have the settings' size.
*/
class VideoOutput : public ReferenceCountedObject {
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
        // Raw video rows stored bottom row first, as uncompressed AVI expects; the container is
        // told, so readers still show the picture upright.
        bool rawFlipRows = false;
        int32_t maxBFrames = 0;
        // Group-of-pictures size.
        int32_t keyframeInterval = 12;
        // Without the dot.
        String fileExtension;
        String displayName;

        Settings() = default;
        Settings(int32_t codecId, int32_t width, int32_t height, float framesPerSecond, int32_t fourCCOverride = 0);

        static Settings MPEG4(int32_t width, int32_t height, float framesPerSecond = 30.0f);
        static Settings WMV(int32_t width, int32_t height, float framesPerSecond = 30.0f);
        static Settings rawAVI(int32_t width, int32_t height, float framesPerSecond = 30.0f);
    };

    /**
     Null when the file cannot be set up for writing (unknown extension, no encoder, a size the
     codec cannot take, a file that cannot be opened...). The reason is reported through the
     debug output and also stored in *reason when given.
    */
    static std::shared_ptr<VideoOutput> create(const String& filename, const Settings& settings,
                                               String* reason = nullptr);

    ~VideoOutput() override;

    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    /**
     One frame of the settings' width × height pixels in the given format, rows tightly packed,
     top row first; invertY flips it. byteCount is the size of the block at pixels: a frame of
     another size is refused instead of being read past its end. YUV420_PLANAR frames hold their
     Y, U and V planes one after the other.

     Throws a message String for a frame of the wrong size or format and when encoding or writing
     fails; after such a failure the video stays failed and commit reports it. Appending before
     create finished or after commit or abort fails an always-assertion.
    */
    void encodeAndWriteFrame(const void* pixels, size_t byteCount, const ImageFormat* format, bool invertY = false);

    /** The first slice of a pixel buffer of the settings' size (any row stride), as above. */
    void append(const std::shared_ptr<PixelTransferBuffer>& frame, bool invertY = false);

    /** A whole image of the settings' size, as above. */
    void append(const std::shared_ptr<Image>& image, bool invertY = false);

    /** Level 0 of a texture of the settings' size, read back as RGB8; invertY flips it. */
    void append(const std::shared_ptr<Texture>& texture, bool invertY = false);

    /**
     What the device's window shows: its back buffer (the frame being drawn) or its front buffer
     (the frame presented), which must be the settings' size. The device's read buffer is put back.
    */
    void append(RenderDevice* renderDevice, bool useBackBuffer = false);

    /**
     Drains the encoder, writes the trailer and closes the file. False, with failureReason() set
     and reported, when any of these fail, when a frame failed before, or when the video was
     already committed or aborted; the file then does not hold a valid video.
    */
    bool commit();

    /** Stops writing and deletes the file, unless it was committed. */
    void abort();

    bool isFinished() const { return m_isFinished; }
    const Settings& settings() const { return m_settings; }
    const String& filename() const { return m_filename; }
    int64_t frameCount() const { return m_frameCount; }
    /** Why the video failed; empty while all went well. */
    const String& failureReason() const { return m_failureReason; }

    /** Whether the linked FFmpeg has a video encoder for one of the engine's codec numbers. */
    static bool supports(int32_t codecId);
    /** The display name of a codec number, "Unknown" for numbers without one. */
    static const char* toString(int32_t codecId);
    /**
     FFmpeg's pixel format (an AVPixelFormat value) that stores pixels of the given format
     unchanged, or -1 (none) when FFmpeg has no such format.
    */
    static int pixelFormatFor(const ImageFormat* format);

private:
    Settings m_settings;
    String m_filename;
    bool m_isInitialized = false;
    bool m_isFinished = false;
    String m_failureReason;
    int64_t m_frameCount = 0;

    AVFormatContext* m_formatContext = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codecContext = nullptr;
    // The frame in the codec's pixel format handed to the encoder.
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    // Converts RGB8 to the codec's pixel format; made once, since the size never changes.
    SwsContext* m_scaleContext = nullptr;
    // The current frame as RGB8, for frames that arrive in another format.
    Array<uint8_t> m_rgbBuffer;

    VideoOutput() = default;

    // Returns an empty string on success, else the reason.
    String initialize(const String& filename, const Settings& settings);
    // Checks the calling order; false when the frame must be dropped.
    bool readyForFrame();
    // A frame whose size has been checked: rows of rowStride bytes.
    void encodeFrame(const uint8_t* pixels, size_t rowStride, const ImageFormat* format, bool invertY);
    // Sends a frame (null drains the encoder) and writes every packet that comes out.
    String encodeAndWrite(AVFrame* frame);
    // Records and reports a failure of the video; returns the reason for throwing.
    const String& fail(const String& reason);
};

} // namespace Tarrow
