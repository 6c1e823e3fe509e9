// The text forms of the per-format options of model specifications.
#include <GLTarrow/model/ColladaOptions.h>
#include <GLTarrow/model/HeightfieldOptions.h>

#include <Tarrow/core/Any.h>

namespace Tarrow {

// An empty container leaves every field at its default, and a missing key keeps that field's
// default.
HeightfieldOptions::HeightfieldOptions(const Any& any) {
    any.verifyName("HeightfieldOptions");
    if (any.type() != Any::EMPTY_CONTAINER) {
        any.verifyType(Any::TABLE);
    }
    if (any.containsKey("textureScale")) {
        textureScale = Vector2(any["textureScale"]);
    }
    if (any.containsKey("generateBackfaces")) {
        generateBackfaces = bool(any["generateBackfaces"]);
    }
}

ColladaOptions::ColladaOptions(const Any& any) {
    any.verifyName("ColladaOptions");
    if (any.type() != Any::EMPTY_CONTAINER) {
        any.verifyType(Any::TABLE);
    }
    // With no key, transmissiveChoice keeps its default.
    if (!any.containsKey("transmissiveChoice")) {
        return;
    }
    // Matching is exact text comparison against these lowercase spellings, e.g. "inverted" gives
    // INVERTED and any other spelling falls through to the failure below.
    static const struct {
        const char* name;
        TransmissiveChoice value;
    } choices[] = {{"normal", NORMAL},
                   {"inverted", INVERTED},
                   {"minimizetransmissives", MINIMIZE_TRANSMISSIVES},
                   {"maximizetransmissives", MAXIMIZE_TRANSMISSIVES}};
    const String& text = any["transmissiveChoice"].string();
    for (const auto& choice : choices) {
        if (text == choice.name) {
            transmissiveChoice = choice.value;
            return;
        }
    }
    // Reached only when no spelling matched; the error is reported through the text form's own
    // verify.
    any.verify(false, "Unexpected value for transmissiveChoice");
}

} // namespace Tarrow
