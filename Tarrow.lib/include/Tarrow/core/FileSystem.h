// The engine's one gateway to files and directories: existence, sizes, cached listings with
// wildcards, streams, and zip archives entered like directories ("data.zip/shaders/x.pix").
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/Set.h>
#include <Tarrow/core/TMutex.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>

#include <cstdint>
#include <cstdio>

namespace Tarrow {

/**
 A process-wide singleton behind one recursive lock. Every public function is static, takes the
 lock for its own duration and may be called while the caller already holds it. Code that closes
 a stream from FileSystem::fopen takes FileSystem::mutex around the fclose. Paths may hold
 environment references; their errors reach the caller as String exceptions.

 Directory listings are cached per directory for cacheLifetime() seconds; writing through fopen,
 createDirectory and clearCache drop the listings they make stale. Cache keys are absolute and
 keep the letter case of the path, as this system's file names are case-sensitive.
*/
class FileSystem {
public:
    enum EntryType { ENTRY_UNRESOLVED = 0, ENTRY_FILE = 1, ENTRY_DIRECTORY = 2 };

    struct Entry {
        /** A single path component. */
        String name;
        int type = ENTRY_UNRESOLVED;
    };

    /** The cached listing of a directory, of a zip archive's root, or of a folder inside one. */
    struct Dir {
        bool exists = false;
        bool isZipfile = false;
        bool inZipfile = false;
        Array<Entry> entries;
        /** System time at which the listing was built. */
        double builtAt = 0.0;
    };

    struct ListSettings {
        bool files = true;
        bool directories = true;
        bool caseSensitive = true;
        bool recursive = false;
        /** Report each name joined to its directory instead of the bare name. */
        bool includeParentPath = false;
    };

    /** Guards the singleton, its cache and the used-files set. */
    static TMutex mutex;

    /** The singleton; use it only while holding mutex. */
    static FileSystem& instance();

    /**
     Whether a file, directory, archive or archive member exists. The last component may hold
     wildcards. With caseSensitive false a name differing only in case counts: open it through
     realName(), as this system does not fold case when opening.
    */
    static bool exists(const String& path, bool trustCache = true, bool caseSensitive = true);

    /** A plain directory on disk (folders inside archives are not). */
    static bool isDirectory(const String& path);

    /** A regular file that begins with the zip local-file-header signature "PK\3\4". */
    static bool isZipfile(const String& path);

    /** Whether the path runs through a zip archive; zipfile receives the archive's path. */
    static bool inZipfile(const String& path, String& zipfile);

    /** Bytes of a file, or the uncompressed size of an archive member; -1 when there is none. */
    static int64_t size(const String& path);

    /** Appends the names in the pattern's directory that match its last component. */
    static void list(const String& pattern, Array<String>& result, const ListSettings& settings);
    static void list(const String& pattern, Array<String>& result);

    /**
     A C stream on the file (null on failure); archive members cannot be opened this way. The path
     is added to the used files; a writing or appending mode drops its directory's listing.
    */
    static std::FILE* fopen(const String& path, const char* mode);

    /** A copy of the cached listing of a directory, rebuilt when stale or when forced. */
    static Dir getContents(const String& path, bool forceUpdate = false);

    /** Forgets the listings of a directory and everything below it; all of them for "" or a root. */
    static void clearCache(const String& path = String());

    /** Creates the directory and any missing parents. Failures show in the next existence test. */
    static void createDirectory(const String& path);

    /** The logical drives ("c:\\"); empty on systems with a single file tree. */
    static Array<String> drives();

    static String currentDirectory();

    /** The path unchanged when absolute (or with a drive), else joined to directory. */
    static String resolve(const String& path, const String& directory);
    static String resolve(const String& path);

    static float cacheLifetime();

    /**
     The path with its last component replaced by the name the directory really holds: the same
     name when it exists as given, else the first whose letters differ only in case.
    */
    static String realName(const String& path);

    static void noteFileUsed(const String& path);

    /** Every path opened through fopen or noted as used, for the report at shutdown. */
    static Set<String> usedFiles();

private:
    FileSystem() = default;

    String directoryKey(const String& path) const;
    Dir& contents(const String& path, bool forceUpdate);
    bool existsUnderLock(const String& path, bool trustCache, bool caseSensitive);
    bool isZipfileUnderLock(const String& path);
    bool inZipfileUnderLock(const String& path, String& zipfile);
    void listZipFolder(const String& archive, const String& folder, Dir& dir) const;
    /** visited holds the folders on disk already listed in this call (device and file number). */
    void listDirectory(const String& directory, const String& namePattern, Array<String>& result,
                       const ListSettings& settings, Set<String>& visited);
    void clearCacheUnderLock(const String& path);
    std::FILE* fopenUnderLock(const String& path, const char* mode);
    void createDirectoryUnderLock(const String& path);
    int64_t sizeUnderLock(const String& path);
    bool zipfileExistsUnderLock(const String& path, String& zipfile, String& member);
    String realNameUnderLock(const String& path);

    friend bool zipfileExists(const String& path, String& zipfile, String& member);

    Array<String> m_driveList;
    bool m_drivesRead = false;
    float m_lifetime = 10.0f;
    Table<String, Dir> m_cache;
    Set<String> m_usedFiles;
};

/**
 Whether the path names a member of a zip archive on disk, with the archive's path and the
 member's name inside it. "." components are dropped and ".." collapses with its predecessor.
*/
bool zipfileExists(const String& path, String& zipfile, String& member);

} // namespace Tarrow
