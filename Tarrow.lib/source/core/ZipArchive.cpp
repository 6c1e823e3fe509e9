// Read-only access to zip archives through libzip.
#include "core/ZipArchive.h"

#include <Tarrow/core/FilePath.h>

#include <zip.h>

namespace Tarrow {

ZipArchive::ZipArchive(const String& path) : m_path(path) {
    int errorCode = 0;
    m_archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &errorCode);
    if (m_archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        m_openError = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
}

ZipArchive::~ZipArchive() {
    if (m_archive != nullptr) {
        // Nothing was changed, so nothing must be written back.
        zip_discard(m_archive);
    }
}

int64_t ZipArchive::memberCount() const {
    return m_archive == nullptr ? 0 : static_cast<int64_t>(zip_get_num_entries(m_archive, 0));
}

bool ZipArchive::memberName(int64_t index, String& name) const {
    if (m_archive == nullptr) {
        return false;
    }
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_NOCASE, &status) != 0 ||
        !(status.valid & ZIP_STAT_NAME) || status.name == nullptr) {
        return false;
    }
    name = status.name;
    return true;
}

bool ZipArchive::contains(const String& member) const {
    return m_archive != nullptr && zip_name_locate(m_archive, member.c_str(), ZIP_FL_NOCASE) >= 0;
}

int64_t ZipArchive::memberSize(const String& member) const {
    if (m_archive == nullptr) {
        return -1;
    }
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat(m_archive, member.c_str(), ZIP_FL_NOCASE, &status) != 0 || !(status.valid & ZIP_STAT_SIZE)) {
        return -1;
    }
    return static_cast<int64_t>(status.size);
}

String ZipArchive::memberOf(const String& path, const String& zipfile) {
    return path.size() > zipfile.size() ? FilePath::canonicalize(path.substr(zipfile.size() + 1)) : String();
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
    zip_file_t* file = zip_fopen(m_archive, member.c_str(), ZIP_FL_NOCASE);
    if (file == nullptr) {
        throw where + " could not be opened.";
    }

    char* output = static_cast<char*>(destination);
    int64_t done = 0;
    String failure;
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
            done = size + 1;
        } else if (more < 0) {
            failure = zip_error_strerror(zip_file_get_error(file));
        }
    }
    zip_fclose(file);

    if (!failure.empty()) {
        throw where + " could not be read: " + failure;
    }
    if (done != size) {
        throw where + " is damaged: its data does not match the size the archive gives";
    }
}

} // namespace Tarrow
