// A memory manager whose blocks start on 16-byte boundaries, for data read with vector loads.
#pragma once

#include <Tarrow/core/MemoryManager.h>

#include <memory>

namespace Tarrow {

class AlignedMemoryManager : public MemoryManager {
public:
    void* alloc(size_t bytes) override;
    void free(void* ptr) override;
    bool isThreadsafe() const override;

    /** The one process-wide instance, made on first request and released at exit. */
    static std::shared_ptr<AlignedMemoryManager> create();

protected:
    AlignedMemoryManager() = default;
};

} // namespace Tarrow
