// The file system singleton: cached directory listings, zip archives as folders, used files.
#include <Tarrow/core/FileSystem.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/wildcardMatch.h>
#include <Tarrow/platform/fileAccess.h>

#include "core/ZipArchive.h"
#include "core/pathComponents.h"

#include <mutex>
#include <cstring>

namespace Tarrow {

namespace {

using Lock = std::lock_guard<TMutex>;

// Case-sensitive listings combine the three flags; the case-insensitive set adds case folding to
// the same three.
constexpr int listingFlagsCaseSensitive = FNMATCH_NO_ESCAPE | FNMATCH_PATH_NAME | FNMATCH_PERIOD;
constexpr int listingFlagsCaseInsensitive = listingFlagsCaseSensitive | FNMATCH_CASE_FOLD;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

char lowerAscii(char c) {
    // Only ASCII A to Z are folded; every other byte, including UTF-8 sequences, is compared
    // unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const String& a, const String& b) {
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

// The range is half-open, [begin, end); an empty range yields an empty string.
String joinComponents(const Array<String>& components, size_t begin, size_t end) {
    String joined;
    for (size_t i = begin; i < end; ++i) {
        if (i > begin) {
            joined += '/';
        }
        joined += components[i];
    }
    return joined;
}

// Every operation sees the path with its variables expanded and its "." and ".." resolved, so a
// path through an archive and the same path on disk get one answer whichever operation asks.
String expandedPath(const String& path) {
    return resolveDotComponents(FilePath::expandEnvironmentVariables(path));
}

} // namespace

// One mutex guards the singleton's cache, drive list and used-file set for all the static forms.
TMutex FileSystem::mutex;

FileSystem& FileSystem::instance() {
    // Function-local static initialisation runs once, even with concurrent first calls. The object
    // is never deleted.
    static FileSystem* singleton = new FileSystem();
    return *singleton;
}

// ---------------------------------------------------------------------------------------------
// Static forms: each takes the lock for one operation.

bool FileSystem::exists(const String& path, bool trustCache, bool caseSensitive) {
    Lock lock(mutex);
    return instance().existsUnderLock(path, trustCache, caseSensitive);
}

bool FileSystem::isDirectory(const String& path) {
    // No lock is taken and neither cache nor archives are consulted; only the disk status counts.
    // That is why listDirectory can call this while it holds the mutex.
    const String expanded = FilePath::removeTrailingSlash(expandedPath(path));
    return platform::pathStatus(expanded).isDirectory;
}

bool FileSystem::isZipfile(const String& path) {
    Lock lock(mutex);
    return instance().isZipfileUnderLock(path);
}

bool FileSystem::inZipfile(const String& path, String& zipfile) {
    Lock lock(mutex);
    return instance().inZipfileUnderLock(path, zipfile);
}

int64_t FileSystem::size(const String& path) {
    Lock lock(mutex);
    return instance().sizeUnderLock(path);
}

void FileSystem::list(const String& pattern, Array<String>& result, const ListSettings& settings) {
    Lock lock(mutex);
    const String expanded = FilePath::expandEnvironmentVariables(pattern);
    Set<String> visited;
    // The last component is the pattern and everything before it is the folder ("" when there is
    // no separator). Each call starts a fresh visited set.
    instance().listDirectory(FilePath::parent(expanded), FilePath::baseExt(expanded), result, settings, visited);
}

void FileSystem::list(const String& pattern, Array<String>& result) {
    list(pattern, result, ListSettings());
}

std::FILE* FileSystem::fopen(const String& path, const char* mode) {
    Lock lock(mutex);
    return instance().fopenUnderLock(path, mode);
}

FileSystem::Dir FileSystem::getContents(const String& path, bool forceUpdate) {
    Lock lock(mutex);
    // The cached record is copied into the returned value, so later cache updates do not change
    // it.
    return instance().contents(FilePath::expandEnvironmentVariables(path), forceUpdate);
}

void FileSystem::clearCache(const String& path) {
    Lock lock(mutex);
    instance().clearCacheUnderLock(path);
}

void FileSystem::createDirectory(const String& path) {
    Lock lock(mutex);
    instance().createDirectoryUnderLock(path);
}

Array<String> FileSystem::drives() {
    Lock lock(mutex);
    FileSystem& fileSystem = instance();
    // Drives are read once per process and stored lowercased; later calls return the stored list.
    if (!fileSystem.m_drivesRead) {
        for (const String& drive : platform::logicalDrives()) {
            String lower = drive;
            for (char& c : lower) {
                c = lowerAscii(c);
            }
            fileSystem.m_driveList.append(lower);
        }
        fileSystem.m_drivesRead = true;
    }
    return fileSystem.m_driveList;
}

String FileSystem::currentDirectory() {
    return platform::currentDirectory();
}

String FileSystem::resolve(const String& path, const String& directory) {
    const String expanded = FilePath::expandEnvironmentVariables(path);
    // A path counts as absolute when it starts with a separator or has a drive colon at index 1.
    // Otherwise it is joined to the directory: "x" with "/a" gives "/a/x". Dots are not resolved
    // here.
    if ((!expanded.empty() && isSeparator(expanded[0])) || (expanded.size() >= 2 && expanded[1] == ':')) {
        return expanded;
    }
    return FilePath::concat(FilePath::expandEnvironmentVariables(directory), expanded);
}

String FileSystem::resolve(const String& path) {
    return resolve(path, currentDirectory());
}

float FileSystem::cacheLifetime() {
    Lock lock(mutex);
    return instance().m_lifetime;
}

String FileSystem::realName(const String& path) {
    Lock lock(mutex);
    return instance().realNameUnderLock(path);
}

void FileSystem::noteFileUsed(const String& path) {
    Lock lock(mutex);
    // The path is recorded as given, while fopenUnderLock records the expanded form.
    instance().m_usedFiles.insert(path);
}

Set<String> FileSystem::usedFiles() {
    Lock lock(mutex);
    return instance().m_usedFiles;
}

bool zipfileExists(const String& path, String& zipfile, String& member) {
    Lock lock(FileSystem::mutex);
    return FileSystem::instance().zipfileExistsUnderLock(path, zipfile, member);
}

// ---------------------------------------------------------------------------------------------
// Operations under the lock.

String FileSystem::directoryKey(const String& path) const {
    // Different spellings of one folder, such as "a/", "./a" and "b/../a", all map to one cache
    // key.
    return FilePath::removeTrailingSlash(resolveDotComponents(resolve(path, currentDirectory())));
}

FileSystem::Dir& FileSystem::contents(const String& unresolvedPath, bool forceUpdate) {
    const String path = expandedPath(unresolvedPath);
    const String key = directoryKey(path);
    bool created = false;
    Dir& dir = m_cache.getCreate(key, created);

    const double now = System::time();
    // With a lifetime of 10, a record built at time 100 is reused until time 110, unless
    // forceUpdate is set.
    if (!created && !forceUpdate && now <= dir.builtAt + double(m_lifetime)) {
        return dir;
    }

    // The record is rebuilt from nothing. A path that is neither a folder, an archive nor inside
    // an archive is still cached, with exists false.
    dir = Dir();
    dir.builtAt = now;
    const platform::PathStatus status = platform::pathStatus(key);
    String zipfile;
    if (status.exists && status.isDirectory) {
        dir.exists = true;
        std::vector<platform::DirectoryEntry> found;
        platform::listDirectory(key, found);
        for (platform::DirectoryEntry& entry : found) {
            dir.entries.append(Entry{std::move(entry.name), entry.isDirectory ? ENTRY_DIRECTORY : ENTRY_FILE});
        }
    } else if (status.exists && isZipfileUnderLock(path)) {
        // An archive file itself is listed as a folder, from the archive's top level.
        dir.isZipfile = true;
        listZipFolder(path, String(), dir);
    } else if (inZipfileUnderLock(path, zipfile)) {
        dir.inZipfile = true;
        // For a path inside an archive, only the member part below the archive is used as the
        // folder.
        listZipFolder(zipfile, ZipArchive::memberOf(path, zipfile), dir);
    }
    return dir;
}

// Entries come from member names alone. With folder "a", the members "a/b/c.txt" and "a/d.txt"
// give "b" as a directory and "d.txt" as a file. The folder exists as soon as any member lies
// below it, even without its own member.
void FileSystem::listZipFolder(const String& archivePath, const String& folderPath, Dir& dir) const {
    const String folder = FilePath::removeTrailingSlash(FilePath::canonicalize(folderPath));
    const ZipArchive archive(FilePath::removeTrailingSlash(FilePath::expandEnvironmentVariables(archivePath)));
    // An archive that cannot be opened leaves the record empty with exists false.
    if (!archive.isOpen()) {
        return;
    }

    Set<String> added;
    const int64_t count = archive.memberCount();
    for (int64_t index = 0; index < count; ++index) {
        String name;
        if (!archive.memberName(index, name)) {
            continue;
        }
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
        if (separator == String::npos) {
            entry.name = name.substr(start);
            entry.type = ENTRY_FILE;
        } else {
            entry.name = name.substr(start, separator - start);
            entry.type = ENTRY_DIRECTORY;
        }
        // An explicit folder member "a/" leaves an empty name in folder "a".
        if (entry.name.empty() || !added.insert(entry.name)) {
            continue;
        }
        dir.entries.append(std::move(entry));
    }
}

bool FileSystem::existsUnderLock(const String& path, bool trustCache, bool caseSensitive) {
    String expanded = expandedPath(path);
    if (FilePath::isRoot(expanded)) {
        // The single-character root is checked on disk.
        if (expanded.size() == 1) {
            return platform::pathStatus(expanded).isDirectory;
        }
        if (expanded[1] != ':') {
            // Server roots are never listed.
            return false;
        }
        // Drive roots are compared with the lowercased drive list, written as the letter, a colon
        // and a backslash.
        const String drive = String(1, lowerAscii(expanded[0])) + ":\\";
        for (const String& known : drives()) {
            if (known == drive) {
                return true;
            }
        }
        return false;
    }

    expanded = FilePath::removeTrailingSlash(expanded);
    // "." has no name within a parent listing, so it is checked on disk.
    if (expanded == ".") {
        return platform::pathStatus(expanded).isDirectory;
    }
    const String name = FilePath::baseExt(expanded);
    if (name.empty()) {
        return false;
    }
    // The answer comes from the parent's listing; trustCache false forces that listing to be
    // rebuilt first.
    const Dir& dir = contents(FilePath::parent(expanded), !trustCache);
    if (!dir.exists) {
        return false;
    }

    // A name with wildcards succeeds when any entry matches; fnmatch returns 0 on a match.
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

// Only the last component gets the spelling from the listing. "dir/README.TXT" with an entry
// "readme.txt" gives "dir/readme.txt". An exact match wins over a case-folded one, and among
// folded matches the first wins.
String FileSystem::realNameUnderLock(const String& path) {
    const String expanded = FilePath::removeTrailingSlash(FilePath::expandEnvironmentVariables(path));
    const String name = FilePath::baseExt(expanded);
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

bool FileSystem::isZipfileUnderLock(const String& path) {
    const String expanded = FilePath::removeTrailingSlash(expandedPath(path));
    // Opening a directory succeeds here, so only regular files are candidates.
    if (!platform::pathStatus(expanded).isRegularFile) {
        return false;
    }
    // This open goes through fopenUnderLock, so every file tested this way is also recorded as
    // used.
    std::FILE* file = fopenUnderLock(expanded, "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char header[4] = {0, 0, 0, 0};
    const size_t count = std::fread(header, 1, sizeof(header), file);
    std::fclose(file);
    // A file shorter than four bytes is never an archive. Only the leading signature is checked,
    // not the rest of the archive.
    return count == 4 && header[0] == 0x50 && header[1] == 0x4B && header[2] == 0x03 && header[3] == 0x04;
}

// Candidates are the prefixes that end just before a separator following a '.'. In
// "data/pack.zip/img/a.png" the dot at 9 and the separator at 13 give the candidate
// "data/pack.zip". The first candidate that is an archive wins.
bool FileSystem::inZipfileUnderLock(const String& path, String& zipfile) {
    const String expanded = expandedPath(path);
    size_t dot = expanded.find('.');
    while (dot != String::npos) {
        const size_t separator = expanded.find_first_of("/\\", dot);
        // When no separator follows the dot, the dot is in the last component and no prefix is
        // left to try.
        if (separator == String::npos) {
            return false;
        }
        const String candidate = expanded.substr(0, separator);
        if (isZipfileUnderLock(candidate)) {
            zipfile = candidate;
            return true;
        }
        dot = expanded.find('.', separator + 1);
    }
    return false;
}

int64_t FileSystem::sizeUnderLock(const String& path) {
    const String expanded = expandedPath(path);
    const platform::PathStatus status = platform::pathStatus(expanded);
    if (status.exists) {
        // The disk is checked first; this gives its reported size even for a folder.
        return status.size;
    }
    String zipfile;
    String member;
    if (zipfileExistsUnderLock(expanded, zipfile, member)) {
        return ZipArchive(zipfile).memberSize(member);
    }
    // A path found neither on disk nor as an archive member yields -1.
    return -1;
}

bool FileSystem::zipfileExistsUnderLock(const String& path, String& zipfile, String& member) {
    String root;
    Array<String> parsed;
    String base;
    String ext;
    parseFilename(expandedPath(path), root, parsed, base, ext);
    // The file name is rebuilt from base and extension, with a dot only when both are present.
    const String filename = (base.empty() || ext.empty()) ? base + ext : base + "." + ext;

    Array<String> components;
    for (const String& component : parsed) {
        if (component == ".") {
            continue;
        }
        // "." is dropped and ".." cancels the component before it. Leading ".." components are
        // kept, since nothing precedes them to cancel.
        if (component == ".." && !components.empty() && components.last() != "..") {
            components.pop();
            continue;
        }
        components.append(component);
    }

    const size_t count = components.size();
    // The longest prefix is tried first. For the components "data", "pack.zip", "img" and the file
    // "a.png", the prefix "data/pack.zip/img" is missing on disk and is skipped. The prefix
    // "data/pack.zip" is then asked for "img/a.png". With no components, nothing is tried and the
    // result is false.
    for (size_t k = 0; k < count; ++k) {
        const String prefix = root + joinComponents(components, 0, count - k);
        String inside = joinComponents(components, count - k, count);
        inside = inside.empty() ? filename : inside + "/" + filename;

        // A prefix that ends in ".." stops the search.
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
        // The first prefix on disk settles the answer, even when it is not an archive holding the
        // member.
        return false;
    }
    return false;
}

namespace {

// A folder on disk seen for the first time in this listing; folders inside archives cannot loop.
bool firstVisit(const String& directory, Set<String>& visited) {
    // Folders are identified by device and file number, so two spellings of one folder count once.
    // An empty path means the current folder, and a folder not on disk always counts as new.
    const platform::PathStatus status = platform::pathStatus(directory.empty() ? "." : directory);
    if (!status.exists) {
        return true;
    }
    return visited.insert(std::to_string(status.device) + ":" + std::to_string(status.fileNumber));
}

} // namespace

void FileSystem::listDirectory(const String& directory, const String& namePattern, Array<String>& result,
                               const ListSettings& settings, Set<String>& visited) {
    // Links can make a folder its own descendant ("a -> ."): each folder is listed once per call.
    if (settings.recursive && !firstVisit(directory, visited)) {
        return;
    }
    // A copy: recursion below builds other records, and the types settled here are written back.
    const Array<Entry> entries = contents(directory, false).entries;
    const int flags = settings.caseSensitive ? listingFlagsCaseSensitive : listingFlagsCaseInsensitive;

    for (int index = 0; index < entries.size(); ++index) {
        Entry entry = entries[index];
        const String joined = FilePath::concat(directory, entry.name);
        // Types are settled only when the listing filters by kind or recurses.
        const bool needType = !settings.files || !settings.directories || settings.recursive;
        if (entry.type == ENTRY_UNRESOLVED && needType) {
            entry.type = isDirectory(joined) ? ENTRY_DIRECTORY : ENTRY_FILE;
            Dir& cached = contents(directory, false);
            // The write-back happens only if the record still holds this entry at this index,
            // since recursion may have rebuilt it.
            if (index < cached.entries.size() && cached.entries[index].name == entry.name) {
                cached.entries[index].type = entry.type;
            }
        }

        if (Tarrow::fnmatch(namePattern.c_str(), entry.name.c_str(), flags) == 0) {
            // With both kinds wanted, every match is kept, unresolved ones too. Otherwise only
            // matches of the wanted kind are kept.
            const bool wanted = (settings.files && (settings.directories || entry.type == ENTRY_FILE)) ||
                                (settings.directories && entry.type == ENTRY_DIRECTORY);
            if (wanted) {
                result.append(settings.includeParentPath ? joined : entry.name);
            }
        }
        // Recursion does not depend on the pattern: every subfolder is searched even when its own
        // name does not match.
        if (settings.recursive && entry.type == ENTRY_DIRECTORY) {
            listDirectory(joined, namePattern, result, settings, visited);
        }
    }
}

void FileSystem::clearCacheUnderLock(const String& path) {
    const String expanded = FilePath::expandEnvironmentVariables(path);
    if (expanded.empty() || FilePath::isRoot(expanded)) {
        // An empty path or a root drops every listing.
        m_cache.clear();
        return;
    }
    const String key = directoryKey(expanded);
    const String below = key + "/";
    for (const String& cached : m_cache.getKeys()) {
        // The key "/a" removes "/a" and "/a/b" but not "/ab".
        if (cached == key || cached.compare(0, below.size(), below) == 0) {
            m_cache.remove(cached);
        }
    }
}

std::FILE* FileSystem::fopenUnderLock(const String& path, const char* mode) {
    const String expanded = expandedPath(path);
    // Appending creates a missing file just as writing does.
    if (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) {
        clearCacheUnderLock(FilePath::parent(resolve(expanded, currentDirectory())));
    }
    m_usedFiles.insert(expanded);
    return platform::openFile(expanded, mode);
}

void FileSystem::createDirectoryUnderLock(const String& path) {
    const String expanded = FilePath::expandEnvironmentVariables(path);
    if (expanded.empty()) {
        return;
    }
    String full = resolve(expanded, currentDirectory());
    // The trailing '/' makes the parse below put every component into directories, leaving the
    // base empty. For "/x/y" that gives the root "/" and the directories "x" and "y".
    if (!isSeparator(full.back())) {
        full += '/';
    }
    // Case-sensitive: a folder whose name differs only in case is another folder here.
    if (existsUnderLock(FilePath::removeTrailingSlash(full), true, true)) {
        return;
    }

    String root;
    Array<String> directories;
    String base;
    String ext;
    FilePath::parse(full, root, directories, base, ext);

    // The "." keeps the path relative when the root is empty; existsUnderLock resolves it away
    // before checking.
    String partial = root + ".";
    String firstCreated;
    for (const String& directory : directories) {
        partial += "/" + directory;
        // Missing folders are made in order from the top down, so each one's parent exists by the
        // time it is made.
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
