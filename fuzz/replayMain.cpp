// Runs inputs through a fuzz target's entry point without libFuzzer, so any compiler can build it
// and the test suite replays every seed (and every input that once found a fault) on each run.
//   <Reader>FuzzReplay PATH...             each file, or each file of each folder, then the generated seeds
//   <Reader>FuzzReplay --write-seeds DIR   writes the generated seeds into DIR for a fuzzing run
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> generated() {
    return TarrowFuzz::generatedSeeds ? TarrowFuzz::generatedSeeds() : std::vector<std::string>();
}

void run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int writeSeeds(const std::string& directory) {
    std::filesystem::create_directories(directory);
    const std::vector<std::string> seeds = generated();
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream file(directory + "/generated-" + std::to_string(i), std::ios::binary | std::ios::trunc);
        file.write(seeds[i].data(), std::streamsize(seeds[i].size()));
        if (!file) {
            std::fprintf(stderr, "cannot write the seeds into %s\n", directory.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        return writeSeeds(argv[2]);
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path().string());
                }
            }
        } else if (std::filesystem::is_regular_file(path)) {
            files.push_back(path.string());
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());

    const std::vector<std::string> seeds = generated();
    if (files.empty() && seeds.empty()) {
        std::fprintf(stderr, "no inputs: a fuzz target needs a seed folder or generated seeds\n");
        return 1;
    }
    for (const std::string& file : files) {
        // Named before the run, so a crash shows which input caused it.
        std::fprintf(stderr, "%s\n", file.c_str());
        run(TarrowFuzz::readFile(file));
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::fprintf(stderr, "generated seed %zu\n", i);
        run(seeds[i]);
    }
    std::printf("%zu inputs ran cleanly\n", files.size() + seeds.size());
    return 0;
}
