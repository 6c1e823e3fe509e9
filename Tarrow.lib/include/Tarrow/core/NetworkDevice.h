// The machine's network identity for the start-up log: host name, its IPv4 address and the
// broadcast address. The engine opens no connection.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>

#include <cstdint>

namespace Tarrow {

class TextOutput;

/** A process-wide instance, made on the first request and deleted by cleanup(). Main thread only. */
class NetworkDevice {
public:
    struct Adapter {
        String hostname;
        String name;
        /** Host byte order, as are the mask and the broadcast address. */
        uint32_t ip = 0;
        uint32_t subnet = 0;
        uint32_t broadcast = 0;
        uint8_t mac[6] = {};
    };

    /** The instance, made and described to the log on first call; null when that fails. */
    static NetworkDevice* instance();

    /** Deletes the instance; the next request makes a new one. */
    static void cleanup();

    /**
     This machine's name in its official form. When the system cannot say, the log notes it and
     the name is "localhost"; when the name has no official form, the name itself is kept.
    */
    static String localHostName();

    const Array<Adapter>& adapters() const { return m_adapters; }

    /** The distinct non-zero broadcast addresses of the adapters. */
    const Array<uint32_t>& broadcastAddresses() const { return m_broadcastAddresses; }

    /** Writes the "Network" block. */
    void describeSystem(TextOutput& output) const;

    /** The "Network" block for these adapters, numbered from 0. */
    static void describeAdapters(TextOutput& output, const Array<Adapter>& adapters);

    /** Each byte of the host-order address from the most significant one, padded to 3 characters. */
    static String formatAddress(uint32_t address);

private:
    NetworkDevice() = default;
    bool init();

    bool m_initialized = false;
    Array<Adapter> m_adapters;
    Array<uint32_t> m_broadcastAddresses;
};

} // namespace Tarrow
