#pragma once
// Socket addresses as the clients hand them around: an IP address (IPv4 or IPv6) and an
// end point (address and port).

#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

namespace Corvantis::NetTool {

class IPAddress {
public:
    IPAddress() = default;
    // A numeric IPv4 or IPv6 text; an empty address (Valid() false) otherwise.
    static IPAddress Parse(const std::string& text);
    // The address part of a socket address.
    static IPAddress FromSockAddr(const sockaddr* address);

    bool Valid() const { return mFamily == AF_INET || mFamily == AF_INET6; }
    int Family() const { return mFamily; }
    // "InterNetwork" or "InterNetworkV6".
    const char* FamilyName() const;
    std::string ToString() const;
    bool operator==(const IPAddress& other) const;

    // The socket address of this address and `port`; returns its length.
    socklen_t ToSockAddr(std::uint16_t port, sockaddr_storage& out) const;

private:
    int mFamily = AF_UNSPEC;
    in_addr mV4{};
    in6_addr mV6{};
    std::uint32_t mScope = 0;
};

struct IPEndPoint {
    IPAddress Address;
    int Port = 0;
    std::string ToString() const;
};

}  // namespace Corvantis::NetTool
