// Reads a video file back with FFmpeg's own demuxers and decoders, for the tests of VideoOutput.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace TarrowTest {

// Result of decodeVideo; the codec fields, size and time base come from the best video stream's
// parameters, and an empty error means every step succeeded.
struct DecodedVideo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    uint32_t codecTag = 0;
    int width = 0;
    int height = 0;
    // The stream's time base as the container records it (one frame for the encoders here).
    AVRational timeBase = {0, 1};
    // Every decoded frame as tightly packed RGB8.
    std::vector<std::vector<uint8_t>> frames;
    // Empty on success, otherwise "cannot open", "no video stream" or "cannot open decoder"; once
    // it is set no packet is read, so frames stays empty.
    std::string error;
};

// Opens the container, picks the best video stream, feeds that stream's packets to its decoder,
// converts each frame to RGB24 and then drains the decoder at end of file; on a failure it returns
// what it learned before the failure.
inline DecodedVideo decodeVideo(const std::string& path) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "cannot open";
        return video;
    }
    AVCodecContext* decoder = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scale = nullptr;

    // Stream info is read first so the codec parameters (size, codec) are filled in; if that read
    // fails the stream index becomes -1 and the file is reported as having no video stream.
    const int streamIndex =
        avformat_find_stream_info(format, nullptr) < 0
            ? -1
            : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        video.error = "no video stream";
    } else {
        const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
        video.codec = parameters->codec_id;
        video.codecTag = parameters->codec_tag;
        video.width = parameters->width;
        video.height = parameters->height;
        video.timeBase = format->streams[streamIndex]->time_base;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        if (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, nullptr, nullptr) < 0) {
            video.error = "cannot open decoder";
        }
    }

    // One packet can yield zero, one or several frames, so this loops until the decoder has
    // nothing ready; sws_getCachedContext reuses the scaler while the frame size and format stay
    // the same, and source and destination sizes are equal, so only the pixel format changes.
    auto receiveAll = [&]() {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                         nullptr, nullptr);
            // Rows are width * 3 bytes with no padding; the size_t cast keeps the product out of
            // int, e.g. 640 x 480 gives 921600 bytes.
            std::vector<uint8_t> rgb(size_t(frame->width) * frame->height * 3);
            uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {frame->width * 3};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            video.frames.push_back(std::move(rgb));
        }
    };
    while (video.error.empty() && av_read_frame(format, packet) >= 0) {
        // Packets of other streams, such as audio, are skipped, and a packet the decoder refuses
        // is dropped without asking for frames.
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder, packet) >= 0) {
            receiveAll();
        }
        // av_read_frame refills the same packet on each pass, so its data is released every time.
        av_packet_unref(packet);
    }
    if (video.error.empty()) {
        // A null packet puts the decoder into draining mode, which releases any frames it still
        // holds back.
        avcodec_send_packet(decoder, nullptr);
        receiveAll();
    }

    // Cleanup runs on every path after the file opened; scale and decoder may still be null here
    // when no frame was decoded or no stream was found.
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return video;
}

} // namespace TarrowTest
