// Fuzz target for zip archives read through the file system: listing the archive and reading
// every member it names, as the data-file search and the loaders do.
#include "FuzzTarget.h"

#include <Tarrow/core/Array.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>

#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Members above this are only listed: the point is the archive's structure, not inflating.
constexpr int64_t maximumMemberBytes = 1 << 20;

struct Member {
    std::string name;
    std::string content;
    bool stored;
};

std::string zipOf(const std::vector<Member>& members) {
    const std::string path = TarrowFuzz::scratchDirectory() + "/seed.zip";
    std::remove(path.c_str());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return {};
    }
    for (const Member& member : members) {
        if (member.name.back() == '/') {
            zip_dir_add(archive, member.name.substr(0, member.name.size() - 1).c_str(), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_OVERWRITE);
        if (member.stored && index >= 0) {
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
    }
    zip_close(archive);
    return TarrowFuzz::readFile(path);
}

} // namespace

std::vector<std::string> TarrowFuzz::generatedSeeds() {
    return {
        zipOf({{"a.txt", "hello", true}, {"dir/", "", false}, {"dir/b.any", "{ x = 1; }", false}}),
        zipOf({{"shader/Film/Film_expose.pix", "#version 330 compatibility\nvoid main() {}\n", false}}),
        zipOf({{"deep/er/still/file.bin", std::string(300, 'z'), false}, {"deep/other.bin", "\x01\x02", true}}),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tarrow;
    const String archive = TarrowFuzz::writeScratchFile("input.zip", data, size);
    try {
        FileSystem::clearCache();
        if (!FileSystem::isZipfile(archive)) {
            return 0;
        }
        FileSystem::ListSettings settings;
        settings.recursive = true;
        settings.includeParentPath = true;
        Array<String> names;
        FileSystem::list(archive + "/*", names, settings);
        for (const String& name : names) {
            if (FileSystem::isDirectory(name)) {
                continue;
            }
            const int64_t bytes = FileSystem::size(name);
            if (bytes < 0 || bytes > maximumMemberBytes) {
                continue;
            }
            BinaryInput input(name, ENDIAN_LITTLE);
            if (input.length() > 0) {
                // The first and the last byte: a member shorter than its directory entry says fails here.
                (void)input.readUInt8();
                input.skip(input.length() - 2);
                (void)input.readUInt8();
            }
        }
    } catch (const std::string&) {
    } catch (const char*) {
    } catch (const FileNotFound&) {
    }
    return 0;
}
