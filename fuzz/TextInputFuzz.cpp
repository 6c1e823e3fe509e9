// Fuzz target for the tokenizer: every token of the input, under settings the first byte picks.
#include "FuzzTarget.h"

#include <Tarrow/core/TextInput.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // One byte of switches, so the fuzzer reaches the optional parts of the scanner too.
    const uint8_t switches = data[0];
    Tarrow::TextInput::Settings settings;
    settings.commentTokens = (switches & 1) != 0;
    settings.newlineTokens = (switches & 2) != 0;
    settings.numberSigns = (switches & 4) != 0;
    settings.logicSymbols = (switches & 8) != 0;
    settings.caseSensitive = (switches & 16) != 0;
    settings.escapeSequences = (switches & 32) != 0;
    settings.singleQuoteStrings = (switches & 64) != 0;
    if ((switches & 128) != 0) {
        settings.commentCharacter = '#';
        settings.commentCharacter2 = ';';
    }
    settings.sourceName = "fuzz.txt";
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        Tarrow::TextInput input(Tarrow::TextInput::FROM_STRING, text, settings);
        while (input.hasMore()) {
            (void)input.read();
        }
    } catch (const Tarrow::TextInput::TokenException&) {
    } catch (const std::string&) {
        // A byte that starts no token.
    }
    return 0;
}
