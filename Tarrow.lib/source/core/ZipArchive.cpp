// Read-only access to zip archives through libzip.
#include "core/ZipArchive.h"

#include <Tarrow/core/FilePath.h>

#include "core/pathComponents.h"

#include <zip.h>

namespace Tarrow {

// If opening fails, m_archive stays null. Lookups then answer as for an empty archive, while
// sizeForReading and readMember throw.
ZipArchive::ZipArchive(const String& path) : m_path(path) {
    int errorCode = 0;
    m_archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &errorCode);
    if (m_archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        m_openError = zip_error_strerror(&error);
        zip_error_fini(&error);
        return;
    }
    const int64_t count = static_cast<int64_t>(zip_get_num_entries(m_archive, 0));
    // One slot is made per entry so m_names stays indexed like libzip. Slots stay empty for
    // members with no name or a refused name.
    m_names.resize(size_t(count));
    for (int64_t index = 0; index < count; ++index) {
        const char* raw = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        String normalized;
        if (raw == nullptr || !normalizeMemberName(raw, normalized)) {
            continue;
        }
        bool created = false;
        // getCreate reports whether the key is new, and only then is the index stored. So when two
        // names normalise and lower-case to the same key, the first one keeps it.
        int64_t& slot = m_members.getCreate(toLower(normalized), created);
        if (created) {
            slot = index;
        }
        m_names[size_t(index)] = std::move(normalized);
    }
}

int64_t ZipArchive::indexOf(const String& member) const {
    String normalized;
    if (m_archive == nullptr || !normalizeMemberName(member, normalized)) {
        return -1;
    }
    // The query is normalised and lower-cased like the keys, so "A/./b.txt" finds "a/b.txt".
    const int64_t* index = m_members.getPointer(toLower(normalized));
    return index != nullptr ? *index : -1;
}

ZipArchive::~ZipArchive() {
    if (m_archive != nullptr) {
        // Nothing was changed, so nothing must be written back.
        zip_discard(m_archive);
    }
}

int64_t ZipArchive::memberCount() const {
    // This counts every entry libzip lists, including those with refused names.
    return m_archive == nullptr ? 0 : static_cast<int64_t>(zip_get_num_entries(m_archive, 0));
}

bool ZipArchive::memberName(int64_t index, String& name) const {
    if (m_archive == nullptr || index < 0 || index >= int64_t(m_names.size()) || m_names[size_t(index)].empty()) {
        return false;
    }
    name = m_names[size_t(index)];
    return true;
}

bool ZipArchive::contains(const String& member) const {
    return indexOf(member) >= 0;
}

int64_t ZipArchive::memberSize(const String& member) const {
    const int64_t index = indexOf(member);
    if (index < 0) {
        return -1;
    }
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &status) != 0 || !(status.valid & ZIP_STAT_SIZE)) {
        return -1;
    }
    return static_cast<int64_t>(status.size);
}

String ZipArchive::memberOf(const String& path, const String& zipfile) {
    const String resolved = resolveDotComponents(path);
    const String archive = resolveDotComponents(zipfile);
    // Example: path "x/y.zip/a/b" with zipfile "x/y.zip" gives "a/b". A path no longer than
    // zipfile gives an empty string.
    return resolved.size() > archive.size() ? resolved.substr(archive.size() + 1) : String();
}

int64_t ZipArchive::sizeForReading(const String& member, const String& caller) const {
    if (!isOpen()) {
        throw caller + ": \"" + m_path + "\" is not a readable zip archive: " + m_openError;
    }
    const int64_t size = memberSize(member);
    if (size < 0) {
        throw "\"" + member + "\" inside \"" + m_path + "\" could not be opened.";
    }
    return size;
}

void ZipArchive::readMember(const String& member, void* destination, int64_t size) const {
    const String where = "\"" + member + "\" inside \"" + m_path + "\"";
    if (m_archive == nullptr) {
        throw where + " could not be opened.";
    }
    const int64_t index = indexOf(member);
    zip_file_t* file = index < 0 ? nullptr : zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        throw where + " could not be opened.";
    }

    char* output = static_cast<char*>(destination);
    int64_t done = 0;
    String failure;
    // The read loops because zip_fread may return fewer bytes than asked. A return of 0 means the
    // member ended early, which leaves done below size.
    while (done < size) {
        const zip_int64_t count = zip_fread(file, output + done, static_cast<zip_uint64_t>(size - done));
        if (count < 0) {
            failure = zip_error_strerror(zip_file_get_error(file));
            break;
        }
        if (count == 0) {
            break;
        }
        done += count;
    }
    // Reading on to the end tells a member longer than its directory entry says, and makes
    // libzip check the member's CRC.
    if (failure.empty() && done == size) {
        char extra = 0;
        const zip_int64_t more = zip_fread(file, &extra, 1);
        if (more > 0) {
            // done is pushed past size so the size check below reports the member as damaged.
            done = size + 1;
        } else if (more < 0) {
            failure = zip_error_strerror(zip_file_get_error(file));
        }
    }
    // The file is closed before either throw below.
    zip_fclose(file);

    if (!failure.empty()) {
        throw where + " could not be read: " + failure;
    }
    if (done != size) {
        throw where + " is damaged: its data does not match the size the archive gives";
    }
}

} // namespace Tarrow
