// Reading and writing the OBJ reader's options.
#include <Tarrow/formats/OBJOptions.h>

#include <Tarrow/core/Any.h>

namespace Tarrow {

namespace {

// Converts OBJOptions to and from an Any table that stores texCoord1Mode by name. The mode's
// integer value indexes modeNames, so the enum order and this array must match.
const char* const modeNames[] = {"NONE", "UNPACK_FROM_TEXCOORD0_Z", "TEXCOORD0_ZW"};

} // namespace

OBJOptions::OBJOptions(const Any& any) {
    any.verifyName("OBJOptions");
    any.verifyType(Any::TABLE);
    // A table without texCoord1Mode keeps the member's default value, and any unknown string fails
    // verification.
    if (!any.containsKey("texCoord1Mode")) {
        return;
    }
    const Any& mode = any["texCoord1Mode"];
    mode.verifyType(Any::STRING);
    for (int i = 0; i < 3; ++i) {
        if (mode.string() == modeNames[i]) {
            texCoord1Mode = TexCoord1Mode(i);
            return;
        }
    }
    any.verify(false, "Unexpected value for texCoord3DMode");
}

Any OBJOptions::toAny() const {
    Any any(Any::TABLE, "OBJOptions");
    any["texCoord1Mode"] = modeNames[texCoord1Mode];
    return any;
}

} // namespace Tarrow
