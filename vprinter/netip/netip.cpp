/*
 * Registers two handlers that report and replace the twelve address bytes in the caller's
 * NetAddress, which both lambdas capture by reference.
 */
#include "vprinter/netip.h"

#include <algorithm>
#include <string>

namespace vprinter {

void addNetIpFamily(Printer& printer, NetAddress& address) {
    printer.setFixedLength("SetIP", kAddressBytes);
    printer.on("CheckIP", [&address](Printer&, const Command&) {
        return Reply::answer(std::string(address.bytes.begin(), address.bytes.end()));
    });
    printer.on("SetIP", [&address](Printer&, const Command& cmd) {
        // A query form or a value of any other length leaves the address unchanged, and the reply
        // stays silent either way.
        if (cmd.kind == Kind::Setting && cmd.value.size() == kAddressBytes)
            std::copy(cmd.value.begin(), cmd.value.end(), address.bytes.begin());
        return Reply::silence();
    });
}

}  // namespace vprinter
