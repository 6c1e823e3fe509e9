// Builds ".icn" icon-set files for tests, with every field settable so damaged files are easy to make.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarrowTest {

struct IconSetFileBuilder {
    struct Entry {
        std::string name;
        float x, y, width, height;
        /** Bytes written for the name; -1: exactly the name. Extra bytes are NUL padding. */
        int32_t length = -1;
    };
    std::string header = std::string("ICON", 5);
    float version = 1.0f;
    /** Written as the icon count unless countFromEntries. */
    int32_t count = 0;
    bool countFromEntries = true;
    std::vector<Entry> entries;
    /** A complete image file. */
    std::string atlas;

    std::string bytes() const {
        std::string out = header;
        const auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(char(v >> (8 * i)));
            }
        };
        const auto putFloat = [&](float f) {
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            put32(bits);
        };
        putFloat(version);
        put32(uint32_t(countFromEntries ? int32_t(entries.size()) : count));
        for (const Entry& e : entries) {
            const int32_t length = e.length >= 0 ? e.length : int32_t(e.name.size());
            put32(uint32_t(length));
            std::string name = e.name;
            name.resize(size_t(std::max(length, 0)), '\0');
            out += name;
            putFloat(e.x);
            putFloat(e.y);
            putFloat(e.width);
            putFloat(e.height);
        }
        return out + atlas;
    }
};

} // namespace TarrowTest
