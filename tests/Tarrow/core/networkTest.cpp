// Addresses from dotted text, the "Network" block of the log, and starting and stopping ENet.
#include <Tarrow/core/NetAddress.h>
#include <Tarrow/core/NetworkDevice.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/core/network.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Tarrow;

// Each case gives dotted text and a port, and expects the text back, the address as one host-order
// number, the family and the port. Dotted text is parsed without any name lookup.
TEST(NetAddress, dottedTextNeedsNoLookUp) {
    struct Case {
        const char* text;
        uint16_t port;
        const char* back;
        uint32_t ip;
        int16_t family;
    };
    const Case cases[] = {
        {"127.0.0.1", 80, "127.0.0.1", 0x7F000001u, NetAddress::FAMILY_IPV4},
        {"0.0.0.0", 80, "0.0.0.0", 0, NetAddress::FAMILY_IPV4},
        {"0.0.0.0", 0, "0.0.0.0", 0, 0},
        {"255.255.255.255", 9, "255.255.255.255", 0xFFFFFFFFu, NetAddress::FAMILY_IPV4},
        {"10.1.200.3", 65535, "10.1.200.3", 0x0A01C803u, NetAddress::FAMILY_IPV4},
    };
    for (const Case& c : cases) {
        const NetAddress address(c.text, c.port);
        EXPECT_EQ(address.toString(), c.back) << c.text;
        EXPECT_EQ(address.ip(), c.ip) << c.text;
        EXPECT_EQ(address.family(), c.family) << c.text;
        EXPECT_EQ(address.port(), c.family == 0 ? 0 : c.port) << c.text;
    }

    // The record has the socket layout: family, then port and address in network byte order.
    const NetAddress loopback("127.0.0.1", 0x1234);
    // The first 16 bytes are compared with a fixed layout: family 2 for IPv4, then port 0x1234
    // with its high byte first, then 127, 0, 0, 1, then eight zero bytes.
    unsigned char bytes[16];
    std::memcpy(bytes, &loopback, sizeof(bytes));
    const unsigned char expected[16] = {2, 0, 0x12, 0x34, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);

    const NetAddress zero("0.0.0.0", 0);
    // An all-zero address with port 0 compares equal to a default-constructed NetAddress.
    EXPECT_EQ(zero, NetAddress());
}

TEST(NetworkDevice, describesEachAdapterWithPaddedAddresses) {
    // One adapter built by hand. Each part of an address is padded to three characters, so ip
    // 0xC0A80102 prints as "192.168.  1.  2". Each MAC byte prints as two lowercase hex digits.
    NetworkDevice::Adapter adapter;
    adapter.hostname = "box";
    adapter.ip = 0xC0A80102u;
    adapter.subnet = 0x0000FFFF;
    adapter.broadcast = 0xFFFFFFFF;
    adapter.mac[0] = 0x0A;
    adapter.mac[5] = 0xFF;
    Array<NetworkDevice::Adapter> adapters;
    adapters.append(adapter);

    TextOutput output;
    NetworkDevice::describeAdapters(output, adapters);
    const String text = output.commitString();
    EXPECT_NE(text.find("Network = { "), String::npos) << text;
    // Adapters are numbered from 0 in the order they appear in the array.
    EXPECT_NE(text.find("Adapter0 ={ "), String::npos) << text;
    EXPECT_NE(text.find("hostname = \"box;\""), String::npos) << text;
    EXPECT_NE(text.find("name = \";\""), String::npos) << text;
    EXPECT_NE(text.find("ip = \"192.168.  1.  2\";"), String::npos) << text;
    EXPECT_NE(text.find("subnet = \"  0.  0.255.255\";"), String::npos) << text;
    EXPECT_NE(text.find("broadcast = \"255.255.255.255\";"), String::npos) << text;
    EXPECT_NE(text.find("mac = \"0a:00:00:00:00:ff\";"), String::npos) << text;
    EXPECT_NE(text.find("};"), String::npos) << text;
}

// A second initNetwork or cleanupNetwork leaves the state as the first call left it. The state
// found at entry is restored at the end, so other tests see the network as it was before.
TEST(network, startsOnceAndStops) {
    const bool wasStarted = networkStarted();
    initNetwork();
    EXPECT_TRUE(networkStarted());
    initNetwork();
    EXPECT_TRUE(networkStarted());
    cleanupNetwork();
    EXPECT_FALSE(networkStarted());
    cleanupNetwork();
    EXPECT_FALSE(networkStarted());
    if (wasStarted) {
        initNetwork();
    }
}
