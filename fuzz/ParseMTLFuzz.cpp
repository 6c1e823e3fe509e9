// Fuzz target for MTL material libraries read through the engine tokenizer.
#include "FuzzTarget.h"

#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/formats/ParseMTL.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    try {
        TextInput input(TextInput::FROM_STRING, std::string(reinterpret_cast<const char*>(data), size));
        ParseMTL mtl;
        mtl.parse(input, "base/");
    } catch (const ParseError&) {
    }
    return 0;
}
