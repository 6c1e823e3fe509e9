// A read-only zip archive opened with libzip, closed when the object goes. Member names are
// normalised once on opening ("./a/../b" is "b") and looked up without regard to case, as the file
// system treats archives like folders; members named outside the archive ("../x", "/x") are refused.
#pragma once

#include <Tarrow/core/Table.h>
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

    /** The normalised name of member index; false when libzip cannot describe it or it is refused. */
    bool memberName(int64_t index, String& name) const;

    /** Whether the central directory holds the member. */
    bool contains(const String& member) const;

    /** The member's uncompressed size, -1 when there is no such member. */
    int64_t memberSize(const String& member) const;

    /**
     The member that path names inside the archive at zipfile: the part of path, with its "." and
     ".." resolved, after zipfile (itself resolved the same way) and a separator.
    */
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
    /** The member's index, -1 when the archive holds no such (acceptable) member. */
    int64_t indexOf(const String& member) const;

    String m_path;
    String m_openError;
    zip* m_archive = nullptr;
    /** Lower-cased normalised name to index; the first of several members with one name wins. */
    Table<String, int64_t> m_members;
    /** Normalised names by index, empty for refused members. */
    Array<String> m_names;
};

} // namespace Tarrow
