// The file system singleton: cached directory listings, zip archives as folders, used files.
#include <Tarrow/core/FileSystem.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/wildcardMatch.h>
#include <Tarrow/platform/fileAccess.h>

#include "core/ZipArchive.h"

#include <chrono>
#include <mutex>
#include <cstring>

namespace Tarrow {

namespace {

using Lock = std::lock_guard<TMutex>;

constexpr int listingFlagsCaseSensitive = FNMATCH_NO_ESCAPE | FNMATCH_PATH_NAME | FNMATCH_PERIOD;
constexpr int listingFlagsCaseInsensitive = listingFlagsCaseSensitive | FNMATCH_CASE_FOLD;

double currentTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// "a/./b" and "a/b" name one directory; dropping "." components lets them share a cache record.
std::string withoutDotComponents(std::string path) {
    size_t position;
    while ((position = path.find("/./")) != std::string::npos) {
        path.erase(position, 2);
    }
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
        path.erase(path.size() - 1);
    }
    return path;
}

std::string joinComponents(const std::vector<std::string>& components, size_t begin, size_t end) {
    std::string joined;
    for (size_t i = begin; i < end; ++i) {
        if (i > begin) {
            joined += '/';
        }
        joined += components[i];
    }
    return joined;
}

} // namespace

TMutex FileSystem::mutex;

FileSystem& FileSystem::instance() {
    static FileSystem* singleton = new FileSystem();
    return *singleton;
}

// ---------------------------------------------------------------------------------------------
// Static forms: each takes the lock for one operation.

bool FileSystem::exists(const std::string& path, bool trustCache, bool caseSensitive) {
    Lock lock(mutex);
    return instance().existsUnderLock(path, trustCache, caseSensitive);
}

bool FileSystem::isDirectory(const std::string& path) {
    const std::string expanded = FilePath::removeTrailingSlash(FilePath::expandEnvironmentVariables(path));
    return platform::pathStatus(expanded).isDirectory;
}

bool FileSystem::isZipfile(const std::string& path) {
    Lock lock(mutex);
    return instance().isZipfileUnderLock(path);
}

bool FileSystem::inZipfile(const std::string& path, std::string& zipfile) {
    Lock lock(mutex);
    return instance().inZipfileUnderLock(path, zipfile);
}

int64_t FileSystem::size(const std::string& path) {
    Lock lock(mutex);
    return instance().sizeUnderLock(path);
}

void FileSystem::list(const std::string& pattern, std::vector<std::string>& result, const ListSettings& settings) {
    Lock lock(mutex);
    const std::string expanded = FilePath::expandEnvironmentVariables(pattern);
    instance().listDirectory(FilePath::parent(expanded), FilePath::baseExt(expanded), result, settings);
}

void FileSystem::list(const std::string& pattern, std::vector<std::string>& result) {
    list(pattern, result, ListSettings());
}

std::FILE* FileSystem::fopen(const std::string& path, const char* mode) {
    Lock lock(mutex);
    return instance().fopenUnderLock(path, mode);
}

FileSystem::Dir FileSystem::getContents(const std::string& path, bool forceUpdate) {
    Lock lock(mutex);
    return instance().contents(FilePath::expandEnvironmentVariables(path), forceUpdate);
}

void FileSystem::clearCache(const std::string& path) {
    Lock lock(mutex);
    instance().clearCacheUnderLock(path);
}

void FileSystem::createDirectory(const std::string& path) {
    Lock lock(mutex);
    instance().createDirectoryUnderLock(path);
}

std::vector<std::string> FileSystem::drives() {
    Lock lock(mutex);
    FileSystem& fileSystem = instance();
    if (!fileSystem.m_drivesRead) {
        for (const std::string& drive : platform::logicalDrives()) {
            std::string lower = drive;
            for (char& c : lower) {
                c = lowerAscii(c);
            }
            fileSystem.m_driveList.push_back(lower);
        }
        fileSystem.m_drivesRead = true;
    }
    return fileSystem.m_driveList;
}

std::string FileSystem::currentDirectory() {
    return platform::currentDirectory();
}

std::string FileSystem::resolve(const std::string& path, const std::string& directory) {
    const std::string expanded = FilePath::expandEnvironmentVariables(path);
    if ((!expanded.empty() && isSeparator(expanded[0])) || (expanded.size() >= 2 && expanded[1] == ':')) {
        return expanded;
    }
    return FilePath::concat(FilePath::expandEnvironmentVariables(directory), expanded);
}

std::string FileSystem::resolve(const std::string& path) {
    return resolve(path, currentDirectory());
}

float FileSystem::cacheLifetime() {
    Lock lock(mutex);
    return instance().m_lifetime;
}

std::string FileSystem::realName(const std::string& path) {
    Lock lock(mutex);
    return instance().realNameUnderLock(path);
}

void FileSystem::noteFileUsed(const std::string& path) {
    Lock lock(mutex);
    instance().m_usedFiles.insert(path);
}

std::set<std::string> FileSystem::usedFiles() {
    Lock lock(mutex);
    return instance().m_usedFiles;
}

bool zipfileExists(const std::string& path, std::string& zipfile, std::string& member) {
    Lock lock(FileSystem::mutex);
    return FileSystem::instance().zipfileExistsUnderLock(path, zipfile, member);
}

// ---------------------------------------------------------------------------------------------
// Operations under the lock.

std::string FileSystem::directoryKey(const std::string& path) const {
    std::string key = FilePath::canonicalize(resolve(path, currentDirectory()));
    return FilePath::removeTrailingSlash(withoutDotComponents(key));
}

FileSystem::Dir& FileSystem::contents(const std::string& path, bool forceUpdate) {
    const std::string key = directoryKey(path);
    auto [slot, created] = m_cache.try_emplace(key);
    Dir& dir = slot->second;

    const double now = currentTime();
    if (!created && !forceUpdate && now <= dir.builtAt + double(m_lifetime)) {
        return dir;
    }

    dir = Dir();
    dir.builtAt = now;
    const platform::PathStatus status = platform::pathStatus(key);
    std::string zipfile;
    if (status.exists && status.isDirectory) {
        dir.exists = true;
        std::vector<platform::DirectoryEntry> found;
        platform::listDirectory(key, found);
        dir.entries.reserve(found.size());
        for (platform::DirectoryEntry& entry : found) {
            dir.entries.push_back(Entry{std::move(entry.name), entry.isDirectory ? ENTRY_DIRECTORY : ENTRY_FILE});
        }
    } else if (status.exists && isZipfileUnderLock(path)) {
        dir.isZipfile = true;
        listZipFolder(path, std::string(), dir);
    } else if (inZipfileUnderLock(path, zipfile)) {
        dir.inZipfile = true;
        const std::string expanded = FilePath::expandEnvironmentVariables(path);
        const std::string folder = expanded.size() > zipfile.size() ? expanded.substr(zipfile.size() + 1) : std::string();
        listZipFolder(zipfile, folder, dir);
    }
    return dir;
}

void FileSystem::listZipFolder(const std::string& archivePath, const std::string& folderPath, Dir& dir) const {
    const std::string folder = FilePath::removeTrailingSlash(FilePath::canonicalize(folderPath));
    const ZipArchive archive(FilePath::removeTrailingSlash(FilePath::expandEnvironmentVariables(archivePath)));
    if (!archive.isOpen()) {
        return;
    }

    std::set<std::string> added;
    const int64_t count = archive.memberCount();
    for (int64_t index = 0; index < count; ++index) {
        std::string name;
        if (!archive.memberName(index, name)) {
            continue;
        }
        name = FilePath::canonicalize(name);
        if (name.compare(0, folder.size(), folder) != 0) {
            continue;
        }
        // "ab/x" lies in folder "ab", not in "a": the folder's name must end at a separator.
        size_t start = folder.size();
        if (!folder.empty()) {
            if (name.size() <= start || name[start] != '/') {
                continue;
            }
            ++start;
        }
        dir.exists = true;

        const size_t separator = name.find('/', start);
        Entry entry;
        if (separator == std::string::npos) {
            entry.name = name.substr(start);
            entry.type = ENTRY_FILE;
        } else {
            entry.name = name.substr(start, separator - start);
            entry.type = ENTRY_DIRECTORY;
        }
        // An explicit folder member "a/" leaves an empty name in folder "a".
        if (entry.name.empty() || !added.insert(entry.name).second) {
            continue;
        }
        dir.entries.push_back(std::move(entry));
    }
}

bool FileSystem::existsUnderLock(const std::string& path, bool trustCache, bool caseSensitive) {
    std::string expanded = FilePath::expandEnvironmentVariables(path);
    if (FilePath::isRoot(expanded)) {
        if (expanded.size() == 1) {
            return platform::pathStatus(expanded).isDirectory;
        }
        if (expanded[1] != ':') {
            // Server roots are never listed.
            return false;
        }
        const std::string drive = std::string(1, lowerAscii(expanded[0])) + ":\\";
        for (const std::string& known : drives()) {
            if (known == drive) {
                return true;
            }
        }
        return false;
    }

    expanded = FilePath::removeTrailingSlash(expanded);
    const std::string name = FilePath::baseExt(expanded);
    if (name.empty()) {
        return false;
    }
    const Dir& dir = contents(FilePath::parent(expanded), !trustCache);
    if (!dir.exists) {
        return false;
    }

    if (FilePath::containsWildcards(name)) {
        const int flags = caseSensitive ? listingFlagsCaseSensitive : listingFlagsCaseInsensitive;
        for (const Entry& entry : dir.entries) {
            if (Tarrow::fnmatch(name.c_str(), entry.name.c_str(), flags) == 0) {
                return true;
            }
        }
        return false;
    }
    for (const Entry& entry : dir.entries) {
        if (caseSensitive ? entry.name == name : equalIgnoringCase(entry.name, name)) {
            return true;
        }
    }
    return false;
}

std::string FileSystem::realNameUnderLock(const std::string& path) {
    const std::string expanded = FilePath::removeTrailingSlash(FilePath::expandEnvironmentVariables(path));
    const std::string name = FilePath::baseExt(expanded);
    if (name.empty() || FilePath::isRoot(expanded)) {
        return expanded;
    }
    const Dir& dir = contents(FilePath::parent(expanded), false);
    const Entry* folded = nullptr;
    for (const Entry& entry : dir.entries) {
        if (entry.name == name) {
            return expanded;
        }
        if (folded == nullptr && equalIgnoringCase(entry.name, name)) {
            folded = &entry;
        }
    }
    if (folded == nullptr) {
        return expanded;
    }
    return expanded.substr(0, expanded.size() - name.size()) + folded->name;
}

bool FileSystem::isZipfileUnderLock(const std::string& path) {
    const std::string expanded =
        FilePath::removeTrailingSlash(FilePath::canonicalize(FilePath::expandEnvironmentVariables(path)));
    // Opening a directory succeeds here, so only regular files are candidates.
    if (!platform::pathStatus(expanded).isRegularFile) {
        return false;
    }
    std::FILE* file = fopenUnderLock(expanded, "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char header[4] = {0, 0, 0, 0};
    const size_t count = std::fread(header, 1, sizeof(header), file);
    std::fclose(file);
    return count == 4 && header[0] == 0x50 && header[1] == 0x4B && header[2] == 0x03 && header[3] == 0x04;
}

bool FileSystem::inZipfileUnderLock(const std::string& path, std::string& zipfile) {
    const std::string expanded = FilePath::expandEnvironmentVariables(path);
    size_t dot = expanded.find('.');
    while (dot != std::string::npos) {
        const size_t separator = expanded.find_first_of("/\\", dot);
        if (separator == std::string::npos) {
            return false;
        }
        const std::string candidate = expanded.substr(0, separator);
        if (isZipfileUnderLock(candidate)) {
            zipfile = candidate;
            return true;
        }
        dot = expanded.find('.', separator + 1);
    }
    return false;
}

int64_t FileSystem::sizeUnderLock(const std::string& path) {
    const std::string expanded = FilePath::canonicalize(FilePath::expandEnvironmentVariables(path));
    const platform::PathStatus status = platform::pathStatus(expanded);
    if (status.exists) {
        return status.size;
    }
    std::string zipfile;
    std::string member;
    if (zipfileExistsUnderLock(expanded, zipfile, member)) {
        return ZipArchive(zipfile).memberSize(member);
    }
    return -1;
}

bool FileSystem::zipfileExistsUnderLock(const std::string& path, std::string& zipfile, std::string& member) {
    std::string root;
    std::vector<std::string> parsed;
    std::string base;
    std::string ext;
    parseFilename(FilePath::expandEnvironmentVariables(path), root, parsed, base, ext);
    const std::string filename = (base.empty() || ext.empty()) ? base + ext : base + "." + ext;

    std::vector<std::string> components;
    for (const std::string& component : parsed) {
        if (component == ".") {
            continue;
        }
        if (component == ".." && !components.empty() && components.back() != "..") {
            components.pop_back();
            continue;
        }
        components.push_back(component);
    }

    const size_t count = components.size();
    for (size_t k = 0; k < count; ++k) {
        const std::string prefix = root + joinComponents(components, 0, count - k);
        std::string inside = joinComponents(components, count - k, count);
        inside = inside.empty() ? filename : inside + "/" + filename;

        if (prefix.size() >= 2 && prefix.compare(prefix.size() - 2, 2, "..") == 0) {
            return false;
        }
        // Only what is on disk can be the archive: a folder inside the archive also "exists",
        // and stopping there would hide every member below the archive's top level.
        if (!platform::pathStatus(prefix).exists) {
            continue;
        }
        if (isZipfileUnderLock(prefix) && ZipArchive(prefix).contains(inside)) {
            zipfile = prefix;
            member = inside;
            return true;
        }
        return false;
    }
    return false;
}

void FileSystem::listDirectory(const std::string& directory, const std::string& namePattern,
                               std::vector<std::string>& result, const ListSettings& settings) {
    // A copy: recursion below builds other records, and the types settled here are written back.
    const std::vector<Entry> entries = contents(directory, false).entries;
    const int flags = settings.caseSensitive ? listingFlagsCaseSensitive : listingFlagsCaseInsensitive;

    for (size_t index = 0; index < entries.size(); ++index) {
        Entry entry = entries[index];
        const std::string joined = FilePath::concat(directory, entry.name);
        const bool needType = !settings.files || !settings.directories || settings.recursive;
        if (entry.type == ENTRY_UNRESOLVED && needType) {
            entry.type = isDirectory(joined) ? ENTRY_DIRECTORY : ENTRY_FILE;
            Dir& cached = contents(directory, false);
            if (index < cached.entries.size() && cached.entries[index].name == entry.name) {
                cached.entries[index].type = entry.type;
            }
        }

        if (Tarrow::fnmatch(namePattern.c_str(), entry.name.c_str(), flags) == 0) {
            const bool wanted = (settings.files && (settings.directories || entry.type == ENTRY_FILE)) ||
                                (settings.directories && entry.type == ENTRY_DIRECTORY);
            if (wanted) {
                result.push_back(settings.includeParentPath ? joined : entry.name);
            }
        }
        if (settings.recursive && entry.type == ENTRY_DIRECTORY) {
            listDirectory(joined, namePattern, result, settings);
        }
    }
}

void FileSystem::clearCacheUnderLock(const std::string& path) {
    const std::string expanded = FilePath::expandEnvironmentVariables(path);
    if (expanded.empty() || FilePath::isRoot(expanded)) {
        m_cache.clear();
        return;
    }
    const std::string key = directoryKey(expanded);
    const std::string below = key + "/";
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->first == key || it->first.compare(0, below.size(), below) == 0) {
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

std::FILE* FileSystem::fopenUnderLock(const std::string& path, const char* mode) {
    const std::string expanded = FilePath::canonicalize(FilePath::expandEnvironmentVariables(path));
    // Appending creates a missing file just as writing does.
    if (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) {
        clearCacheUnderLock(FilePath::parent(resolve(expanded, currentDirectory())));
    }
    m_usedFiles.insert(expanded);
    return platform::openFile(expanded, mode);
}

void FileSystem::createDirectoryUnderLock(const std::string& path) {
    const std::string expanded = FilePath::expandEnvironmentVariables(path);
    if (expanded.empty()) {
        return;
    }
    std::string full = resolve(expanded, currentDirectory());
    if (!isSeparator(full.back())) {
        full += '/';
    }
    if (existsUnderLock(FilePath::removeTrailingSlash(full), true, false)) {
        return;
    }

    std::string root;
    std::vector<std::string> directories;
    std::string base;
    std::string ext;
    FilePath::parse(full, root, directories, base, ext);

    std::string partial = root + ".";
    std::string firstCreated;
    for (const std::string& directory : directories) {
        partial += "/" + directory;
        if (!existsUnderLock(partial, true, true)) {
            platform::makeDirectory(partial);
            if (firstCreated.empty()) {
                firstCreated = partial;
            }
        }
    }
    // Every listing from the parent of the first new folder down is stale now, not just the
    // listing of the new directory's parent.
    clearCacheUnderLock(FilePath::parent(firstCreated.empty() ? FilePath::removeTrailingSlash(full) : firstCreated));
}

} // namespace Tarrow
