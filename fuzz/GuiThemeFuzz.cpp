// Fuzz target for GUI skin payloads (what a ".gtm" file holds once decompressed): the header and
// text lengths, the style records of the theme text, the atlas image, then the geometry and the
// skin pieces that read the records (no GPU needed).
#include "FuzzTarget.h"

#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>

#include "GLTarrow/gui/SkinFileBuilder.h"

#include <string>
#include <vector>

namespace {

class CountingSink : public Tarrow::GuiTheme::QuadSink {
public:
    void quad(const Tarrow::Rect2D&, const Tarrow::Rect2D&) override { ++count; }
    long count = 0;
};

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    // A 1 x 1 binary PPM is the smallest atlas the decoder reads.
    const std::string atlas = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
    TarrowTest::SkinFileBuilder complete("");
    complete.records["font"] = "TextStyle { size = 11; color = Color4(0.1, 0.2, 0.3, 1); }";
    complete.atlas = atlas;
    TarrowTest::SkinFileBuilder tiled = complete;
    tiled.records["selection"] = "StretchRectHV { top = " + TarrowTest::SkinFileBuilder::stretchH(0, 2) +
                                 "; centerLeft = " + TarrowTest::SkinFileBuilder::fill("Rect2D::xywh(0, 0, 3, 3)", "TILE") +
                                 "; centerCenter = " + TarrowTest::SkinFileBuilder::fill("Rect2D::xywh(0, 0, 0.5, 2)", "TILE") +
                                 "; centerRight = " + TarrowTest::SkinFileBuilder::fill("Rect2D::empty()", "TILE") +
                                 "; bottom = " + TarrowTest::SkinFileBuilder::stretchH(4, 2) + "; }";
    TarrowTest::SkinFileBuilder broken = complete;
    broken.records.erase("menu");
    return {complete.payload(), tiled.payload(), broken.payload()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        BinaryInput input(data, int64_t(size), ENDIAN_LITTLE, "fuzz.gtm");
        const std::shared_ptr<GuiTheme> theme = GuiTheme::fromBinaryInput("fuzz.gtm", input, nullptr, 11.0f,
                                                                          Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
        const Rect2D bounds = Rect2D::xywh(10, 20, 300, 200);
        CountingSink sink;
        for (int style = 0; style < GuiTheme::windowStyleCount; ++style) {
            const auto windowStyle = GuiTheme::WindowStyle(style);
            (void)theme->windowToCloseButtonBounds(bounds, windowStyle);
            (void)theme->clientToWindowBounds(theme->windowToClientBounds(bounds, windowStyle), windowStyle);
            theme->windowStyle(windowStyle).render(sink, bounds, true);
        }
        for (const auto style : {GuiTheme::ButtonStyle::NORMAL, GuiTheme::ButtonStyle::TOOL}) {
            theme->buttonStyle(style).base.render(sink, bounds, theme->buttonStyle(style).enabled.focused.up);
            (void)theme->minButtonSize("caption", style);
        }
        theme->selectionStyle().render(sink, bounds, Vector2(0, 0));
        theme->verticalScrollBarStyle().bar.base.render(sink, bounds, Vector2(0, 0));
        theme->horizontalScrollBarStyle().thumb.base.render(sink, bounds, Vector2(0, 0));
        theme->dropDownListStyle().base.render(sink, bounds, Vector2(0, 0));
        (void)theme->paneToClientBounds(bounds, "Visualize", GuiTheme::PaneStyle::ORNATE);
        (void)theme->horizontalSliderToThumbBounds(bounds, 0.5f, 40.0f);
        (void)theme->verticalScrollBarToThumbBounds(theme->verticalScrollBarToBarBounds(bounds), 3.0f, 7.0f);
        (void)theme->textBounds("caption");
    } catch (const ParseError&) {
    } catch (const FileNotFound&) {
        // A font face that names no file.
    } catch (const Image::Error&) {
    } catch (const std::string&) {
        // A read past the end of the data, or a font file that cannot be read.
    }
    return 0;
}
