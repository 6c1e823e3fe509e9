// Fuzz target for the Any text format: reading a value, then writing it back out as text.
#include "FuzzTarget.h"

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tarrow::String text(reinterpret_cast<const char*>(data), size);
    Tarrow::Any value;
    try {
        value.parse(text);
    } catch (const Tarrow::ParseError&) {
        return 0;
    } catch (const Tarrow::FileNotFound&) {
        return 0; // an include of a file that is not there
    } catch (const std::string&) {
        return 0; // the tokenizer's message for a byte that starts no token
    }
    (void)value.unparse();

    // Without wrapping the writer appends its pieces itself; on a line too wide to wrap every piece
    // goes through TextOutput's own calls. Both must give the same bytes, in text and in JSON.
    // (The width also caps the indentation, so both use the same one.)
    Tarrow::TextOutput::Settings direct;
    direct.wrapMode = Tarrow::TextOutput::Settings::NO_WRAP;
    direct.lineEnds = Tarrow::TextOutput::Settings::LF;
    direct.columns = 1 << 30;
    Tarrow::TextOutput::Settings wide = direct;
    wide.wrapMode = Tarrow::TextOutput::Settings::SOFT_WRAP;
    if (value.unparse(direct) != value.unparse(wide)) {
        std::abort();
    }
    Tarrow::TextOutput directJson(direct);
    Tarrow::TextOutput wideJson(wide);
    for (Tarrow::TextOutput* output : {&directJson, &wideJson}) {
        try {
            value.serialize(*output, true, false);
        } catch (const std::string&) {
            // What JSON cannot express; the text written up to there is compared.
        }
    }
    if (directJson.commitString() != wideJson.commitString()) {
        std::abort();
    }
    return 0;
}
