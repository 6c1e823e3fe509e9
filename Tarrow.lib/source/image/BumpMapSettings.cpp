// Reading and writing the bump-map settings record.
#include <Tarrow/image/BumpMapSettings.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>

namespace Tarrow {

BumpMapSettings::BumpMapSettings(const Any& any) {
    // The table must carry the name toAny writes.
    any.verifyName("BumpMap::Settings");
    for (const auto& entry : any.table()) {
        const String key = toLower(entry.key);
        const Any& value = entry.value;
        if (key == "iterations") {
            // Negative counts are clamped, so iterations = -3 is stored as 0; keys match in any
            // case, and unknown ones fail through verify.
            iterations = std::max(0, int(value));
        } else if (key == "scale") {
            scale = float(value.number());
        } else if (key == "bias") {
            bias = float(value.number());
        } else {
            value.verify(false, "Illegal key: " + entry.key);
        }
    }
}

Any BumpMapSettings::toAny() const {
    Any any(Any::TABLE, "BumpMap::Settings");
    any["scale"] = scale;
    any["bias"] = bias;
    any["iterations"] = iterations;
    return any;
}

} // namespace Tarrow
