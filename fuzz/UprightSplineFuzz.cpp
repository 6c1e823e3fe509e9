// Fuzz target for camera-path files: the Any text read into an upright spline, evaluated inside and
// outside its keyed range, and written back.
#include "FuzzTarget.h"

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/math/UprightSpline.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tarrow::String text(reinterpret_cast<const char*>(data), size);
    try {
        Tarrow::Any any;
        any.parse(text);
        const Tarrow::UprightSpline spline(any);
        for (const float s : {-3.5f, 0.0f, 0.25f, 1.0f, 2.75f, 1e6f}) {
            (void)spline.evaluate(s);
        }
        (void)spline.toAny().unparse();
    } catch (const Tarrow::ParseError&) {
        return 0;
    } catch (const Tarrow::FileNotFound&) {
        return 0;
    } catch (const std::string&) {
        return 0;
    }
    return 0;
}
