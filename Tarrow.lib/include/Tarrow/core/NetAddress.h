// An IPv4 socket address, resolved from a host name or dotted text.
#pragma once

#include <Tarrow/core/stringUtils.h>

#include <cstdint>

namespace Tarrow {

/**
 The 16-byte IPv4 socket address layout: family (2 when set), port and address in network byte
 order, then 8 zero bytes. An address and port that are both zero leave the whole record zero.
*/
class NetAddress {
public:
    static constexpr int16_t FAMILY_IPV4 = 2;

    /** All zeros. */
    NetAddress() = default;

    /** From an address and a port in host byte order. */
    NetAddress(uint32_t hostOrderAddress, uint16_t port);

    /**
     Dotted text is taken as it is; any other name (an empty one means this machine) is looked up.
     A name that cannot be resolved gives address 0.
    */
    NetAddress(const String& hostname, uint16_t port);

    /** The address as dotted text, without the port. */
    String toString() const;

    /** The address in host byte order. */
    uint32_t ip() const;

    /** The port in host byte order. */
    uint16_t port() const;

    int16_t family() const { return m_family; }

    bool operator==(const NetAddress& other) const = default;

private:
    void set(uint32_t hostOrderAddress, uint16_t port);

    int16_t m_family = 0;
    /** Network byte order. */
    uint16_t m_port = 0;
    /** Network byte order. */
    uint32_t m_address = 0;
    uint8_t m_zero[8] = {};
};

static_assert(sizeof(NetAddress) == 16, "the record has the socket address layout");

} // namespace Tarrow
