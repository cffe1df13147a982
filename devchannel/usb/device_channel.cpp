/*
 * Builds the bulk-capable channel. BulkPort wraps a UsbPort for write-then-read exchanges, and a
 * DeviceFilePort points at lpPaths[lpIndex]. port() picks between them on every call from
 * useLpFile, so changing that flag or lpIndex affects the next exchange. BulkPort holds references
 * to the channel's UsbPort, profile and bytes_read, so it lives no longer than the channel that
 * owns it. The hex helpers convert between spaced hex text and bytes.
 */
#include "device_channel.h"

#include <QDebug>

#include "usb_communicate.h"

namespace devchannel {

namespace {

const QByteArray kSendError = "send error";
const QByteArray kReadError = "read error";
constexpr unsigned char kNotHex = 255;
constexpr int kLongestHexText = 23;  // last position a hex pair may start at

unsigned char hexDigitValue(QChar c)
{
    // Characters outside Latin-1 become '\0' through toLatin1 and so give kNotHex.
    const char latin = c.toLatin1();
    if (latin >= '0' && latin <= '9')
        return static_cast<unsigned char>(latin - '0');
    if (latin >= 'A' && latin <= 'F')
        return static_cast<unsigned char>(latin - 'A' + 10);
    if (latin >= 'a' && latin <= 'f')
        return static_cast<unsigned char>(latin - 'a' + 10);
    return kNotHex;
}

void logLine(const QString& text)
{
    if (!text.isEmpty())
        qDebug().noquote() << text;
}

// Forwards each UsbPort call unchanged to a usb_communicate built with the logging flag.
class UsbCommunicatePort final : public UsbPort {
public:
    explicit UsbCommunicatePort(bool logging) : usb_(logging) {}
    int initDevice() override { return usb_.initDevice(); }
    int SendCmd(unsigned char* data, unsigned int length) override { return usb_.SendCmd(data, length); }
    int ReadCmd(unsigned char* buffer, unsigned int size) override { return usb_.ReadCmd(buffer, size); }
    int releaseDevice() override { return usb_.releaseDevice(); }

private:
    usb_communicate usb_;
};

// The bulk transport: one bulk write of the command, one bulk read of the answer.
class BulkPort final : public PrinterPort {
public:
    // Stores references only. The channel must own and outlive the UsbPort, the profile and the
    // counter.
    BulkPort(UsbPort& usb, const ChannelProfile& profile, int& bytesRead)
        : usb_(usb), profile_(profile), bytesRead_(bytesRead)
    {
    }

    QByteArray exchange(const QByteArray& command) override
    {
        // Zero-filled, so in text mode the first '\0' marks where the answer ends.
        QByteArray answerBuffer(static_cast<qsizetype>(profile_.answerBufferSize), '\0');
        QByteArray sendBuffer = command;
        if (usb_.SendCmd(reinterpret_cast<unsigned char*>(sendBuffer.data()),
                         static_cast<unsigned int>(sendBuffer.size())) != 0) {
            logLine(profile_.sendErrorLog);
            return kSendError;
        }
        // Reset before reading, so a failed read or a kReadFailed result leaves the counter at 0.
        bytesRead_ = 0;
        const int received =
            usb_.ReadCmd(reinterpret_cast<unsigned char*>(answerBuffer.data()), profile_.answerBufferSize);
        if (received == 0) {
            logLine(profile_.readErrorLog);
            return kReadError;
        }
        // In this mode, ReadCmd's result is the answer length, e.g. 5 gives the first 5 bytes and
        // sets bytesRead_ to 5.
        if (profile_.answerIsReceivedBytes) {
            if (received == usb_communicate::kReadFailed)
                return {};
            bytesRead_ = received;
            return answerBuffer.left(received);
        }
        // A failed read still shows whatever part of an answer reached the buffer.
        const qsizetype end = answerBuffer.indexOf('\0');
        // For example, "0001;" followed by zeros gives "0001;", and a buffer with no zero byte is
        // returned whole.
        return end < 0 ? answerBuffer : answerBuffer.left(end);
    }

    bool send(const QByteArray& command) override
    {
        QByteArray sendBuffer = command;
        // A limit of 0 or less sends the whole command.
        if (profile_.onlyWriteLimit > 0 && sendBuffer.size() > profile_.onlyWriteLimit)
            sendBuffer.truncate(profile_.onlyWriteLimit);
        return usb_.SendCmd(reinterpret_cast<unsigned char*>(sendBuffer.data()),
                            static_cast<unsigned int>(sendBuffer.size())) == 0;
    }

private:
    UsbPort& usb_;
    const ChannelProfile& profile_;
    int& bytesRead_;
};

}  // namespace

// Factory for Seams::makeUsbPort, creating a usb_communicate-backed port with the given logging
// flag.
std::function<std::unique_ptr<UsbPort>(bool logging)> realUsbPorts()
{
    return [](bool logging) { return std::make_unique<UsbCommunicatePort>(logging); };
}

// Members start in declaration order: lpPaths and lpIndex before deviceFile_ reads
// lpPaths.value(lpIndex), and usb_ before bulk_ dereferences it. The base PrinterChannel is built
// first, so profile() is ready for both.
DeviceChannel::DeviceChannel(ChannelProfile profile)
    : PrinterChannel(std::move(profile)),
      lpPaths{QStringLiteral("/dev/usb/lp0"), QStringLiteral("/dev/usb/lp1"), QStringLiteral("/dev/usb/lp2"),
              QStringLiteral("/dev/usb/lp3")},
      usb_(seams().makeUsbPort(this->profile().logTransport)),
      bulk_(std::make_unique<BulkPort>(*usb_, this->profile(), bytes_read)),
      deviceFile_(lpPaths.value(lpIndex), this->profile().deviceFileFailure)
{
}

DeviceChannel::~DeviceChannel() = default;

PrinterPort& DeviceChannel::port()
{
    if (useLpFile)
        return deviceFile();
    return *bulk_;
}

// Copies lpIndex into the port's path on every use, so checkLpPth's loop probes each path in turn.
DeviceFilePort& DeviceChannel::deviceFile()
{
    deviceFile_.usePath(lpPaths.value(lpIndex));
    return deviceFile_;
}

QByteArray DeviceChannel::writeAndReadPrinterFile(const QByteArray& command)
{
    return deviceFile().exchange(command);
}

bool DeviceChannel::onlyWriteToPrinterFile(const QByteArray& command)
{
    return deviceFile().send(command);
}

bool DeviceChannel::checkLpPth()
{
    // Stops on the first path whose answer starts with a known code, offline included. If none
    // matches, lpIndex is left on the last path, 3 with the default four.
    for (lpIndex = 0; lpIndex < lpPaths.size(); ++lpIndex) {
        const QByteArray answer = writeAndReadPrinterFile(kStatusQuery);
        if (answer.startsWith(kReady) || answer.startsWith(kBusy) || answer.startsWith(kWarmingUp) ||
            answer.startsWith(kOffline))
            return true;
    }
    lpIndex = static_cast<int>(lpPaths.size()) - 1;
    return false;
}

char DeviceChannel::ConvertHexChar(char c)
{
    return static_cast<char>(hexDigitValue(QChar::fromLatin1(c)));
}

QByteArray DeviceChannel::HexStrToByteArray(const QString& text)
{
    QByteArray bytes;
    qsizetype position = 0;
    // Example: "0a 1B" gives 0x0A, 0x1B. Pairs may start only at positions 0 to 23, so "AA BB …"
    // text yields at most 8 bytes. The loop also stops at a lone trailing digit or a non-hex pair.
    while (position < text.size() && position <= kLongestHexText) {
        if (text.at(position) == QLatin1Char(' ')) {
            ++position;
            continue;
        }
        if (position + 1 >= text.size())
            break;
        const unsigned char high = hexDigitValue(text.at(position));
        const unsigned char low = hexDigitValue(text.at(position + 1));
        if (high == kNotHex || low == kNotHex)
            break;
        bytes.append(static_cast<char>(high * 16 + low));
        position += 2;
    }
    return bytes;
}

QString DeviceChannel::ByteArrayToHexStr(const QByteArray& bytes)
{
    // Example: bytes 0x0a, 0x1b give "0A 1B".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString DeviceChannel::CharToHexStr(unsigned char* buffer, int count)
{
    // A null buffer or a count of 0 or less gives an empty string.
    if (buffer == nullptr || count <= 0)
        return {};
    return ByteArrayToHexStr(QByteArray(reinterpret_cast<const char*>(buffer), count));
}

}  // namespace devchannel
