// The arena allocator: bump allocation through C-heap buffers, released only with the arena.
#include <Tarrow/core/AreaMemoryManager.h>

#include <algorithm>
#include <cstdlib>

namespace Tarrow {

AreaMemoryManager::AreaMemoryManager(size_t sizeHint) : m_sizeHint(sizeHint) {}

AreaMemoryManager::~AreaMemoryManager() {
    for (const Buffer& buffer : m_buffers) {
        std::free(buffer.first);
    }
    m_buffers.clear();
}

std::shared_ptr<AreaMemoryManager> AreaMemoryManager::create(size_t sizeHint) {
    return std::shared_ptr<AreaMemoryManager>(new AreaMemoryManager(sizeHint));
}

void* AreaMemoryManager::alloc(size_t bytes) {
    // Unrounded, a 3-byte request would leave the next node of a table misaligned.
    constexpr size_t alignment = sizeof(void*);
    if (bytes > size_t(-1) - alignment) {
        return nullptr;
    }
    bytes = (bytes + alignment - 1) & ~(alignment - 1);

    if (m_buffers.empty() || m_buffers.last().size - m_buffers.last().used < bytes) {
        const size_t size = std::max(m_sizeHint, bytes);
        auto* memory = static_cast<unsigned char*>(std::malloc(size));
        if (memory == nullptr) {
            return nullptr;
        }
        m_buffers.append(Buffer{memory, size, 0});
    }
    Buffer& buffer = m_buffers.last();
    void* result = buffer.first + buffer.used;
    buffer.used += bytes;
    return result;
}

void AreaMemoryManager::free(void* /*ptr*/) {}

bool AreaMemoryManager::isThreadsafe() const {
    return false;
}

int AreaMemoryManager::bufferCount() const {
    return m_buffers.size();
}

size_t AreaMemoryManager::bufferSize(int index) const {
    return m_buffers[index].size;
}

size_t AreaMemoryManager::bufferUsed(int index) const {
    return m_buffers[index].used;
}

} // namespace Tarrow
