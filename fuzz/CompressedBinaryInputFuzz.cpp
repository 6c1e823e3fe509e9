// Fuzz target for compressed binary files: a 4-byte length, then one zlib stream.
#include "FuzzTarget.h"

#include <Tarrow/core/BinaryInput.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Builds the file layout: the content's length as four little-endian bytes, then the compressed
// stream. A length of 2004 gives D4 07 00 00.
std::string compressedFile(const std::string& content) {
    uLongf bound = compressBound(uLong(content.size()));
    // The buffer is sized to compressBound so that compress2 has room for any input. The resize
    // below cuts it to the size compress2 wrote back into bound.
    std::string out(4 + bound, '\0');
    const uint32_t length = uint32_t(content.size());
    for (int i = 0; i < 4; ++i) {
        out[size_t(i)] = char(length >> (8 * i));
    }
    compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound, reinterpret_cast<const Bytef*>(content.data()),
              uLong(content.size()), Z_BEST_COMPRESSION);
    out.resize(4 + bound);
    return out;
}

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    // Covers an empty payload, a short one and a long run of a repeated byte.
    return {compressedFile(""), compressedFile("hello, compressed world"), compressedFile(std::string(2000, 'a') + "tail")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    const String path = TarrowFuzz::writeScratchFile("input.bin", data, size);
    try {
        BinaryInput input(path, ENDIAN_LITTLE, true);
        while (input.hasMore()) {
            (void)input.readUInt8();
        }
        // Goes back by the whole length to the start, then reads the same bytes again as a string.
        if (input.length() > 0) {
            input.skip(-input.length());
            (void)input.readString();
        }
    } catch (const std::string&) {
    } catch (const char*) {
    }
    return 0;
}
