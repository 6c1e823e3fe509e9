// What every fuzz target shares: the entry point that libFuzzer and the seed replay both call, the
// seeds a target builds in code (for binary formats), and a scratch folder for readers of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** One input; returns 0. Documented errors of the reader are caught inside; anything else escaping is a finding. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace TarrowFuzz {

/**
 Seeds made in code, run beside the files of corpus/<Reader>/ (so no binary sample is committed).
 Optional: a target that needs them defines this function.
*/
[[gnu::weak]] std::vector<std::string> generatedSeeds();

/** A folder of this process, removed at exit; readers that take a path get their input here. */
const std::string& scratchDirectory();

/** Writes the bytes to name inside the scratch folder and returns the full path. */
std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size);
std::string writeScratchFile(const std::string& name, const std::string& bytes);

/** The bytes of a file outside the engine's file system (empty when it cannot be read). */
std::string readFile(const std::string& path);

} // namespace TarrowFuzz
