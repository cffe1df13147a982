// The virtual printer's network address family, fed as the tool sends.
#include <gtest/gtest.h>

#include "vprinter/netip.h"

namespace {

using namespace std::string_literals;

// The network address family is wired to `address`, whose twelve bytes are what "CheckIP?" sends
// back.
struct NetIpPrinter : ::testing::Test {
    vprinter::VirtualClock clock;
    vprinter::Printer printer{clock};
    vprinter::NetAddress address;

    NetIpPrinter() { vprinter::addNetIpFamily(printer, address); }

    std::string exchange(std::string_view command) {
        printer.receive(command);
        return printer.takeAnswers(clock.now());
    }
};

// The stored default is answered as twelve raw bytes, with no terminator.
TEST_F(NetIpPrinter, CheckIpAnswersTheTwelveRawAddressBytes) {
    EXPECT_EQ(exchange("CheckIP?"), "\xC0\xA8\x01\x64\xFF\xFF\xFF\x00\xC0\xA8\x01\x01"s);
}

TEST_F(NetIpPrinter, SetIpStoresRawBytesEvenWhenTheyHoldSemicolonsAndZeros) {
    // 59 is ";": the value is taken by its length, not up to the first ";".
    const std::string bytes = "\x0A\x00\x3B\x01\xFF\x00\x00\x00\x0A\x3B\x00\xFE"s;
    // "SetIP" queues no answer. The record below shows it was still parsed as one command, keyed
    // "SetIP".
    EXPECT_EQ(exchange("SetIP=" + bytes + ";"), "");
    EXPECT_EQ(std::string(address.bytes.begin(), address.bytes.end()), bytes);
    EXPECT_EQ(exchange("CheckIP?"), bytes);
    ASSERT_EQ(printer.record().size(), 2u);
    EXPECT_EQ(printer.record()[0].key, "SetIP");
}

// The first `receive` holds only 3 of the 12 value bytes, so the address must keep its default
// first byte. The second `receive` completes the value, and the "Status?" after its ";" is
// answered "0001".
TEST_F(NetIpPrinter, SetIpArrivingInPiecesIsStoredOnceComplete) {
    printer.receive("SetIP=\x01\x02\x03");
    EXPECT_EQ(address.bytes[0], 192);
    printer.receive("\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C;Status?");
    EXPECT_EQ(address.bytes[0], 1);
    EXPECT_EQ(address.bytes[11], 12);
    EXPECT_EQ(printer.takeAnswers(clock.now()), "0001");
}

}  // namespace
