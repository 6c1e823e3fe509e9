// Builds zip archives inside tests with libzip, so that no binary fixture lives in the tree.
#pragma once

#include <gtest/gtest.h>

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace TarrowTest {

struct ZipMember {
    /** A name ending in '/' adds a folder entry. */
    std::string name;
    std::string content;
    /** Stored without compression, so the bytes can be found (and damaged) in the archive. */
    bool stored = false;
};

inline void writeZip(const std::string& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open failed with " << error;
    for (const ZipMember& member : members) {
        if (!member.name.empty() && member.name.back() == '/') {
            ASSERT_GE(zip_dir_add(archive, member.name.substr(0, member.name.size() - 1).c_str(), 0), 0);
            continue;
        }
        // The data stays alive in members until zip_close has written it.
        zip_source_t* source = zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        if (member.stored) {
            ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

} // namespace TarrowTest
