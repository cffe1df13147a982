// Printer answers as the USB tools read them, and the tools' hex helpers. The input's first
// byte picks what the rest is:
//   0  answers to a fingerprint operation (releaseadmin), one piece per exchange, the
//      operation and its name chosen by the next bytes; the name list of "FingerName?" and
//      the identification status go through the parsing the window shows them with;
//   1  a "monitor?" answer (marginadjust's clip fields);
//   2  a "CheckIP?" answer (netipset's twelve address bytes);
//   3  text for the hex helpers and the address checks (typed addresses, hex texts).
#include <QByteArray>
#include <QString>

#include "device_channel.h"
#include "fingerprints.h"
#include "fuzz_input.h"
#include "netipset.h"
#include "networkqueue.h"
#include "printeraddress.h"
#include "redoffsets.h"

namespace {

QByteArray bytesOf(std::string_view view)
{
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

// The printer as the input plays it: each exchange answers the next piece.
class FuzzPort : public devchannel::PrinterPort {
public:
    explicit FuzzPort(FuzzInput& input) : input_(input) {}
    QByteArray exchange(const QByteArray&) override { return bytesOf(input_.piece()); }
    bool send(const QByteArray&) override { return (input_.byte() & 1) == 0; }

private:
    FuzzInput& input_;
};

class FuzzChannel : public devchannel::PrinterChannel {
public:
    explicit FuzzChannel(FuzzInput& input) : PrinterChannel(devchannel::releaseadminProfile()), port_(input) {}

protected:
    devchannel::PrinterPort& port() override { return port_; }

private:
    FuzzPort port_;
};

// What the window does with the answers a step carries.
class ParsingView : public releaseadmin::FingerprintView {
public:
    void showStep(const releaseadmin::Step& step) override
    {
        releaseadmin::nameEntries(step.answer);
        releaseadmin::isEmptyNameList(step.answer);
        releaseadmin::identifiedName(step.answer);
    }
    void repaintNow() override {}
};

void fingerprintOperation(FuzzInput& input)
{
    const unsigned which = input.byte();
    const QString name = QString::fromUtf8(bytesOf(input.piece()));
    FuzzChannel channel(input);
    ParsingView view;
    releaseadmin::Fingerprints fingerprints(channel, view);
    releaseadmin::Outcome outcome;
    switch (which % 7) {
    case 0: outcome = fingerprints.refresh(); break;
    case 1: outcome = fingerprints.registerFinger(name); break;
    case 2: outcome = fingerprints.identifyFinger(); break;
    case 3: outcome = fingerprints.deleteOneFinger(name); break;
    case 4: outcome = fingerprints.deleteAllFingers(); break;
    case 5: outcome = fingerprints.switchRelease(std::nullopt); break;
    default: outcome = fingerprints.switchRelease((which & 8) != 0); break;
    }
    view.showStep({releaseadmin::Operation::Refresh, releaseadmin::Moment::ListCame, outcome.answer});
}

void hexHelpers(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    devchannel::DeviceChannel::HexStrToByteArray(text);
    devchannel::DeviceChannel::ByteArrayToHexStr(bytes);
    QByteArray buffer = bytes;
    devchannel::DeviceChannel::CharToHexStr(reinterpret_cast<unsigned char*>(buffer.data()),
                                            static_cast<int>(buffer.size()));
    for (char c : bytes)
        devchannel::DeviceChannel::ConvertHexChar(c);
    if (netIpSet::checkIp(text) && !text.contains(u'-'))
        devchannel::DeviceChannel::HexStrToByteArray(addressToHex(text));
    isDottedDecimal(text);
    addressFromHexPairs(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    devchannel::seams().sleep = [](std::chrono::milliseconds) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    switch (input.byte() % 4) {
    case 0:
        fingerprintOperation(input);
        break;
    case 1: {
        RedOffsets offsets;
        readMonitorAnswer(bytesOf(input.rest()), offsets);
        break;
    }
    case 2: {
        const QByteArray answer = bytesOf(input.rest());
        if (answer.size() >= kAddressBytes)
            addressFromHexPairs(addressHexPairs(answer));
        break;
    }
    default:
        hexHelpers(bytesOf(input.rest()));
        break;
    }
    return 0;
}
