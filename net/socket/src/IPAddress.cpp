/*
 * Converts IP addresses between text, the system's socket structures and one value type that holds
 * either IPv4 or IPv6. The family decides which of mV4 and mV6 counts, so it is set only once that
 * field has been filled, and the other methods branch on it.
 */
#include <cstring>

#include <corvantis/net/IPAddress.h>

#include <arpa/inet.h>

namespace Corvantis::NetTool {

// Text in neither notation, a host name for example, returns an address whose family was never
// set.
IPAddress IPAddress::Parse(const std::string& text) {
    IPAddress address;
    if (inet_pton(AF_INET, text.c_str(), &address.mV4) == 1) {
        address.mFamily = AF_INET;
    } else if (inet_pton(AF_INET6, text.c_str(), &address.mV6) == 1) {
        address.mFamily = AF_INET6;
    }
    return address;
}

IPAddress IPAddress::FromSockAddr(const sockaddr* address) {
    IPAddress result;
    if (address == nullptr) {
        return result;
    }
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        // Copied instead of cast, which avoids the alignment and aliasing trouble of reading one
        // structure through a pointer to another. The caller's storage must hold the full
        // structure of its family.
        std::memcpy(&v4, address, sizeof v4);
        result.mFamily = AF_INET;
        result.mV4 = v4.sin_addr;
    } else if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        result.mFamily = AF_INET6;
        result.mV6 = v6.sin6_addr;
        result.mScope = v6.sin6_scope_id;
    }
    return result;
}

const char* IPAddress::FamilyName() const {
    switch (mFamily) {
        case AF_INET: return "InterNetwork";
        case AF_INET6: return "InterNetworkV6";
        default: return "Unspecified";
    }
}

// The scope is left out, so two addresses that compare unequal can give the same text.
std::string IPAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (mFamily == AF_INET) {
        inet_ntop(AF_INET, &mV4, text, sizeof text);
    } else if (mFamily == AF_INET6) {
        inet_ntop(AF_INET6, &mV6, text, sizeof text);
    }
    return text;
}

bool IPAddress::operator==(const IPAddress& other) const {
    if (mFamily != other.mFamily) {
        return false;
    }
    if (mFamily == AF_INET) {
        return std::memcmp(&mV4, &other.mV4, sizeof mV4) == 0;
    }
    if (mFamily == AF_INET6) {
        // A link-local address such as fe80::1 can exist on several interfaces, and only the scope
        // tells them apart.
        return std::memcmp(&mV6, &other.mV6, sizeof mV6) == 0 && mScope == other.mScope;
    }
    return true;
}

// Returns the length to pass to the socket call along with `out`, or 0 when the address has
// neither family; `out` is cleared in that case too.
socklen_t IPAddress::ToSockAddr(std::uint16_t port, sockaddr_storage& out) const {
    std::memset(&out, 0, sizeof out);
    if (mFamily == AF_INET) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr = mV4;
        std::memcpy(&out, &v4, sizeof v4);
        return sizeof v4;
    }
    if (mFamily == AF_INET6) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_addr = mV6;
        v6.sin6_scope_id = mScope;
        std::memcpy(&out, &v6, sizeof v6);
        return sizeof v6;
    }
    return 0;
}

std::string IPEndPoint::ToString() const {
    const std::string text = Address.ToString();
    // The brackets keep the port apart from the colons of the address: ::1 with port 80 gives
    // [::1]:80.
    return (Address.Family() == AF_INET6 ? "[" + text + "]" : text) + ":" + std::to_string(Port);
}

}  // namespace Corvantis::NetTool
