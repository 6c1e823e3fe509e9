// Whole-file reading from disk and zip archives, and numbered file names.
#include <Tarrow/core/fileUtils.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/platform/memoryPages.h>

#include "core/ZipArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace Tarrow {

namespace {

// The text up to the first NUL, as text loaders expect.
void cutAtNul(String& text) {
    const size_t nul = text.find('\0');
    if (nul != String::npos) {
        text.resize(nul);
    }
}

/**
 Room for size bytes of path (only reserved with reserveOnly). The fresh block of a large file is
 filled from end to end at once, so the system is asked to back it with large pages: the page
 faults of filling it, most of the cost of reading from the cache, drop by a factor of 512.
*/
void allocate(String& text, int64_t size, const String& path, bool reserveOnly = false) {
    try {
        text.reserve(static_cast<size_t>(size));
        platform::adviseFilledSoon(text.data(), text.capacity());
        if (!reserveOnly) {
            text.resize(static_cast<size_t>(size));
        }
    } catch (const std::bad_alloc&) {
        throw "readWholeFile(): not enough memory for the " + std::to_string(size) + " bytes of \"" + path + "\"";
    } catch (const std::length_error&) {
        throw "readWholeFile(): not enough memory for the " + std::to_string(size) + " bytes of \"" + path + "\"";
    }
}

String readZipMember(const String& path, const String& zipfile) {
    FileSystem::noteFileUsed(zipfile);
    const String member = ZipArchive::memberOf(path, zipfile);
    const ZipArchive archive(zipfile);
    const int64_t size = archive.sizeForReading(member, "readWholeFile()");
    String text;
    allocate(text, size, path);
    archive.readMember(member, text.data(), size);
    cutAtNul(text);
    return text;
}

String readDiskFile(const String& path) {
    if (!FileSystem::exists(path, true, false)) {
        throw FileNotFound(path, "File not found in readWholeFile: " + path);
    }
    // The existence test ignores case, opening does not.
    const String real = FileSystem::realName(path);
    const int64_t size = FileSystem::size(real);
    std::FILE* file = size < 0 ? nullptr : FileSystem::fopen(real, "rb");
    if (file == nullptr) {
        // The cached listing may still hold a file that has gone since.
        if (!FileSystem::exists(real, false, true)) {
            throw FileNotFound(path, "File not found in readWholeFile: " + path);
        }
        throw "readWholeFile(): \"" + path + "\" exists but could not be opened for reading";
    }

    String text;
    size_t count = 0;
    size_t nul = String::npos;
    bool failed = false;
    try {
        // Read in pieces that stay in the cache: the string's zero fill, the read and the search
        // for a NUL then touch each byte while it is still near, instead of in three passes.
        allocate(text, size, path, true);
        const size_t total = static_cast<size_t>(size);
        constexpr size_t pieceBytes = size_t(1) << 20;
        while (count < total) {
            const size_t piece = std::min(pieceBytes, total - count);
            text.resize(count + piece);
            const size_t read = std::fread(text.data() + count, 1, piece, file);
            if (nul == String::npos) {
                const void* found = std::memchr(text.data() + count, '\0', read);
                if (found != nullptr) {
                    nul = size_t(static_cast<const char*>(found) - text.data());
                }
            }
            count += read;
            if (read < piece) {
                break;
            }
        }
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
    // A file that shrank since its size was taken ends where the read ended; the text ends at a NUL.
    text.resize(nul != String::npos ? nul : count);
    return text;
}

} // namespace

String readWholeFile(const String& givenPath) {
    const String path = FilePath::expandEnvironmentVariables(givenPath);
    if (!FileSystem::exists(path, true, false)) {
        throw path + " not found";
    }
    FileSystem::noteFileUsed(path);

    String zipfile;
    if (FileSystem::inZipfile(path, zipfile)) {
        return readZipMember(path, zipfile);
    }
    return readDiskFile(path);
}

String generateFilenameBase(const String& prefix, const String& suffix) {
    return generateFilenameBase(prefix, suffix, System::currentDateString());
}

String generateFilenameBase(const String& prefix, const String& suffix, const String& date) {
    const String stem = prefix + date + "_";

    Array<String> existing;
    FileSystem::ListSettings settings;
    settings.files = true;
    settings.directories = false;
    settings.caseSensitive = true;
    settings.recursive = false;
    settings.includeParentPath = true;
    FileSystem::list(stem + "*", existing, settings);

    // Only the last component's extension goes: a '.' in a folder name ("../journal/") is none.
    for (String& name : existing) {
        const String last = filenameBaseExt(name);
        const size_t dot = last.rfind('.');
        if (dot != String::npos) {
            name.resize(name.size() - (last.size() - dot));
        }
    }

    for (int number = 0;; ++number) {
        // Only the number is formatted: a '%' in the prefix or suffix stays as it is.
        const String candidate = stem + format("%03d", number) + suffix;
        bool taken = false;
        for (const String& name : existing) {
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
