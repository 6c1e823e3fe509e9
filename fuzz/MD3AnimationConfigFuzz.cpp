// Fuzz target for "animation.cfg": keyword and comment lines skipped, rows of four numbers, and the
// shift of the leg rows. Only ParseError is an expected outcome.
#include "FuzzTarget.h"

#include <GLTarrow/model/MD3Model.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    TextInput::Settings settings;
    settings.newlineTokens = true;
    MD3Model::AnimationEntry rows[MD3Model::NUM_ANIMATIONS];
    try {
        TextInput input(TextInput::FROM_STRING, std::string(reinterpret_cast<const char*>(data), size), settings);
        MD3Model::parseAnimationConfig(input, rows);
    } catch (const ParseError&) {
    }
    return 0;
}
