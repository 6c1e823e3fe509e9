// Host names and IPv4 addresses: the machine's own name and name look-ups. Addresses cross this
// interface in host byte order.
#pragma once

#include <cstdint>
#include <string>

namespace Tarrow::platform {

/** The machine's host name as the system holds it; false when it cannot be read. */
bool localHostName(std::string& name);

/** The canonical (official) form of a host name; false when the look-up finds no entry. */
bool officialHostName(const std::string& name, std::string& official);

/** Reads dotted IPv4 text ("127.0.0.1"); false for anything else, names included. */
bool parseDottedAddress(const std::string& text, uint32_t& address);

/** The first IPv4 address of the host; false when the look-up finds none. */
bool lookUpHostAddress(const std::string& name, uint32_t& address);

} // namespace Tarrow::platform
