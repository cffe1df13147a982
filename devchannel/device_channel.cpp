/*
 * Gives a window class one channel to the printer, returning each answer as bytes and turning
 * transport failures into fixed answer texts. With VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY defined,
 * every command goes through the device file at kDeviceFilePath. Otherwise useLpFile picks between
 * the bulk port made by seams() and the device file lpPaths[lpIndex], which checkLpPth sets.
 * checkStatus polls through writeAndReadPrinter and reports into the label and window given to
 * attachStatusLine. Static helpers convert between hex text such as "0A 1B" and bytes.
 */
#include "device_channel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>
#include <QIODevice>
#include <QLabel>
#include <QWidget>

#include <utility>

namespace devchannel {

namespace {

const QByteArray kStatusQuery = "Status?";
const QByteArray kReady = "0001";
const QByteArray kWarmingUp = "1003";
const QByteArray kBusy = "0003";
const QByteArray kOffline = "3004";
// Waited between status attempts only when the profile's pauseBetweenStatusAttempts is set.
constexpr std::chrono::seconds kStatusRetryPause{1};
// Shared by exchange and write, so both open the device file the same way.
constexpr auto kDeviceFileMode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::ExistingOnly;

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
const QByteArray kSendError = "send error";
const QByteArray kReadError = "read error";
// Only in answerIsReceivedBytes mode: a ReadCmd result equal to this gives an empty answer instead
// of a byte count.
constexpr int kReadFailed = 254;
// Outside 0..15, so callers can tell any non-hex character from a digit value.
constexpr unsigned char kNotHex = 255;
constexpr int kLongestHexText = 23;  // last position a hex pair may start at

// Maps one character to its digit value, e.g. 'b' gives 11 and 'F' gives 15. Characters outside
// Latin-1 become '\0' through toLatin1, fail all three ranges and give kNotHex.
unsigned char hexDigitValue(QChar c)
{
    const char latin = c.toLatin1();
    if (latin >= '0' && latin <= '9')
        return static_cast<unsigned char>(latin - '0');
    if (latin >= 'A' && latin <= 'F')
        return static_cast<unsigned char>(latin - 'A' + 10);
    if (latin >= 'a' && latin <= 'f')
        return static_cast<unsigned char>(latin - 'a' + 10);
    return kNotHex;
}

// An empty log text in the profile turns that log line off.
void logLine(const QString& text)
{
    if (!text.isEmpty())
        qDebug().noquote() << text;
}
#endif

}  // namespace

// The order of lpPaths is the order in which checkLpPth probes them. The bulk port is built
// through seams(), with logging as the profile's logTransport asks.
DeviceChannel::DeviceChannel(ChannelProfile profile) : profile_(std::move(profile))
{
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    lpPaths = {QStringLiteral("/dev/usb/lp0"), QStringLiteral("/dev/usb/lp1"), QStringLiteral("/dev/usb/lp2"),
               QStringLiteral("/dev/usb/lp3")};
    usb_ = seams().makeUsbPort(profile_.logTransport);
#endif
}

DeviceChannel::~DeviceChannel() = default;

// Only the pointers are stored. A null label or window turns off status text or repaints, because
// both are checked before each use.
void DeviceChannel::attachStatusLine(QLabel* informationAdmin, QWidget* window)
{
    statusLine_ = informationAdmin;
    window_ = window;
}

void DeviceChannel::showStatus(const QString& text)
{
    if (statusLine_ != nullptr)
        statusLine_->setText(text);
}

QByteArray DeviceChannel::writeAndReadPrinter(const QByteArray& command)
{
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    if (useLpFile)
        return writeAndReadPrinterFile(command);
    return bulkExchange(command);
#else
    return deviceFileExchange(QString::fromLatin1(kDeviceFilePath), command);
#endif
}

bool DeviceChannel::onlyWriteToPrinter(const QByteArray& command)
{
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    if (useLpFile)
        return onlyWriteToPrinterFile(command);
    return bulkWrite(command);
#else
    return deviceFileWrite(QString::fromLatin1(kDeviceFilePath), command);
#endif
}

// Worked case: the first answer "1003..." shows the warming-up text, repaints and pauses, and a
// second answer "0001..." shows ready and returns true. Five answers without the ready code end in
// the failed text and false.
bool DeviceChannel::checkStatus()
{
    const StatusTexts& texts = profile_.statusTexts;
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        const QByteArray answer = writeAndReadPrinter(kStatusQuery);
        // Matching by prefix means text after the code still counts, e.g. "0001;" is ready.
        if (answer.startsWith(kReady)) {
            showStatus(QCoreApplication::translate("devchannel", texts.ready));
            return true;
        }
        if (answer.startsWith(kWarmingUp))
            showStatus(QCoreApplication::translate("devchannel", texts.warmingUp));
        else if (answer.startsWith(kBusy))
            showStatus(QCoreApplication::translate("devchannel", texts.busy));
        else if (answer.isEmpty())
            showStatus(QCoreApplication::translate("devchannel", texts.connecting));
        // Channel failure answers and other codes leave the line as it is.
        if (window_ != nullptr)
            window_->repaint();
        // The repaint comes before the pause, so the new text is visible while waiting.
        if (profile_.pauseBetweenStatusAttempts)
            pause(kStatusRetryPause);
    }
    // Reached only when none of the kStatusAttempts answers began with the ready code.
    showStatus(QCoreApplication::translate("devchannel", texts.failed));
    return false;
}

QByteArray DeviceChannel::deviceFileExchange(const QString& path, const QByteArray& command)
{
    // ExistingOnly: a missing device file must not be created as a regular file.
    const std::unique_ptr<QIODevice> file = seams().makeDeviceFile(path);
    // The profile's failure answer is returned in place of a device answer. checkStatus leaves the
    // status line as it is for it unless it starts with a known code.
    if (!file->open(kDeviceFileMode))
        return profile_.deviceFileFailure;
    // write gives -1 on error and 0 when nothing was written; both count as failure.
    if (file->write(command) <= 0) {
        file->close();
        return profile_.deviceFileFailure;
    }
    // Only a QFileDevice is flushed; another QIODevice from seams() skips this step.
    if (auto* device = qobject_cast<QFileDevice*>(file.get()))
        device->flush();
    // Waits up to kDeviceFileWaitMs (10 ms); reading starts afterwards whether or not data
    // arrived.
    file->waitForReadyRead(kDeviceFileWaitMs);

    // One byte per read; an answer ends with ";" once nothing more is pending.
    QByteArray answer;
    // The 8193-read bound caps the answer at 8193 bytes and ends the loop even when every read
    // fails.
    for (int reads = 0; reads < kMaxDeviceFileReads; ++reads) {
        // With a maxSize of 2, readLine reads at most one byte and writes a terminating zero after
        // it.
        char byte[2] = {};
        if (file->readLine(byte, sizeof byte) <= 0)
            continue;
        answer.append(byte[0]);
        // A ";" followed by still-pending data does not end the answer. For "0001;" with nothing
        // after it, the loop stops after five reads.
        if (byte[0] == ';' && file->atEnd())
            break;
    }
    file->close();
    return answer;
}

// Returns true whenever the file opens, whatever write reports.
bool DeviceChannel::deviceFileWrite(const QString& path, const QByteArray& command)
{
    const std::unique_ptr<QIODevice> file = seams().makeDeviceFile(path);
    if (!file->open(kDeviceFileMode))
        return false;
    file->write(command);
    file->close();
    return true;
}

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY

QByteArray DeviceChannel::bulkExchange(const QByteArray& command)
{
    QByteArray answerBuffer(static_cast<qsizetype>(profile_.answerBufferSize), '\0');
    // A copy is made because SendCmd needs a writable pointer while command stays const.
    QByteArray sendBuffer = command;
    if (usb_->SendCmd(reinterpret_cast<unsigned char*>(sendBuffer.data()),
                      static_cast<unsigned int>(sendBuffer.size())) != 0) {
        logLine(profile_.sendErrorLog);
        return kSendError;
    }
    // Reset before reading, so any exchange that does not reach a counted read leaves bytes_read
    // at 0.
    bytes_read = 0;
    const int received = usb_->ReadCmd(reinterpret_cast<unsigned char*>(answerBuffer.data()),
                                       profile_.answerBufferSize);
    if (received == 0) {
        logLine(profile_.readErrorLog);
        return kReadError;
    }
    if (profile_.answerIsReceivedBytes) {
        if (received == kReadFailed)
            return {};
        bytes_read = received;
        return answerBuffer.left(received);
    }
    // A failed read still shows whatever part of an answer reached the buffer.
    const qsizetype end = answerBuffer.indexOf('\0');
    return end < 0 ? answerBuffer : answerBuffer.left(end);
}

bool DeviceChannel::bulkWrite(const QByteArray& command)
{
    QByteArray sendBuffer = command;
    // A limit of 0 or less means no limit; with a limit of 64, a 100-byte command sends only its
    // first 64 bytes.
    if (profile_.onlyWriteLimit > 0 && sendBuffer.size() > profile_.onlyWriteLimit)
        sendBuffer.truncate(profile_.onlyWriteLimit);
    return usb_->SendCmd(reinterpret_cast<unsigned char*>(sendBuffer.data()),
                         static_cast<unsigned int>(sendBuffer.size())) == 0;
}

// QStringList::value gives an empty path when lpIndex lies outside lpPaths.
QByteArray DeviceChannel::writeAndReadPrinterFile(const QByteArray& command)
{
    return deviceFileExchange(lpPaths.value(lpIndex), command);
}

bool DeviceChannel::onlyWriteToPrinterFile(const QByteArray& command)
{
    return deviceFileWrite(lpPaths.value(lpIndex), command);
}

// The loop stops with lpIndex on the first path whose answer starts with ready, busy, warming-up
// or offline, so an offline printer still counts as found. If none matches, lpIndex ends on the
// last path, 3 with the four default paths.
bool DeviceChannel::checkLpPth()
{
    for (lpIndex = 0; lpIndex < lpPaths.size(); ++lpIndex) {
        const QByteArray answer = writeAndReadPrinterFile(kStatusQuery);
        if (answer.startsWith(kReady) || answer.startsWith(kBusy) || answer.startsWith(kWarmingUp) ||
            answer.startsWith(kOffline))
            return true;
    }
    lpIndex = static_cast<int>(lpPaths.size()) - 1;
    return false;
}

// Non-hex characters come back as 255 cast to char.
char DeviceChannel::ConvertHexChar(char c)
{
    return static_cast<char>(hexDigitValue(QChar::fromLatin1(c)));
}

// Reads pairs of hex digits and skips spaces, e.g. "0a 1B" gives 0x0A, 0x1B. It stops at a lone
// trailing digit, a non-hex pair, or once position passes 23. With "AA BB" spacing, pairs start at
// 0, 3, … 21, so at most 8 bytes come out.
QByteArray DeviceChannel::HexStrToByteArray(const QString& text)
{
    QByteArray bytes;
    qsizetype position = 0;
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

// A null buffer or a count of 0 or less gives an empty string.
QString DeviceChannel::CharToHexStr(unsigned char* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return {};
    return ByteArrayToHexStr(QByteArray(reinterpret_cast<const char*>(buffer), count));
}

#endif

}  // namespace devchannel
