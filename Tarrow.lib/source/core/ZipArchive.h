// A read-only zip archive opened with libzip, closed when the object goes. Member names are
// looked up without regard to case, as the file system treats archives like folders.
#pragma once

#include <Tarrow/core/stringUtils.h>

#include <cstdint>

struct zip;

namespace Tarrow {

class ZipArchive {
public:
    /** Opens the archive with consistency checks; isOpen() tells whether that worked. */
    explicit ZipArchive(const String& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_archive != nullptr; }

    /** Why the archive did not open (libzip's text). */
    const String& openError() const { return m_openError; }

    const String& path() const { return m_path; }

    int64_t memberCount() const;

    /** The name of member index; false when libzip cannot describe it. */
    bool memberName(int64_t index, String& name) const;

    /** Whether the central directory holds the member. */
    bool contains(const String& member) const;

    /** The member's uncompressed size, -1 when there is no such member. */
    int64_t memberSize(const String& member) const;

    /** The member that path names inside the archive at zipfile, a prefix of path: canonical, no leading separator. */
    static String memberOf(const String& path, const String& zipfile);

    /**
     The size of a member about to be read whole. Throws a String starting with caller when
     the archive did not open, and "\"<member>\" inside \"<archive>\" could not be opened." when it
     holds no such member.
    */
    int64_t sizeForReading(const String& member, const String& caller) const;

    /**
     Reads the whole member, which must be size bytes long, into destination. Throws a String
     naming the member and the archive when it cannot be opened or read, or is not size bytes long.
    */
    void readMember(const String& member, void* destination, int64_t size) const;

private:
    String m_path;
    String m_openError;
    zip* m_archive = nullptr;
};

} // namespace Tarrow
