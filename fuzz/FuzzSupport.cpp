// The scratch folder and process set-up shared by the fuzz targets and their replay driver.
#include "FuzzTarget.h"

#include <Tarrow/core/Log.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace TarrowFuzz {

namespace {

class Scratch {
public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarrow-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(pattern.c_str());
            std::abort();
        }
        m_path = pattern;
        // The engine's common log goes here, never into the working directory.
        Tarrow::Log::replaceCommon(nullptr);
        m_log = std::make_unique<Tarrow::Log>(m_path + "/log.txt");
    }
    ~Scratch() {
        m_log.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::string m_path;
    std::unique_ptr<Tarrow::Log> m_log;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// A reader that reaches an assertion must fail at once, never wait for a person at a prompt; and
// the scratch folder exists before the first input, so the first thing logged already goes there.
const bool s_ready = (setenv("TARROW_NONINTERACTIVE", "1", 1), scratch(), true);

} // namespace

const std::string& scratchDirectory() {
    return scratch().m_path;
}

std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratchDirectory() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

std::string writeScratchFile(const std::string& name, const std::string& bytes) {
    return writeScratchFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace TarrowFuzz
