// Host names through gethostname and getaddrinfo (IPv4 only); nothing here opens a connection.
// getaddrinfo replaces the old non-reentrant host-entry look-ups and never leaves a dangling result.
#include <Tarrow/platform/hostNames.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace Tarrow::platform {

namespace {

/** Runs an IPv4 look-up and hands the first result to use; false when there is none. */
template <typename Use>
bool withFirstAddress(const std::string& name, int flags, Use use) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    const bool used = use(*result);
    freeaddrinfo(result);
    return used;
}

} // namespace

bool localHostName(std::string& name) {
    char buffer[256];
    if (gethostname(buffer, sizeof(buffer)) != 0) {
        return false;
    }
    buffer[sizeof(buffer) - 1] = '\0';
    name = buffer;
    return true;
}

bool officialHostName(const std::string& name, std::string& official) {
    return withFirstAddress(name, AI_CANONNAME, [&](const addrinfo& info) {
        if (info.ai_canonname == nullptr) {
            return false;
        }
        official = info.ai_canonname;
        return true;
    });
}

bool parseDottedAddress(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (text.empty() || inet_aton(text.c_str(), &parsed) == 0) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

bool lookUpHostAddress(const std::string& name, uint32_t& address) {
    return withFirstAddress(name, 0, [&](const addrinfo& info) {
        if (info.ai_addr == nullptr || info.ai_family != AF_INET) {
            return false;
        }
        sockaddr_in socketAddress{};
        std::memcpy(&socketAddress, info.ai_addr, sizeof(socketAddress));
        address = ntohl(socketAddress.sin_addr.s_addr);
        return true;
    });
}

} // namespace Tarrow::platform
