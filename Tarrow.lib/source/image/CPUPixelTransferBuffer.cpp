// The pixel-transfer buffer in main memory.
#include <Tarrow/image/CPUPixelTransferBuffer.h>

#include <Tarrow/core/debugAssert.h>

#include <cstring>

namespace Tarrow {

std::shared_ptr<CPUPixelTransferBuffer> CPUPixelTransferBuffer::create(
    int width, int height, const ImageFormat* format, const std::shared_ptr<MemoryManager>& memoryManager, int depth,
    int rowAlignment) {
    return std::shared_ptr<CPUPixelTransferBuffer>(
        new CPUPixelTransferBuffer(width, height, format, memoryManager, depth, rowAlignment));
}

CPUPixelTransferBuffer::CPUPixelTransferBuffer(int width, int height, const ImageFormat* format,
                                               const std::shared_ptr<MemoryManager>& memoryManager, int depth,
                                               int rowAlignment)
    : PixelTransferBuffer(format, width, height, depth, rowAlignment), m_memoryManager(memoryManager) {
    alwaysAssert(m_memoryManager != nullptr, "CPUPixelTransferBuffer::create(): a memory manager is required");
    // The base class is initialised before this body runs, so size() can be used here; the block
    // stays held until the destructor returns it to the same manager.
    m_buffer = m_memoryManager->alloc(size());
    alwaysAssert(m_buffer != nullptr, "CPUPixelTransferBuffer::create(): out of memory");
}

CPUPixelTransferBuffer::~CPUPixelTransferBuffer() {
    if (m_buffer != nullptr && m_memoryManager != nullptr) {
        m_memoryManager->free(m_buffer);
    }
    m_buffer = nullptr;
}

void* CPUPixelTransferBuffer::mapReadWrite() {
    // Mapping copies nothing: all three map calls hand out the block itself and only record it in
    // m_mappedPointer, so writes through the pointer change the buffer directly.
    m_mappedPointer = m_buffer;
    return m_buffer;
}

void* CPUPixelTransferBuffer::mapWrite() {
    return mapReadWrite();
}

const void* CPUPixelTransferBuffer::mapRead() {
    return mapReadWrite();
}

void CPUPixelTransferBuffer::unmap() {
    // Only the recorded pointer is cleared; the data stays in the block.
    m_mappedPointer = nullptr;
}

void CPUPixelTransferBuffer::setData(const void* data) {
    // Exactly size() bytes are copied, so data must point to at least that many; getData has the
    // same requirement.
    std::memcpy(m_buffer, data, size());
}

void CPUPixelTransferBuffer::getData(void* data) const {
    std::memcpy(data, m_buffer, size());
}

} // namespace Tarrow
