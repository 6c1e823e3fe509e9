// Reading and writing the normal-map preprocessing record.
#include <Tarrow/image/BumpMapPreprocess.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

BumpMapPreprocess::BumpMapPreprocess(const Any& any) {
    // Keys are matched after lowering case, so "LowPassFilter" and "lowpassfilter" both set
    // lowPassFilter; keys left out keep their earlier values, and any other key fails through
    // verify.
    for (const auto& entry : any.table()) {
        const String key = toLower(entry.key);
        const Any& value = entry.value;
        if (key == "lowpassfilter") {
            lowPassFilter = bool(value);
        } else if (key == "zextentpixels") {
            zExtentPixels = float(value.number());
        } else if (key == "scalezbynz") {
            scaleZByNz = bool(value);
        } else {
            value.verify(false, "Illegal key: " + entry.key);
        }
    }
}

Any BumpMapPreprocess::toAny() const {
    // These camel-case names read back through the constructor, which lowers their case.
    Any any(Any::TABLE, "BumpMapPreprocess");
    any["lowPassFilter"] = lowPassFilter;
    any["zExtentPixels"] = zExtentPixels;
    any["scaleZByNz"] = scaleZByNz;
    return any;
}

} // namespace Tarrow
