// Fuzz target for the shader preprocessor: a stage's source through #include, #foreach, #expect,
// the version line and the preamble, then the #for expansion with the launch's macros.
#include "FuzzTarget.h"

#include <GLTarrow/gpu/ShaderPreprocessor.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/TextInput.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    ShaderPreprocessor::Driver driver;
    driver.glslVersion = 4.5f;
    driver.vendorKind = ShaderPreprocessor::VendorKind::MESA;
    // Angle-bracket includes find nothing, so an input cannot reach the program's data files.
    ShaderPreprocessor preprocessor(driver, [](const String& name) -> String {
        throw FileNotFound(name, "no data files while fuzzing");
    });
    ShaderPreprocessor::StageSource stage;
    stage.code.assign(reinterpret_cast<const char*>(data), size);
    stage.name = TarrowFuzz::scratchDirectory() + "/fuzz.pix";
    String errorLog;
    try {
        if (!preprocessor.preprocessStage(TarrowFuzz::scratchDirectory(), stage, errorLog)) {
            return 0;
        }
        const ShaderPreprocessor::MacroLookup macros = [](const String& name, String& value) {
            if (name == "COUNT") {
                value = "3";
                return true;
            }
            if (name == "WORD") {
                value = "three";
                return true;
            }
            return false;
        };
        ShaderPreprocessor::processForPragmas(stage.code, macros, preprocessor.fileIndexToName(), errorLog,
                                              stage.glslVersion);
    } catch (const TextInput::TokenException&) {
    } catch (const FileNotFound&) {
    }
    return 0;
}
