// NetworkDevice: finding the host name and address, and the "Network" block of the log.
#include <Tarrow/core/NetworkDevice.h>

#include <Tarrow/core/Log.h>
#include <Tarrow/core/NetAddress.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/platform/hostNames.h>

namespace Tarrow {

namespace {

NetworkDevice* s_instance = nullptr;

/** The official form of name, or name itself when the look-up has none. */
String officialOrGiven(const String& name) {
    String official;
    return platform::officialHostName(name, official) ? official : name;
}

// Writes key = "value"; and ends the line, for example ip = " 10.  0.  0.  1";.
void writeQuotedSymbol(TextOutput& output, const String& key, const String& value) {
    output.writeSymbols(key, "=");
    output.writeSymbol("\"" + value + "\";");
    output.writeNewline();
}

} // namespace

// Built on the first call. If init() reports failure, the object is deleted and null is returned,
// so a later call tries again.
NetworkDevice* NetworkDevice::instance() {
    if (s_instance == nullptr) {
        s_instance = new NetworkDevice();
        if (!s_instance->init()) {
            delete s_instance;
            s_instance = nullptr;
        }
    }
    return s_instance;
}

// Deleting and clearing the pointer lets the next instance() build and initialise a fresh device.
void NetworkDevice::cleanup() {
    delete s_instance;
    s_instance = nullptr;
}

// Falls back to "localhost" with a log line when the platform gives no name. Otherwise returns the
// official form of the name, or the name itself.
String NetworkDevice::localHostName() {
    String name;
    if (!platform::localHostName(name)) {
        logPrintf("Error while getting local host name\n");
        return "localhost";
    }
    return officialOrGiven(name);
}

// Records a single adapter for this host. Its address comes from resolving the host name and is 0
// when that name does not resolve, because an unresolved NetAddress stays all zero.
bool NetworkDevice::init() {
    logPrintf("Network Startup");
    logPrintf("Starting WinSock networking.\n");

    Adapter adapter;
    String name;
    if (platform::localHostName(name)) {
        adapter.hostname = officialOrGiven(name);
    } else {
        logPrintf("Warning: Error while getting local host name\n");
        adapter.hostname = "localhost";
    }
    adapter.ip = NetAddress(adapter.hostname, 0).ip();
    adapter.subnet = 0x0000FFFF;
    adapter.broadcast = 0xFFFFFFFF;
    m_adapters.append(adapter);

    // A zero broadcast address, or one already listed, is not added, so the list holds each
    // address once.
    if (adapter.broadcast != 0 && !m_broadcastAddresses.contains(adapter.broadcast)) {
        m_broadcastAddresses.append(adapter.broadcast);
    }
    m_initialized = true;
    return true;
}

String NetworkDevice::formatAddress(uint32_t address) {
    return format("%3d.%3d.%3d.%3d", int((address >> 24) & 0xFF), int((address >> 16) & 0xFF),
                  int((address >> 8) & 0xFF), int(address & 0xFF));
}

void NetworkDevice::describeSystem(TextOutput& output) const {
    describeAdapters(output, m_adapters);
}

// Writes one Network block holding an Adapter<i> block per entry, each with hostname, name, ip,
// subnet, broadcast and mac lines. It is static, so it can describe any list, not only this
// device's.
void NetworkDevice::describeAdapters(TextOutput& output, const Array<Adapter>& adapters) {
    output.writeSymbols("Network", "=", "{");
    output.writeNewline();
    output.pushIndent();

    for (int i = 0; i < adapters.size(); ++i) {
        const Adapter& adapter = adapters[i];
        output.printf("Adapter%d =", i);
        output.writeSymbol("{");
        output.pushIndent();
        output.writeNewline();

        output.writeSymbols("hostname", "=");
        output.writeString(adapter.hostname + ";");
        output.writeNewline();
        output.writeSymbols("name", "=");
        output.writeString(adapter.name + ";");
        output.writeNewline();
        writeQuotedSymbol(output, "ip", formatAddress(adapter.ip));
        writeQuotedSymbol(output, "subnet", formatAddress(adapter.subnet));
        writeQuotedSymbol(output, "broadcast", formatAddress(adapter.broadcast));
        writeQuotedSymbol(output, "mac",
                          format("%02x:%02x:%02x:%02x:%02x:%02x", adapter.mac[0], adapter.mac[1], adapter.mac[2],
                                 adapter.mac[3], adapter.mac[4], adapter.mac[5]));

        output.popIndent();
        output.writeSymbol("};");
        output.writeNewline();
    }

    output.popIndent();
    output.writeSymbols("};");
    output.writeNewline();
    output.writeNewline();
}

} // namespace Tarrow
