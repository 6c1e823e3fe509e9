// Hints to the operating system about large blocks of memory that are about to be filled.
#pragma once

#include <cstddef>

namespace Tarrow::platform {

/** The large pages the hints work in: 2 MB, the smallest large page of x86 systems. */
constexpr size_t largePageSize = size_t(2) << 20;

/** The part of a block a hint names: whole large pages, null and 0 when none. */
struct LargePages {
    void* first = nullptr;
    size_t bytes = 0;
};

/**
 Tells the system that the block of bytes at first is about to be written from end to end, so
 that it may back the block with large pages: filling a fresh block then takes one page fault per
 large page instead of one per 4 KB page. Only whole large pages inside the block are named, so
 nothing outside it changes; a block of fewer than four large pages is left alone. A hint only,
 which systems without large pages ignore.
*/
LargePages adviseFilledSoon(void* first, size_t bytes);

} // namespace Tarrow::platform
