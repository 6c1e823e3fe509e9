// A pixel-transfer buffer kept in one block of main memory; mapping costs nothing.
#pragma once

#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/image/PixelTransferBuffer.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class CPUPixelTransferBuffer : public PixelTransferBuffer {
public:
    /** The block is allocated at once from the memory manager; its contents are undefined. */
    static std::shared_ptr<CPUPixelTransferBuffer> create(int width, int height, const ImageFormat* format,
                                                          const std::shared_ptr<MemoryManager>& memoryManager =
                                                              MemoryManager::create(),
                                                          int depth = 1, int rowAlignment = 1);

    ~CPUPixelTransferBuffer() override;

    // Mapping neither copies nor locks and may be repeated; every form returns the block.
    void* mapReadWrite() override;
    void* mapWrite() override;
    const void* mapRead() override;
    void unmap() override;
    bool readyToMap() const override { return true; }
    bool requiresGPUContext() const override { return false; }
    void setData(const void* data) override;
    void getData(void* data) const override;

    /** The block itself, for code that knows it holds a CPU buffer. */
    void* buffer() { return m_buffer; }
    const void* buffer() const { return m_buffer; }

    /** Start of row y of slice z. */
    void* row(int y, int z = 0) { return static_cast<uint8_t*>(m_buffer) + rowOffset(y, z); }
    const void* row(int y, int z = 0) const { return static_cast<const uint8_t*>(m_buffer) + rowOffset(y, z); }

protected:
    CPUPixelTransferBuffer(int width, int height, const ImageFormat* format,
                           const std::shared_ptr<MemoryManager>& memoryManager, int depth, int rowAlignment);

private:
    size_t rowOffset(int y, int z) const { return (size_t(z) * size_t(m_height) + size_t(y)) * m_rowStride; }

    std::shared_ptr<MemoryManager> m_memoryManager;
    void* m_buffer = nullptr;
};

} // namespace Tarrow
