// Whole-file reading from disk and zip archives, and numbered file names.
#include <Tarrow/core/fileUtils.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>

#include "core/ZipArchive.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

namespace Tarrow {

namespace {

// The text up to the first NUL, as text loaders expect.
void cutAtNul(std::string& text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
}

void allocate(std::string& text, int64_t size, const std::string& path) {
    try {
        text.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        throw "readWholeFile(): not enough memory for the " + std::to_string(size) + " bytes of \"" + path + "\"";
    } catch (const std::length_error&) {
        throw "readWholeFile(): not enough memory for the " + std::to_string(size) + " bytes of \"" + path + "\"";
    }
}

std::string readZipMember(const std::string& path, const std::string& zipfile) {
    FileSystem::noteFileUsed(zipfile);
    const std::string member = ZipArchive::memberOf(path, zipfile);
    const ZipArchive archive(zipfile);
    const int64_t size = archive.sizeForReading(member, "readWholeFile()");
    std::string text;
    allocate(text, size, path);
    archive.readMember(member, text.data(), size);
    cutAtNul(text);
    return text;
}

std::string readDiskFile(const std::string& path) {
    if (!FileSystem::exists(path, true, false)) {
        throw FileNotFound(path, "File not found in readWholeFile: " + path);
    }
    // The existence test ignores case, opening does not.
    const std::string real = FileSystem::realName(path);
    const int64_t size = FileSystem::size(real);
    std::FILE* file = size < 0 ? nullptr : FileSystem::fopen(real, "rb");
    if (file == nullptr) {
        // The cached listing may still hold a file that has gone since.
        if (!FileSystem::exists(real, false, true)) {
            throw FileNotFound(path, "File not found in readWholeFile: " + path);
        }
        throw "readWholeFile(): \"" + path + "\" exists but could not be opened for reading";
    }

    std::string text;
    size_t count = 0;
    bool failed = false;
    try {
        allocate(text, size, path);
        count = std::fread(text.data(), 1, text.size(), file);
        failed = std::ferror(file) != 0;
    } catch (...) {
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        std::fclose(file);
        throw;
    }
    {
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        std::fclose(file);
    }
    if (failed) {
        throw "readWholeFile(): reading \"" + path + "\" failed";
    }
    // A file that shrank since its size was taken ends where the read ended.
    text.resize(count);
    cutAtNul(text);
    return text;
}

std::string localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

} // namespace

std::string readWholeFile(const std::string& givenPath) {
    const std::string path = FilePath::expandEnvironmentVariables(givenPath);
    if (!FileSystem::exists(path, true, false)) {
        throw path + " not found";
    }
    FileSystem::noteFileUsed(path);

    std::string zipfile;
    if (FileSystem::inZipfile(path, zipfile)) {
        return readZipMember(path, zipfile);
    }
    return readDiskFile(path);
}

std::string generateFilenameBase(const std::string& prefix, const std::string& suffix) {
    return generateFilenameBase(prefix, suffix, localDate());
}

std::string generateFilenameBase(const std::string& prefix, const std::string& suffix, const std::string& date) {
    const std::string stem = prefix + date + "_";

    std::vector<std::string> existing;
    FileSystem::ListSettings settings;
    settings.files = true;
    settings.directories = false;
    settings.caseSensitive = true;
    settings.recursive = false;
    settings.includeParentPath = true;
    FileSystem::list(stem + "*", existing, settings);

    // Only the last component's extension goes: a '.' in a folder name ("../journal/") is none.
    for (std::string& name : existing) {
        const std::string last = filenameBaseExt(name);
        const size_t dot = last.rfind('.');
        if (dot != std::string::npos) {
            name.resize(name.size() - (last.size() - dot));
        }
    }

    for (int number = 0;; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%03d", number);
        const std::string candidate = stem + digits + suffix;
        bool taken = false;
        for (const std::string& name : existing) {
            if (name == candidate) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            return candidate;
        }
    }
}

} // namespace Tarrow
