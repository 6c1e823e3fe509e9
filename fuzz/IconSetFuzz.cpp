// Fuzz target for ".icn" icon sets: the header, the entry table of names and rectangles, and the
// atlas image (no GPU: the texture is made only when an icon is drawn).
#include "FuzzTarget.h"

#include <GLTarrow/gui/IconSet.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>

#include "GLTarrow/gui/IconSetFileBuilder.h"

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    TarrowTest::IconSetFileBuilder set;
    set.atlas = std::string("P6\n2 1\n255\n") + std::string("\x10\x20\x30\x40\x50\x60", 6);
    set.entries = {{"16x16/actions/list-add.png", 0, 0, 1, 1}, {"padded.png", 1, 0, -1, 1, 16}};
    TarrowTest::IconSetFileBuilder empty = set;
    empty.entries.clear();
    return {set.bytes(), empty.bytes()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.icn");
        const std::shared_ptr<IconSet> set = IconSet::fromBinaryInput("fuzz.icn", input);
        const int index = set->getIndex("16x16/actions/list-add.png");
        if (set->size() > 0) {
            (void)set->entry(index).sourceRect.extent();
            (void)set->entry(set->size() - 1).filename.size();
        }
    } catch (const ParseError&) {
    } catch (const Image::Error&) {
    } catch (const std::string&) {
        // A read past the end of the data.
    }
    return 0;
}
