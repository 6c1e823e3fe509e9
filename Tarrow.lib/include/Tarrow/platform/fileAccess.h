// What the file system layer asks of the operating system: status, directory listings, folder
// creation, the working directory, logical drives and streams with 64-bit offsets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Tarrow::platform {

struct PathStatus {
    bool exists = false;
    bool isDirectory = false;
    /** A plain file (after following links); directories and devices are not. */
    bool isRegularFile = false;
    int64_t size = 0;
    /** Device and file number: equal for two paths that reach one file or folder (through links, say). */
    uint64_t device = 0;
    uint64_t fileNumber = 0;
};

/** The status of a path, links followed. A missing path gives exists == false. */
PathStatus pathStatus(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

/**
 Appends the names a directory holds, without "." and "..", in the system's order. Entries
 whose type the listing does not say (or that are links) are settled with a status query.
 Returns false when the directory cannot be read.
*/
bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

/** Creates one directory (its parent must exist). Returns false on failure. */
bool makeDirectory(const std::string& path);

/** The working directory, "" when it cannot be had. */
std::string currentDirectory();

/** Changes the process's working directory. Returns false (and changes nothing) on failure. */
bool setCurrentDirectory(const std::string& path);

/** The logical drive roots ("c:\\"), lower-cased. Systems with one file tree have none. */
std::vector<std::string> logicalDrives();

/** fopen with 64-bit offsets on every build. */
std::FILE* openFile(const std::string& path, const char* mode);

/** fseek and ftell with 64-bit offsets; seek returns 0 on success, tell -1 on failure. */
int seekFile(std::FILE* file, int64_t offset, int origin);
int64_t tellFile(std::FILE* file);

} // namespace Tarrow::platform
