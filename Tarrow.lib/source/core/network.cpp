// Network start-up and shut-down through ENet, whose memory comes from the engine's pool.
#include <Tarrow/core/network.h>

#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>

#include <enet/enet.h>

namespace Tarrow {

namespace {

bool s_networkStarted = false;

void* allocate(size_t bytes) {
    return System::malloc(bytes);
}

void release(void* block) {
    System::free(block);
}

} // namespace

void initNetwork() {
    if (s_networkStarted) {
        return;
    }
    // The system's timer already runs at a fine resolution here, so there is no period to raise.
    ENetCallbacks callbacks{};
    callbacks.malloc = &allocate;
    callbacks.free = &release;
    callbacks.no_memory = nullptr;
    const int result = enet_initialize_with_callbacks(ENET_VERSION_CREATE(1, 3, 6), &callbacks);
    alwaysAssert(result == 0, format("enet initialization failed with code %d", result));
    s_networkStarted = true;
}

void cleanupNetwork() {
    if (!s_networkStarted) {
        return;
    }
    enet_deinitialize();
    s_networkStarted = false;
}

bool networkStarted() {
    return s_networkStarted;
}

} // namespace Tarrow
