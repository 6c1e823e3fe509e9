// Fuzz target for the Any text format: reading a value, then writing it back out as text.
#include "FuzzTarget.h"

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>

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
    return 0;
}
