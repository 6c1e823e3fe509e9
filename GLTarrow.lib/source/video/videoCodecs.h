// Between the video writer and its codec table: the FFmpeg codec behind an engine codec number.
#pragma once

#include <cstdint>

struct AVCodec;

namespace Tarrow {

// FFmpeg's AVCodecID for an engine codec number, AV_CODEC_ID_NONE when it has none.
int ffmpegCodecFor(int32_t codecId);

// The linked FFmpeg's video encoder for an engine codec number, or null.
const AVCodec* findVideoEncoder(int32_t codecId);

} // namespace Tarrow
