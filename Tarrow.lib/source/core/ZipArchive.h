// A read-only zip archive opened with libzip, closed when the object goes. Member names are
// looked up without regard to case, as the file system treats archives like folders.
#pragma once

#include <cstdint>
#include <string>

struct zip;

namespace Tarrow {

class ZipArchive {
public:
    /** Opens the archive with consistency checks; isOpen() tells whether that worked. */
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_archive != nullptr; }

    /** Why the archive did not open (libzip's text). */
    const std::string& openError() const { return m_openError; }

    const std::string& path() const { return m_path; }

    int64_t memberCount() const;

    /** The name of member index; false when libzip cannot describe it. */
    bool memberName(int64_t index, std::string& name) const;

    /** Whether the central directory holds the member. */
    bool contains(const std::string& member) const;

    /** The member's uncompressed size, -1 when there is no such member. */
    int64_t memberSize(const std::string& member) const;

    /** The member that path names inside the archive at zipfile, a prefix of path: canonical, no leading separator. */
    static std::string memberOf(const std::string& path, const std::string& zipfile);

    /**
     The size of a member about to be read whole. Throws a std::string starting with caller when
     the archive did not open, and "\"<member>\" inside \"<archive>\" could not be opened." when it
     holds no such member.
    */
    int64_t sizeForReading(const std::string& member, const std::string& caller) const;

    /**
     Reads the whole member, which must be size bytes long, into destination. Throws a std::string
     naming the member and the archive when it cannot be opened or read, or is not size bytes long.
    */
    void readMember(const std::string& member, void* destination, int64_t size) const;

private:
    std::string m_path;
    std::string m_openError;
    zip* m_archive = nullptr;
};

} // namespace Tarrow
