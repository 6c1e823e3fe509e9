// NetAddress: resolving names and keeping the record in network byte order.
#include <Tarrow/core/NetAddress.h>

#include <Tarrow/core/endian.h>
#include <Tarrow/platform/hostNames.h>

namespace Tarrow {

namespace {

uint32_t swapToNetwork(uint32_t value) {
    return nativeEndian() == ENDIAN_BIG ? value : __builtin_bswap32(value);
}

uint16_t swapToNetwork(uint16_t value) {
    return nativeEndian() == ENDIAN_BIG ? value : __builtin_bswap16(value);
}

} // namespace

NetAddress::NetAddress(uint32_t hostOrderAddress, uint16_t port) {
    set(hostOrderAddress, port);
}

NetAddress::NetAddress(const String& hostname, uint16_t port) {
    uint32_t address = 0;
    // A dotted address is used as it is. Otherwise an empty name means this host, and "localhost"
    // stands in when this host's name cannot be found.
    if (!platform::parseDottedAddress(hostname, address)) {
        String name = hostname;
        if (name.empty() && !platform::localHostName(name)) {
            name = "localhost";
        }
        if (!platform::lookUpHostAddress(name, address)) {
            // Unresolvable: the whole record stays zero, port included.
            return;
        }
    }
    set(address, port);
}

void NetAddress::set(uint32_t hostOrderAddress, uint16_t port) {
    // An all-zero pair gives the default record with no family. A zero address with a nonzero port
    // is still marked IPv4.
    if (hostOrderAddress == 0 && port == 0) {
        *this = NetAddress();
        return;
    }
    m_family = FAMILY_IPV4;
    m_port = swapToNetwork(port);
    m_address = swapToNetwork(hostOrderAddress);
}

String NetAddress::toString() const {
    const uint32_t address = ip();
    return format("%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
}

uint32_t NetAddress::ip() const {
    return swapToNetwork(m_address);
}

uint16_t NetAddress::port() const {
    return swapToNetwork(m_port);
}

} // namespace Tarrow
