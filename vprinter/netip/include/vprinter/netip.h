// The printer's network address: "CheckIP?" answers its twelve raw bytes (address,
// mask, gateway, four octets each, first number first); "SetIP=" followed by twelve raw
// bytes and ";" replaces them and is not answered.
#pragma once

#include <array>
#include <cstddef>

#include "vprinter/printer.h"

namespace vprinter {

inline constexpr std::size_t kAddressBytes = 12;

struct NetAddress {
    std::array<unsigned char, kAddressBytes> bytes{192, 168, 1, 100, 255, 255, 255, 0, 192, 168, 1, 1};
};

// Teaches `printer` the family; the handlers read and write `address`, which must
// outlive the printer.
void addNetIpFamily(Printer& printer, NetAddress& address);

}  // namespace vprinter
