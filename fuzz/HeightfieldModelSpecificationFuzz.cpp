// Fuzz target for terrain specifications as scene files write them: the Any text, then the
// specification reader with its rounded pixel counts, its checks and the material it holds.
#include "FuzzTarget.h"

#include <GLTarrow/model/HeightfieldModel.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tarrow::String text(reinterpret_cast<const char*>(data), size);
    try {
        Tarrow::Any value;
        value.parse(text);
        const Tarrow::HeightfieldModel::Specification specification(value);
        // Whatever was accepted must make a terrain: a tile with at least one quad of positive size.
        const int quads = specification.quadsPerTileSide();
        if (!specification.check().empty() || quads < 1 ||
            quads > Tarrow::HeightfieldModel::Specification::maxQuadsPerTileSide ||
            !(specification.metersPerPixel > 0.0f) || !(specification.maxElevation > 0.0f)) {
            __builtin_trap();
        }
    } catch (const Tarrow::ParseError&) {
    } catch (const Tarrow::FileNotFound&) {
    } catch (const Tarrow::String&) {
        // the tokenizer's message for a character it does not know
    }
    return 0;
}
