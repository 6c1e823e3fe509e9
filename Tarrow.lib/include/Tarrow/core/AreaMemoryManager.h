// An arena: hands out memory by bumping a pointer through large buffers and frees it all at once.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/MemoryManager.h>

#include <cstddef>
#include <memory>

namespace Tarrow {

/**
 For many short-lived records that die together (the edge table of a mesh computation): give
 the arena to their containers instead of the default manager. free does nothing; the buffers
 go back to the C heap when the last shared pointer to the arena goes. Not thread-safe.
*/
class AreaMemoryManager : public MemoryManager {
public:
    ~AreaMemoryManager() override;

    /**
     From the newest buffer when it has room, else from a new buffer of max(sizeHint, bytes).
     Requests are rounded up to a multiple of the pointer size, so every block stays aligned.
     Space left at the end of older buffers is never revisited.
    */
    void* alloc(size_t bytes) override;

    /** Does nothing: the memory comes back when the arena is destroyed. */
    void free(void* ptr) override;

    bool isThreadsafe() const override;

    static std::shared_ptr<AreaMemoryManager> create(size_t sizeHint = 10 * 1024);

    int bufferCount() const;
    size_t bufferSize(int index) const;
    size_t bufferUsed(int index) const;

protected:
    explicit AreaMemoryManager(size_t sizeHint);

private:
    struct Buffer {
        unsigned char* first = nullptr;
        size_t size = 0;
        size_t used = 0;
    };

    size_t m_sizeHint;
    Array<Buffer> m_buffers;
};

} // namespace Tarrow
