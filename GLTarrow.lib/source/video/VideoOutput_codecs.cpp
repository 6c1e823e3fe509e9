// The engine's codec numbers and pixel formats against FFmpeg's: display names, encoders, layouts.
#include <GLTarrow/video/VideoOutput.h>

#include "video/videoCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Tarrow {

namespace {

// One table row: an engine codec number, the name toString reports for it, and the FFmpeg codec it
// maps to. AV_CODEC_ID_NONE marks a number that has a name but no codec.
struct CodecEntry {
    int32_t id;
    const char* displayName;
    AVCodecID ffmpegId;
};

// Numbers 81 to 97 have no name and map to no codec; FFmpeg has since dropped XvMC as a codec.
const CodecEntry s_codecs[] = {
    {1, "MPEG1", AV_CODEC_ID_MPEG1VIDEO},
    {2, "MPEG2", AV_CODEC_ID_MPEG2VIDEO},
    {3, "MPEG2_XVMC", AV_CODEC_ID_NONE},
    {4, "H.261", AV_CODEC_ID_H261},
    {5, "H.263", AV_CODEC_ID_H263},
    {6, "RV10", AV_CODEC_ID_RV10},
    {7, "RV20", AV_CODEC_ID_RV20},
    {8, "MJPEG", AV_CODEC_ID_MJPEG},
    {9, "MJPEGB", AV_CODEC_ID_MJPEGB},
    {10, "LJPEG", AV_CODEC_ID_LJPEG},
    {11, "SP5X", AV_CODEC_ID_SP5X},
    {12, "JPEGLS", AV_CODEC_ID_JPEGLS},
    {13, "MPEG4", AV_CODEC_ID_MPEG4},
    {14, "Raw Video", AV_CODEC_ID_RAWVIDEO},
    {15, "MS MPEG v1", AV_CODEC_ID_MSMPEG4V1},
    {16, "MS MPEG v2", AV_CODEC_ID_MSMPEG4V2},
    {17, "MS MPEG v3", AV_CODEC_ID_MSMPEG4V3},
    {18, "WMV1", AV_CODEC_ID_WMV1},
    {19, "WMV2", AV_CODEC_ID_WMV2},
    {20, "H.263P", AV_CODEC_ID_H263P},
    {21, "H.263I", AV_CODEC_ID_H263I},
    {22, "FLV1", AV_CODEC_ID_FLV1},
    {23, "SVQ1", AV_CODEC_ID_SVQ1},
    {24, "SVQ3", AV_CODEC_ID_SVQ3},
    {25, "DV", AV_CODEC_ID_DVVIDEO},
    {26, "HuffYUV", AV_CODEC_ID_HUFFYUV},
    {27, "CYUV", AV_CODEC_ID_CYUV},
    {28, "H.264", AV_CODEC_ID_H264},
    {29, "Indeo3", AV_CODEC_ID_INDEO3},
    {30, "VP3", AV_CODEC_ID_VP3},
    {31, "Theora", AV_CODEC_ID_THEORA},
    {32, "ASV1", AV_CODEC_ID_ASV1},
    {33, "ASV2", AV_CODEC_ID_ASV2},
    {34, "FFV1", AV_CODEC_ID_FFV1},
    {35, "4XM", AV_CODEC_ID_4XM},
    {36, "VCR1", AV_CODEC_ID_VCR1},
    {37, "CLJR", AV_CODEC_ID_CLJR},
    {38, "MDEC", AV_CODEC_ID_MDEC},
    {39, "Roq", AV_CODEC_ID_ROQ},
    {40, "Interplay", AV_CODEC_ID_INTERPLAY_VIDEO},
    {41, "XAN_WC3", AV_CODEC_ID_XAN_WC3},
    {42, "XAN_WC4", AV_CODEC_ID_XAN_WC4},
    {43, "RPZA", AV_CODEC_ID_RPZA},
    {44, "Cinepak", AV_CODEC_ID_CINEPAK},
    {45, "WS_VQA", AV_CODEC_ID_WS_VQA},
    {46, "MS RLE", AV_CODEC_ID_MSRLE},
    {47, "MS Video1", AV_CODEC_ID_MSVIDEO1},
    {48, "IDCIN", AV_CODEC_ID_IDCIN},
    {49, "8BPS", AV_CODEC_ID_8BPS},
    {50, "SMC", AV_CODEC_ID_SMC},
    {51, "FLIC", AV_CODEC_ID_FLIC},
    {52, "TrueMotion1", AV_CODEC_ID_TRUEMOTION1},
    {53, "VMD Video", AV_CODEC_ID_VMDVIDEO},
    {54, "MS ZH", AV_CODEC_ID_MSZH},
    {55, "zlib", AV_CODEC_ID_ZLIB},
    {56, "QT RLE", AV_CODEC_ID_QTRLE},
    {57, "Snow", AV_CODEC_ID_SNOW},
    {58, "TSCC", AV_CODEC_ID_TSCC},
    {59, "ULTI", AV_CODEC_ID_ULTI},
    {60, "QDRAW", AV_CODEC_ID_QDRAW},
    {61, "VIXL", AV_CODEC_ID_VIXL},
    {62, "QPEG", AV_CODEC_ID_QPEG},
    {63, "PNG", AV_CODEC_ID_PNG},
    {64, "PPM", AV_CODEC_ID_PPM},
    {65, "PBM", AV_CODEC_ID_PBM},
    {66, "PGM", AV_CODEC_ID_PGM},
    {67, "PGM YUV", AV_CODEC_ID_PGMYUV},
    {68, "PAM", AV_CODEC_ID_PAM},
    {69, "FFV Huff", AV_CODEC_ID_FFVHUFF},
    {70, "RV30", AV_CODEC_ID_RV30},
    {71, "RV40", AV_CODEC_ID_RV40},
    {72, "VC 1", AV_CODEC_ID_VC1},
    {73, "WMV 3", AV_CODEC_ID_WMV3},
    {74, "LOCO", AV_CODEC_ID_LOCO},
    {75, "WNV1", AV_CODEC_ID_WNV1},
    {76, "AASC", AV_CODEC_ID_AASC},
    {77, "Indeo 2", AV_CODEC_ID_INDEO2},
    {78, "Fraps", AV_CODEC_ID_FRAPS},
    {79, "TrueMotion 2", AV_CODEC_ID_TRUEMOTION2},
    {80, "BMP", AV_CODEC_ID_BMP},
    {98, "TIFF", AV_CODEC_ID_TIFF},
    {99, "GIF", AV_CODEC_ID_GIF},
    {100, "DXA", AV_CODEC_ID_DXA},
    {101, "DNX HD", AV_CODEC_ID_DNXHD},
    {102, "THP", AV_CODEC_ID_THP},
    {103, "SGI", AV_CODEC_ID_SGI},
    {104, "C93", AV_CODEC_ID_C93},
    {105, "BethSoftVid", AV_CODEC_ID_BETHSOFTVID},
    {106, "PTX", AV_CODEC_ID_PTX},
    {107, "TXD", AV_CODEC_ID_TXD},
    {108, "VP6A", AV_CODEC_ID_VP6A},
    {109, "AMV", AV_CODEC_ID_AMV},
    {110, "VB", AV_CODEC_ID_VB},
    {111, "PCX", AV_CODEC_ID_PCX},
    {112, "Sun Raster", AV_CODEC_ID_SUNRAST},
    {113, "Indeo 4", AV_CODEC_ID_INDEO4},
    {114, "Indeo 5", AV_CODEC_ID_INDEO5},
    {115, "Mimic", AV_CODEC_ID_MIMIC},
    {116, "RL 2", AV_CODEC_ID_RL2},
    // Audio codecs today; no video encoder will ever be found for them.
    {117, "8SVX EXP", AV_CODEC_ID_8SVX_EXP},
    {118, "8SVX FIB", AV_CODEC_ID_8SVX_FIB},
    {119, "Escape 124", AV_CODEC_ID_ESCAPE124},
    {120, "Dirac", AV_CODEC_ID_DIRAC},
    {121, "BFI", AV_CODEC_ID_BFI},
};

// A linear scan by engine number. A number with no row, such as 0 or anything above 121, gives
// null. The returned pointer points into the static table, so it stays valid for the whole run.
const CodecEntry* findCodec(int32_t codecId) {
    for (const CodecEntry& entry : s_codecs) {
        if (entry.id == codecId) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

int ffmpegCodecFor(int32_t codecId) {
    const CodecEntry* entry = findCodec(codecId);
    // A row mapped to AV_CODEC_ID_NONE and a missing row both yield AV_CODEC_ID_NONE: 28 yields
    // AV_CODEC_ID_H264 and 3 yields AV_CODEC_ID_NONE. The result is an int so the header needs no
    // FFmpeg include, and callers cast it back.
    return entry ? entry->ffmpegId : AV_CODEC_ID_NONE;
}

const AVCodec* findVideoEncoder(int32_t codecId) {
    const AVCodecID ffmpegId = static_cast<AVCodecID>(ffmpegCodecFor(codecId));
    // Returning here for NONE keeps number 3 and unlisted numbers away from avcodec_find_encoder.
    if (ffmpegId == AV_CODEC_ID_NONE) {
        return nullptr;
    }
    // This is null when the linked FFmpeg build has no encoder for the codec, which happens for
    // formats the build can only decode.
    const AVCodec* encoder = avcodec_find_encoder(ffmpegId);
    // The type test rejects any encoder that is not a video encoder, so a row naming a non-video
    // codec never yields one.
    return (encoder && encoder->type == AVMEDIA_TYPE_VIDEO) ? encoder : nullptr;
}

bool VideoOutput::supports(int32_t codecId) {
    // Support means an encoder was actually found in this build, not just that the number has a
    // row. Number 3 has a name but is unsupported.
    return findVideoEncoder(codecId) != nullptr;
}

int VideoOutput::pixelFormatFor(const ImageFormat* format) {
    // A null format maps to AV_PIX_FMT_NONE instead of being dereferenced.
    if (!format) {
        return AV_PIX_FMT_NONE;
    }
    switch (format->code) {
    // Luminance and alpha are each a single 8-bit channel, so both are written as 8-bit gray.
    case ImageFormat::CODE_L8:
    case ImageFormat::CODE_A8:
        return AV_PIX_FMT_GRAY8;
    case ImageFormat::CODE_RGB8:
        return AV_PIX_FMT_RGB24;
    case ImageFormat::CODE_BGR8:
        return AV_PIX_FMT_BGR24;
    case ImageFormat::CODE_RGBA8:
        return AV_PIX_FMT_RGBA;
    case ImageFormat::CODE_YUV420_PLANAR:
        return AV_PIX_FMT_YUV420P;
    // Any other format code has no FFmpeg layout here, so callers must test for AV_PIX_FMT_NONE.
    default:
        return AV_PIX_FMT_NONE;
    }
}

const char* VideoOutput::toString(int32_t codecId) {
    const CodecEntry* entry = findCodec(codecId);
    // Names exist for numbers without a codec: toString(3) is "MPEG2_XVMC" while supports(3) is
    // false. Numbers with no row read "Unknown". Both results are string literals with static
    // lifetime.
    return entry ? entry->displayName : "Unknown";
}

} // namespace Tarrow
