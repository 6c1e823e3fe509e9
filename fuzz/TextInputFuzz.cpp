// Fuzz target for the tokenizer: every token of the input, under settings the first byte picks, and
// every number's value against the value of its text.
#include "FuzzTarget.h"

#include <Tarrow/core/TextInput.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        // One token record for every read, as parsers do.
        Tarrow::Token token;
        while (input.hasMore()) {
            input.read(token);
            if (token.type() == Tarrow::Token::NUMBER) {
                // The value the scanner worked out on the way must be the value of the token's text.
                const double scanned = token.number();
                const double ofText = Tarrow::TextInput::parseNumber(token.string());
                const bool bothNaN = std::isnan(scanned) && std::isnan(ofText);
                if (!bothNaN && std::memcmp(&scanned, &ofText, sizeof scanned) != 0) {
                    std::fprintf(stderr, "number %s scanned as %.17g, its text reads %.17g\n", token.string().c_str(),
                                 scanned, ofText);
                    std::abort();
                }
            }
        }
    } catch (const Tarrow::TextInput::TokenException&) {
    } catch (const std::string&) {
        // A byte that starts no token.
    }
    return 0;
}
