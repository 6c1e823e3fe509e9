// Video file writer over FFmpeg's send/receive encoding API: set-up, per-frame conversion and
// encoding, and the finishing steps (drain, trailer, close) whose failures are all reported.
#include <GLTarrow/video/VideoOutput.h>

#include "video/videoCodecs.h"

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/PixelTransferBuffer.h>
#include <Tarrow/platform/debugOutput.h>

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Tarrow {

namespace {

// Bit rates of the lossy presets are scaled from a rate chosen for 640 × 480.
constexpr double s_perPixelOf640x480 = 1.0 / (640.0 * 480.0);

// Scales the bit rate by pixel count: 1280 × 720 at 1,500,000 gives 921600 × 1500000 / 307200 =
// 4,500,000 bits per second. The added 0.5 rounds a positive rate to the nearest integer.
int32_t scaledBitRate(int32_t width, int32_t height, double bitsPerSecondAt640x480) {
    return int32_t(double(width) * double(height) * bitsPerSecondAt640x480 * s_perPixelOf640x480 + 0.5);
}

// Bytes of one row of width pixels, rounded up to whole bytes.
size_t packedRowBytes(const ImageFormat* format, int width) {
    // Adding 7 before dividing rounds up to whole bytes: 5 pixels of 12 bits is 60 bits, and (60 +
    // 7) / 8 = 8 bytes.
    return (size_t(width) * size_t(format->cpuBitsPerPixel) + 7) / 8;
}

// Bytes of a tightly packed frame; YUV420_PLANAR holds its three planes one after the other.
size_t frameBytes(const ImageFormat* format, int width, int height) {
    if (format == ImageFormat::YUV420_PLANAR()) {
        // Both chroma planes use halved dimensions rounded down: 640 × 480 gives 307200 + 2 ×
        // 76800 = 460800 bytes.
        return size_t(width) * size_t(height) + 2 * size_t(width / 2) * size_t(height / 2);
    }
    // Other formats carry no row padding: 640 pixels of 24 bits over 480 rows is 1920 × 480 =
    // 921600 bytes.
    return packedRowBytes(format, width) * size_t(height);
}

// The muxer option that records raw RGB rows as stored bottom first.
constexpr const char* s_bottomUpRowsOption = "flipped_raw_rgb";

String ffmpegErrorText(int errorCode) {
    // The buffer is sized by FFmpeg's own limit for error texts.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof(text));
    return text;
}

// One of the fixed failure texts, with FFmpeg's own explanation when there is one.
String withCause(const String& message, int errorCode) {
    // FFmpeg's explanation goes in parentheses after the fixed text.
    return message + " (" + ffmpegErrorText(errorCode) + ")";
}

// Recording failures are recoverable (the program goes on without its video), so they are
// reported rather than raised: in the log, and to a debugger watching the program.
void report(const String& reason) {
    logPrintf("%s\n", reason.c_str());
    platform::writeDebugOutput(reason + "\n");
}

} // namespace

// Only these five fields are set here. The presets below fill in the bit rate, file extension and
// display name they need.
VideoOutput::Settings::Settings(int32_t codecId, int32_t width, int32_t height, float framesPerSecond,
                                int32_t fourCCOverride)
    : codecId(codecId), framesPerSecond(framesPerSecond), width(width), height(height),
      fourCCOverride(fourCCOverride) {}

VideoOutput::Settings VideoOutput::Settings::MPEG4(int32_t width, int32_t height, float framesPerSecond) {
    Settings settings(CODEC_ID_MPEG4, width, height, framesPerSecond);
    // 1.5 Mbit/s at 640 × 480, scaled by area to the requested size.
    settings.bitsPerSecond = scaledBitRate(width, height, 1500000.0);
    settings.fileExtension = "mp4";
    // The encoder is FFmpeg's MPEG-4 Part 2 one; the list must not promise H.264.
    settings.displayName = "MPEG-4 Part 2 (.mp4)";
    return settings;
}

VideoOutput::Settings VideoOutput::Settings::rawAVI(int32_t width, int32_t height, float framesPerSecond) {
    Settings settings(CODEC_ID_RAWVIDEO, width, height, framesPerSecond);
    // Raw AVI stores BGR rows bottom first. rawFlipRows makes initialize declare that to the
    // muxer, and makes encodeFrame write the rows in that order.
    settings.rawPixelFormat = ImageFormat::BGR8();
    settings.rawFlipRows = true;
    settings.fileExtension = "avi";
    settings.displayName = "Uncompressed AVI (.avi)";
    return settings;
}

VideoOutput::Settings VideoOutput::Settings::WMV(int32_t width, int32_t height, float framesPerSecond) {
    Settings settings(CODEC_ID_WMV2, width, height, framesPerSecond);
    // Twice the MPEG-4 rate at the same size: 3 Mbit/s at 640 × 480.
    settings.bitsPerSecond = scaledBitRate(width, height, 3000000.0);
    settings.fileExtension = "wmv";
    settings.displayName = "Windows Media Video 2 (.wmv)";
    return settings;
}

std::shared_ptr<VideoOutput> VideoOutput::create(const String& filename, const Settings& settings,
                                                 String* reason) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<VideoOutput> video(new VideoOutput());
    // initialize returns an empty string on success or the reason it stopped. On failure the
    // half-built object is dropped here, and its destructor frees whatever was allocated.
    const String failure = video->initialize(filename, settings);
    if (failure.empty()) {
        return video;
    }
    // The reason is prefixed with the call and file name, reported, and copied to reason when the
    // caller passed one.
    const String message = "VideoOutput::create(\"" + filename + "\"): " + failure;
    report(message);
    if (reason) {
        *reason = message;
    }
    return nullptr;
}

// Builds the muxer, stream, encoder, frame, packet and scaler in that order, then opens the file
// and writes the header. Each failing step returns its reason at once and leaves earlier
// allocations to the destructor.
String VideoOutput::initialize(const String& filename, const Settings& settings) {
    m_filename = filename;
    m_settings = settings;

    if (settings.width <= 0 || settings.height <= 0) {
        return format("The frame size %dx%d is not a positive size.", int(settings.width), int(settings.height));
    }
    // Frame rates are kept to hundredths of a frame per second; the range check also keeps NaN and
    // huge rates away from the integer conversion.
    if (!(settings.framesPerSecond >= 0.005f && settings.framesPerSecond <= 1.0e6f)) {
        return format("The frame rate %g is not a rate a video can have.", double(settings.framesPerSecond));
    }
    // Rates are kept to hundredths: 29.97 fps gives 2997, so one tick is 100/2997 seconds, which
    // is one frame.
    const int timeBaseDenominator = int(settings.framesPerSecond * 100.0f + 0.5f);

    // The container is chosen from the file name's extension alone; no format name or MIME type is
    // given.
    const AVOutputFormat* outputFormat = av_guess_format(nullptr, filename.c_str(), nullptr);
    if (!outputFormat) {
        return "Error initializing FFmpeg in guess_format.";
    }

    int result = avformat_alloc_output_context2(&m_formatContext, outputFormat, nullptr, filename.c_str());
    if (result < 0 || !m_formatContext) {
        return withCause("Error initializing FFmpeg in av_alloc_format_context.", result);
    }

    m_stream = avformat_new_stream(m_formatContext, nullptr);
    if (!m_stream) {
        return "Error initializing FFmpeg in av_new_stream.";
    }
    m_stream->id = 0;

    const AVCodec* encoder = findVideoEncoder(settings.codecId);
    if (!encoder) {
        return format("Could not find an %s (%d) encoder on this machine.", toString(settings.codecId),
                      int(settings.codecId));
    }
    // A zero answer means the container cannot hold the codec. A negative answer (unknown) lets
    // set-up continue.
    if (avformat_query_codec(outputFormat, encoder->id, FF_COMPLIANCE_NORMAL) == 0) {
        return String("The ") + outputFormat->name + " container cannot hold " + toString(settings.codecId) +
               " video.";
    }

    m_codecContext = avcodec_alloc_context3(encoder);
    if (!m_codecContext) {
        return "Error initializing FFmpeg in avcodec_alloc_context3.";
    }
    m_codecContext->codec_type = AVMEDIA_TYPE_VIDEO;
    m_codecContext->bit_rate = settings.bitsPerSecond;
    AVRational timeBase = {100, timeBaseDenominator};
    // Reduces the fraction: 100/3000 for 30 fps becomes 1/30, while 100/2997 stays as it is.
    av_reduce(&timeBase.num, &timeBase.den, timeBase.num, timeBase.den, INT32_MAX);
    m_codecContext->time_base = timeBase;
    // framerate is the inverse of the time base, for example 30/1.
    m_codecContext->framerate = av_inv_q(timeBase);
    m_codecContext->width = settings.width;
    m_codecContext->height = settings.height;
    if (encoder->id == AV_CODEC_ID_RAWVIDEO) {
        // Raw video stores whatever layout it is given; the settings must name one.
        m_codecContext->pix_fmt = AVPixelFormat(pixelFormatFor(settings.rawPixelFormat));
        if (m_codecContext->pix_fmt == AV_PIX_FMT_NONE) {
            return "Error initializing FFmpeg setting raw video input format.";
        }
    } else if (encoder->pix_fmts && encoder->pix_fmts[0] != AV_PIX_FMT_NONE) {
        // Compressed encoders take the first pixel format they list.
        m_codecContext->pix_fmt = encoder->pix_fmts[0];
    } else {
        return String("The ") + encoder->name + " encoder names no pixel format.";
    }

    int chromaShiftX = 0, chromaShiftY = 0;
    // The shifts are log2 of the chroma subsampling. For 4:2:0 both are 1, so width and height
    // must be even and 641 × 480 is rejected.
    av_pix_fmt_get_chroma_sub_sample(m_codecContext->pix_fmt, &chromaShiftX, &chromaShiftY);
    if ((settings.width % (1 << chromaShiftX)) != 0 || (settings.height % (1 << chromaShiftY)) != 0) {
        return format("The frame size %dx%d does not divide into whole chroma blocks of %s; use an even width "
                      "and height.",
                      int(settings.width), int(settings.height), av_get_pix_fmt_name(m_codecContext->pix_fmt));
    }

    // Rows stored bottom first must be declared so in the container, or every reader shows them
    // upside down; FFmpeg's muxers otherwise describe raw RGB as stored top first.
    const bool declareBottomUpRows = (encoder->id == AV_CODEC_ID_RAWVIDEO) && settings.rawFlipRows;
    // The option is looked up on the muxer's class with AV_OPT_SEARCH_FAKE_OBJ, since no muxer
    // instance exists yet.
    const AVClass* muxerClass = outputFormat->priv_class;
    if (declareBottomUpRows &&
        !av_opt_find(&muxerClass, s_bottomUpRowsOption, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
        return String("The ") + outputFormat->name +
               " container cannot record raw rows stored bottom first (rawFlipRows); use an .avi file.";
    }

    m_codecContext->max_b_frames = settings.maxBFrames;
    m_codecContext->gop_size = settings.keyframeInterval;
    // Containers that keep codec headers in the file header get them through this flag. It has to
    // be set before avcodec_open2 runs.
    if (outputFormat->flags & AVFMT_GLOBALHEADER) {
        m_codecContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Packets are later rescaled from the codec's time base to the stream's, which the muxer may
    // change while writing the header.
    m_stream->time_base = m_codecContext->time_base;

    result = avcodec_open2(m_codecContext, encoder, nullptr);
    if (result < 0) {
        return withCause("Error initializing FFmpeg in avcodec_open", result);
    }
    // Copies the opened encoder's parameters, including any global header it produced, onto the
    // stream.
    result = avcodec_parameters_from_context(m_stream->codecpar, m_codecContext);
    if (result < 0) {
        return withCause("Error initializing FFmpeg in avcodec_parameters_from_context.", result);
    }
    // A non-zero override replaces the tag the container would record for the codec.
    if (settings.fourCCOverride != 0) {
        m_stream->codecpar->codec_tag = uint32_t(settings.fourCCOverride);
    }

    m_picture = av_frame_alloc();
    if (!m_picture) {
        return "Error initializing FFmpeg in avcodec_alloc_frame";
    }
    // The frame gets the encoder's pixel format and size, so av_frame_get_buffer allocates
    // matching planes with the alignment FFmpeg chooses (0).
    m_picture->format = m_codecContext->pix_fmt;
    m_picture->width = settings.width;
    m_picture->height = settings.height;
    result = av_frame_get_buffer(m_picture, 0);
    if (result < 0) {
        return withCause("Error initializing FFmpeg in av_malloc", result);
    }
    // One packet is reused for every receive in encodeAndWrite.
    m_packet = av_packet_alloc();
    if (!m_packet) {
        return "Error initializing FFmpeg in av_packet_alloc.";
    }
    // The scaler converts pixel format only, never size. Every frame reaches it as RGB24 at the
    // video's size.
    m_scaleContext = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB24, settings.width,
                                    settings.height, m_codecContext->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
    if (!m_scaleContext) {
        return String("Error initializing FFmpeg in sws_getContext for ") +
               av_get_pix_fmt_name(m_codecContext->pix_fmt) + ".";
    }

    // Formats flagged AVFMT_NOFILE do their own I/O, so no file is opened for them.
    if (!(outputFormat->flags & AVFMT_NOFILE)) {
        result = avio_open(&m_formatContext->pb, filename.c_str(), AVIO_FLAG_WRITE);
        if (result < 0) {
            return withCause("Error opening FFmpeg video file with url_fopen", result);
        }
    }

    AVDictionary* muxerOptions = nullptr;
    if (declareBottomUpRows) {
        // Set only once the lookup above has confirmed that the muxer knows the option.
        av_dict_set(&muxerOptions, s_bottomUpRowsOption, "1", 0);
    }
    // The header writer removes the options it consumes, and freeing the dictionary drops any it
    // left.
    result = avformat_write_header(m_formatContext, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) {
        // abort closes and deletes the partly written file and marks the output finished, so the
        // destructor does not abort it again.
        abort();
        return withCause("Error initializing and writing FFmpeg video file.", result);
    }
    // Set only after every step has passed; frame methods and commit rely on it.
    m_isInitialized = true;
    return "";
}

VideoOutput::~VideoOutput() {
    // An initialized output destroyed without commit is abandoned: its file is closed and deleted.
    if (m_isInitialized && !m_isFinished) {
        abort();
    }
    if (m_formatContext && m_formatContext->pb && !(m_formatContext->oformat->flags & AVFMT_NOFILE)) {
        // Only a failed set-up leaves the file open here; nothing was written to it worth keeping.
        avio_closep(&m_formatContext->pb);
    }
    // Each pointer may still be null after an early set-up failure; the FFmpeg free functions used
    // here accept that.
    sws_freeContext(m_scaleContext);
    av_packet_free(&m_packet);
    av_frame_free(&m_picture);
    avcodec_free_context(&m_codecContext);
    // Frees the stream with the context.
    avformat_free_context(m_formatContext);
}

const String& VideoOutput::fail(const String& reason) {
    // The first failure becomes the stored reason. Later ones are still reported but do not
    // replace it.
    if (m_failureReason.empty()) {
        m_failureReason = reason;
    }
    report(reason);
    // Returns its argument so callers can throw it directly.
    return reason;
}

bool VideoOutput::readyForFrame() {
    alwaysAssert(m_isInitialized, "VideoOutput was not initialized before call to encodeAndWriteFrame.");
    alwaysAssert(!m_isFinished, "Cannot call VideoOutput::append() after commit() or abort().");
    // A failure hook that lets the program go on gets the frame dropped.
    return m_isInitialized && !m_isFinished;
}

void VideoOutput::encodeAndWriteFrame(const void* pixels, size_t byteCount, const ImageFormat* pixelFormat,
                                      bool invertY) {
    if (!readyForFrame()) {
        return;
    }
    if (!pixelFormat) {
        throw String("VideoOutput::encodeAndWriteFrame(): the frame has no pixel format.");
    }
    // byteCount must equal a tightly packed frame, so rows are taken to lie exactly packedRowBytes
    // apart.
    const size_t expected = frameBytes(pixelFormat, m_settings.width, m_settings.height);
    if (!pixels || byteCount != expected) {
        throw format("VideoOutput::encodeAndWriteFrame(): a frame of %zu bytes does not match the %dx%d video "
                     "(%zu bytes of %s).",
                     byteCount, int(m_settings.width), int(m_settings.height), expected,
                     pixelFormat->name().c_str());
    }
    encodeFrame(static_cast<const uint8_t*>(pixels), packedRowBytes(pixelFormat, m_settings.width), pixelFormat,
                invertY);
}

void VideoOutput::append(const std::shared_ptr<PixelTransferBuffer>& frame, bool invertY) {
    if (!readyForFrame()) {
        return;
    }
    if (!frame || !frame->format()) {
        throw String("VideoOutput::append(): the frame is null or has no pixel format.");
    }
    // Only width × height pixels from the start of the buffer are read, so the first depth slice
    // is encoded and a frame with no depth is rejected.
    if (frame->width() != m_settings.width || frame->height() != m_settings.height || frame->depth() < 1) {
        throw format("VideoOutput::append(): a %dx%d frame does not match the %dx%d video.", frame->width(),
                     frame->height(), int(m_settings.width), int(m_settings.height));
    }
    // Rows may be padded, but none may be shorter than a packed row.
    if (frame->rowStride() < packedRowBytes(frame->format(), frame->width())) {
        throw format("VideoOutput::append(): rows of %zu bytes cannot hold %d pixels of %s.", frame->rowStride(),
                     frame->width(), frame->format()->name().c_str());
    }
    // The guard below is built only after a successful mapping, and it unmaps whether encodeFrame
    // returns or throws.
    const void* pixels = frame->mapRead();
    if (!pixels) {
        throw String("VideoOutput::append(): the frame could not be mapped for reading.");
    }
    struct Unmap {
        PixelTransferBuffer* buffer;
        ~Unmap() { buffer->unmap(); }
    } unmap{frame.get()};
    encodeFrame(static_cast<const uint8_t*>(pixels), frame->rowStride(), frame->format(), invertY);
}

void VideoOutput::append(const std::shared_ptr<Image>& image, bool invertY) {
    if (!readyForFrame()) {
        return;
    }
    if (!image || !image->format()) {
        throw String("VideoOutput::append(): the image is null or has no pixels.");
    }
    // The image is turned into a buffer in its own format; the buffer overload then checks it and
    // encodeFrame converts it to RGB.
    append(image->toPixelTransferBuffer(), invertY);
}

void VideoOutput::append(const std::shared_ptr<Texture>& texture, bool invertY) {
    if (!readyForFrame()) {
        return;
    }
    if (texture == nullptr) {
        throw String("VideoOutput::append(): the texture is null.");
    }
    // Textures are read back as RGB8, which encodeFrame passes to the scaler without conversion.
    append(texture->toPixelTransferBuffer(ImageFormat::RGB8()), invertY);
}

void VideoOutput::append(RenderDevice* renderDevice, bool useBackBuffer) {
    if (!readyForFrame()) {
        return;
    }
    if (renderDevice == nullptr) {
        throw String("VideoOutput::append(): no render device to read from.");
    }
    std::shared_ptr<Image> image;
    {
        struct RestoreReadBuffer {
            RenderDevice* device;
            GLenum readBuffer;
            ~RestoreReadBuffer() { device->setReadBuffer(readBuffer); }
        } restore{renderDevice, renderDevice->renderState().readBuffer};
        renderDevice->setReadBuffer(useBackBuffer ? GL_BACK : GL_FRONT);
        // OpenGL's rows start at the bottom: read as they are, and flipped by the encoder's scaler.
        image = renderDevice->screenshotImage(false, false);
    }
    // invertY is always true here because the screenshot rows are bottom first; useBackBuffer only
    // picks which buffer is read.
    append(image, true);
}

void VideoOutput::encodeFrame(const uint8_t* pixels, size_t rowStride, const ImageFormat* pixelFormat, bool invertY) {
    // Once any failure is recorded, every further frame is refused with the first reason.
    if (!m_failureReason.empty()) {
        throw "VideoOutput::append(): the video has already failed: " + m_failureReason;
    }
    const int width = m_settings.width;
    const int height = m_settings.height;
    const size_t rgbRowBytes = size_t(width) * 3;

    const uint8_t* rgb = pixels;
    size_t rgbStride = rowStride;
    // RGB8 frames are scaled straight from the caller's memory. Other formats are converted first
    // into m_rgbBuffer, which is reused from frame to frame.
    if (pixelFormat != ImageFormat::RGB8()) {
        m_rgbBuffer.resize(rgbRowBytes * size_t(height), false);
        const void* sourcePlanes[3] = {pixels, nullptr, nullptr};
        int sourcePlaneCount = 1;
        if (pixelFormat == ImageFormat::YUV420_PLANAR()) {
            // The planes follow one another: Y, then U and V with one sample per 2 × 2 block each.
            const size_t lumaBytes = size_t(width) * size_t(height);
            const size_t chromaBytes = size_t(width / 2) * size_t(height / 2);
            sourcePlanes[1] = pixels + lumaBytes;
            sourcePlanes[2] = pixels + lumaBytes + chromaBytes;
            sourcePlaneCount = 3;
            // The caller's stride is replaced by the packed one, so the padding passed below is
            // zero for planar frames.
            rowStride = packedRowBytes(pixelFormat, width);
        }
        void* destinationPlanes[1] = {m_rgbBuffer.data()};
        // Padding is given in bits: 640 BGR8 pixels in rows of 1924 bytes leave 4 bytes, which is
        // 32 bits.
        const int sourcePadding = int((rowStride - packedRowBytes(pixelFormat, width)) * 8);
        if (!ImageFormat::convert(sourcePlanes, sourcePlaneCount, width, height, pixelFormat->code, sourcePadding,
                                  destinationPlanes, 1, ImageFormat::CODE_RGB8, 0, false)) {
            throw String("Unable to add frame due to unsupported conversion of formats.");
        }
        rgb = m_rgbBuffer.data();
        rgbStride = rgbRowBytes;
    }

    // The encoder may still hold a reference to the previous picture.
    int result = av_frame_make_writable(m_picture);
    if (result < 0) {
        throw fail(withCause("VideoOutput::append(): av_frame_make_writable failed", result));
    }

    // A flip is a start at the last row and a negative stride.
    const bool flip = (m_codecContext->codec_id == AV_CODEC_ID_RAWVIDEO) ? (invertY != m_settings.rawFlipRows)
                                                                        : invertY;
    // With height 480 and stride 1920, reading starts at byte 1920 × 479 = 919680 and steps back
    // 1920 bytes per row.
    const uint8_t* sourceRows[1] = {flip ? rgb + rgbStride * size_t(height - 1) : rgb};
    const int sourceStrides[1] = {flip ? -int(rgbStride) : int(rgbStride)};
    sws_scale(m_scaleContext, sourceRows, sourceStrides, 0, height, m_picture->data, m_picture->linesize);

    // One tick of the codec time base is one frame, so the frame count serves as the timestamp.
    m_picture->pts = m_frameCount;
    const String failure = encodeAndWrite(m_picture);
    if (!failure.empty()) {
        throw fail("VideoOutput::append(): " + failure);
    }
    // The count advances only after the frame was encoded and written.
    ++m_frameCount;
}

String VideoOutput::encodeAndWrite(AVFrame* frame) {
    // A null frame, passed by commit, starts draining: the encoder then hands over its held
    // packets until AVERROR_EOF.
    int result = avcodec_send_frame(m_codecContext, frame);
    if (result < 0) {
        return withCause("the encoder refused the frame", result);
    }
    while (true) {
        result = avcodec_receive_packet(m_codecContext, m_packet);
        // EAGAIN means the encoder wants more input. Both it and the end of draining close the
        // loop without error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return "";
        }
        if (result < 0) {
            return withCause("the encoder failed", result);
        }
        // A packet without a duration is given one tick of the codec time base, which is one
        // frame, before rescaling.
        if (m_packet->duration == 0) {
            m_packet->duration = 1;
        }
        // For example, pts 2 in 1/30 becomes 1024 in a stream time base of 1/15360.
        av_packet_rescale_ts(m_packet, m_codecContext->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // Takes the packet's contents in every case.
        result = av_interleaved_write_frame(m_formatContext, m_packet);
        if (result < 0) {
            return withCause("writing a frame to \"" + m_filename + "\" failed", result);
        }
    }
}

bool VideoOutput::commit() {
    // A second commit, or a commit after abort, is a failure that becomes the stored reason if
    // none is stored yet.
    if (m_isFinished) {
        fail("VideoOutput::commit(): \"" + m_filename + "\" was already committed or aborted.");
        return false;
    }
    // Marked finished first, so no frame can follow and the destructor does not abort the file.
    m_isFinished = true;
    if (!m_isInitialized) {
        return false;
    }

    String failure;
    // After an earlier failure the encoder is neither drained nor given a trailer, but the file is
    // still closed below with what was written.
    if (m_failureReason.empty()) {
        failure = encodeAndWrite(nullptr);
        if (failure.empty()) {
            const int result = av_write_trailer(m_formatContext);
            if (result < 0) {
                failure = withCause("writing the trailer failed", result);
            }
        }
    }
    // Closing is tried even when draining failed; its own failure is kept only if nothing failed
    // before it.
    if (m_formatContext->pb && !(m_formatContext->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_closep(&m_formatContext->pb);
        if (result < 0 && failure.empty()) {
            failure = withCause("closing the file failed", result);
        }
    }
    if (!failure.empty()) {
        fail("VideoOutput::commit(): \"" + m_filename + "\": " + failure);
    }
    // True only if no failure was ever recorded, including frame failures before commit.
    return m_failureReason.empty();
}

void VideoOutput::abort() {
    // Marked finished so no frame follows and the destructor does not abort again.
    m_isFinished = true;
    if (m_formatContext && m_formatContext->pb && !(m_formatContext->oformat->flags & AVFMT_NOFILE)) {
        avio_closep(&m_formatContext->pb);
        // Deletion happens only where this object opened the file, so a file that was never opened
        // is left alone.
        std::remove(m_filename.c_str());
    }
}

} // namespace Tarrow
