// File queries on Linux through POSIX: stat, opendir/readdir, mkdir, getcwd and large-file streams.
// There are no drive letters here, so the drive list is always empty.
#include <Tarrow/platform/fileAccess.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tarrow::platform {

// stat follows symbolic links, so a link reports its target; an empty or unreadable path returns
// the default-constructed status.
PathStatus pathStatus(const std::string& path) {
    PathStatus status;
    struct stat64 info;
    if (path.empty() || ::stat64(path.c_str(), &info) != 0) {
        return status;
    }
    status.exists = true;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegularFile = S_ISREG(info.st_mode);
    status.size = static_cast<int64_t>(info.st_size);
    // Device and file number together identify the file, so two paths to one file give the same
    // pair.
    status.device = static_cast<uint64_t>(info.st_dev);
    status.fileNumber = static_cast<uint64_t>(info.st_ino);
    return status;
}

// Appends to entries without clearing them and skips the . and .. entries; false only when the
// directory cannot be opened, and an empty path lists the current one.
bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    DIR* directory = ::opendir(path.empty() ? "." : path.c_str());
    if (directory == nullptr) {
        return false;
    }
    while (const struct dirent64* entry = ::readdir64(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        DirectoryEntry result;
        result.name = entry->d_name;
        if (entry->d_type == DT_DIR) {
            result.isDirectory = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Unknown types and links are settled by stat on the joined path, so a link to a
            // directory counts as a directory; "dir" and "dir/" both give "dir/name".
            std::string full = path;
            if (!full.empty() && full.back() != '/') {
                full += '/';
            }
            result.isDirectory = pathStatus(full + result.name).isDirectory;
        }
        entries.push_back(std::move(result));
    }
    ::closedir(directory);
    return true;
}

bool makeDirectory(const std::string& path) {
    // The permission bits are reduced by the process umask.
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool setCurrentDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

std::string currentDirectory() {
    std::vector<char> buffer(2048);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::string(buffer.data());
        }
        // Doubling from 2048 gives up once a buffer larger than 1 MiB fails: the last try is 2
        // MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> logicalDrives() {
    return {};
}

std::FILE* openFile(const std::string& path, const char* mode) {
    // The 64-bit variants keep offsets past 2 GiB usable on 32-bit builds.
    return ::fopen64(path.c_str(), mode);
}

int seekFile(std::FILE* file, int64_t offset, int origin) {
    return ::fseeko64(file, static_cast<off64_t>(offset), origin);
}

int64_t tellFile(std::FILE* file) {
    return static_cast<int64_t>(::ftello64(file));
}

} // namespace Tarrow::platform
