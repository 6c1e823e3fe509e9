// Fuzz target for the shader preprocessor: a stage's source through #include, #foreach, #expect,
// the version line and the preamble, then the #for expansion with the launch's macros.
#include "FuzzTarget.h"

#include <GLTarrow/gpu/ShaderPreprocessor.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/TextInput.h>

#include "support/ThrowingFailureHook.h"

#include <string>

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
    // A #version line naming no version the driver has fails an always-assertion by design (the
    // program then carries on with 1.20); any other assertion reached from the input is a finding.
    TarrowTest::ThrowingFailureHook hook;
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
    } catch (const std::string&) {
        // The tokenizer's message for a byte that starts no token, on a pragma line.
    } catch (const FileNotFound&) {
    } catch (const TarrowTest::FailedCheck& check) {
        if (check.message.rfind("Invalid version line", 0) != 0) {
            throw;
        }
    }
    return 0;
}
