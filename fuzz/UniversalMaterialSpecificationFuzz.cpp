// Fuzz target for material specifications as scene and model files write them: the Any text, then
// the specification reader with its component forms, hints and bump settings.
#include "FuzzTarget.h"

#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tarrow::String text(reinterpret_cast<const char*>(data), size);
    try {
        Tarrow::Any value;
        value.parse(text);
        const Tarrow::UniversalMaterial::Specification specification(value);
        // Equal specifications must hash alike, whatever the reader made of the text.
        const Tarrow::UniversalMaterial::Specification copy = specification;
        if (copy == specification && copy.hashCode() != specification.hashCode()) {
            __builtin_trap();
        }
    } catch (const Tarrow::ParseError&) {
    } catch (const Tarrow::FileNotFound&) {
    } catch (const Tarrow::String&) {
        // the tokenizer's message for a character it does not know
    }
    return 0;
}
