// Fuzz target for ".fnt" bitmap fonts: the header, the advance table and the glyph sheet, then the
// layout that reads them (measuring and word wrap need no GPU).
#include "FuzzTarget.h"

#include <GLTarrow/draw/TFont.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>

#include "GLTarrow/draw/FontFileBuilder.h"

#include <string>
#include <vector>

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    TarrowTest::FontFileBuilder wide;
    wide.fillGlyph('A');
    TarrowTest::FontFileBuilder old;
    old.format = 1;
    old.width = 32;
    TarrowTest::FontFileBuilder short256;
    short256.sheetBytes = 10;
    return {wide.bytes(), old.bytes(), short256.bytes()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.fnt");
        const std::shared_ptr<TFont> font = TFont::fromBinaryInput("fuzz.fnt", input);
        String text = "Wrap this text \xff\x80 at a narrow width";
        (void)font->bounds(text, 14.0f);
        String firstLine;
        (void)font->wordWrapCut(40.0f, text, firstLine, 14.0f);
        Array<TFont::CharQuad> quads;
        (void)font->computeCharQuads(text, 0.0f, 0.0f, 14.0f, TFont::PROPORTIONAL, quads);
        (void)font->glyphIsBlank('A');
        (void)font->sheetAlpha(font->sheetWidth() - 1, font->sheetHeight() - 1);
    } catch (const ParseError&) {
    } catch (const std::string&) {
        // A read past the end of the data.
    }
    return 0;
}
