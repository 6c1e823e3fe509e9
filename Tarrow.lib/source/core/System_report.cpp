// System's report of the machine and the engine build, in the engine's block-and-key layout.
#include <Tarrow/core/System.h>

#include <Tarrow/core/TextOutput.h>
#include <Tarrow/platform/processInfo.h>

#include <cstdlib>

namespace Tarrow {

namespace {

// Opens a named block: the name and "{" on one line, then every following line indented one level
// deeper until endBlock.
void beginBlock(TextOutput& output, const char* name) {
    output.writeSymbols(name, "{");
    output.writeNewline();
    output.pushIndent();
}

// Closes the block at the outer indent and leaves a blank line before the next block.
void endBlock(TextOutput& output) {
    output.popIndent();
    output.writeSymbol("}");
    output.writeNewline();
    output.writeNewline();
}

void entry(TextOutput& output, const char* key, const String& value) {
    output.writeSymbols(key, "=");
    output.writeString(value);
    output.writeNewline();
}

void entry(TextOutput& output, const char* key, int value) {
    output.writeSymbols(key, "=");
    output.writeNumber(value);
    output.writeNewline();
}

// A boolean goes out as the bare symbol Yes or No, whereas the String overload passes its value to
// writeString and the int overload to writeNumber.
void entry(TextOutput& output, const char* key, bool value) {
    output.writeSymbols(key, "=", value ? "Yes" : "No");
    output.writeNewline();
}

} // namespace

void System::describeSystem(TextOutput& output) {
    beginBlock(output, "App");
    entry(output, "Name", currentProgramFilename());
    entry(output, "cwd", String(platform::workingDirectory()));
    endBlock(output);

    beginBlock(output, "OS");
    entry(output, "Name", operatingSystem());
    endBlock(output);

    beginBlock(output, "CPU");
    entry(output, "Vendor", cpuVendor());
    entry(output, "Architecture", cpuArchitecture());
    entry(output, "hasCPUID", hasCPUID());
    entry(output, "hasMMX", hasMMX());
    entry(output, "hasSSE", hasSSE());
    entry(output, "hasSSE2", hasSSE2());
    entry(output, "hasSSE3", hasSSE3());
    entry(output, "has3DNow", has3DNow());
    entry(output, "hasRDTSC", hasRDTSC());
    entry(output, "numCores", numCores());
    endBlock(output);

    // An unset variable is reported as an empty string, so the key is present in every report.
    const char* sharedData = std::getenv("TARROW10DATA");
    beginBlock(output, "Tarrow");
    entry(output, "Link version", System::linkVersion());
    entry(output, "Compile version", version());
    entry(output, "TARROW10DATA", String(sharedData != nullptr ? sharedData : ""));
    endBlock(output);
}

} // namespace Tarrow
