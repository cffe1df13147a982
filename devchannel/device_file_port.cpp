/*
 * Talks to a printer device file, opening it afresh through seams() on every call, so a path set
 * by usePath applies from the next call on. exchange writes the command, flushes, waits up to
 * kWaitMs and reads one byte at a time until a ";" with nothing pending. send only writes the
 * command, and whyUnreachable hands the path to permission::deviceAdvice. An open or write failure
 * in exchange returns failureAnswer_.
 */
#include "device_file_port.h"

#include <QFileDevice>
#include <QIODevice>

#include <utility>

#include "permission_advice.h"

namespace devchannel {

namespace {

// ExistingOnly: a missing device file must not be created as a regular file.
constexpr auto kDeviceFileMode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::ExistingOnly;

}  // namespace

DeviceFilePort::DeviceFilePort(QString path, QByteArray failureAnswer)
    : path_(std::move(path)), failureAnswer_(std::move(failureAnswer))
{
}

QByteArray DeviceFilePort::exchange(const QByteArray& command)
{
    const std::unique_ptr<QIODevice> file = seams().makeDeviceFile(path_);
    if (!file->open(kDeviceFileMode))
        return failureAnswer_;
    if (file->write(command) <= 0) {
        file->close();
        return failureAnswer_;
    }
    if (auto* device = qobject_cast<QFileDevice*>(file.get()))
        device->flush();
    file->waitForReadyRead(kWaitMs);

    // One byte per read; an answer ends with ";" once nothing more is pending.
    QByteArray answer;
    // The kMaxReads bound ends the loop even when every read fails, and caps the answer at 8193
    // bytes.
    for (int reads = 0; reads < kMaxReads; ++reads) {
        char byte[2] = {};
        if (file->readLine(byte, sizeof byte) <= 0)
            continue;
        answer.append(byte[0]);
        if (byte[0] == ';' && file->atEnd())
            break;
    }
    file->close();
    return answer;
}

QString DeviceFilePort::whyUnreachable()
{
    return permission::deviceAdvice(path_);
}

bool DeviceFilePort::send(const QByteArray& command)
{
    const std::unique_ptr<QIODevice> file = seams().makeDeviceFile(path_);
    // True once the file opens, whatever write reports.
    if (!file->open(kDeviceFileMode))
        return false;
    file->write(command);
    file->close();
    return true;
}

}  // namespace devchannel
