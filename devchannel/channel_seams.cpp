#include "channel_seams.h"

#include <QFile>
#include <QThread>

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
#include "usb_communicate.h"
#endif

namespace devchannel {

namespace {

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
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
#endif

QMessageBox::StandardButton realMessageBox(QWidget* parent, BoxKind kind, const QString& title,
                                           const QString& text)
{
    if (kind == BoxKind::Question)
        return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    return QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

}  // namespace

Seams realSeams()
{
    Seams real;
    real.sleep = [](std::chrono::milliseconds duration) { QThread::msleep(static_cast<unsigned long>(duration.count())); };
    real.messageBox = realMessageBox;
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    real.makeUsbPort = [](bool logging) { return std::make_unique<UsbCommunicatePort>(logging); };
#endif
    real.makeDeviceFile = [](const QString& path) { return std::make_unique<QFile>(path); };
    return real;
}

Seams& seams()
{
    static Seams inForce = realSeams();
    return inForce;
}

void pause(std::chrono::milliseconds duration)
{
    seams().sleep(duration);
}

void tellUser(QWidget* parent, const QString& title, const QString& text)
{
    seams().messageBox(parent, BoxKind::Information, title, text);
}

bool askUser(QWidget* parent, const QString& title, const QString& text)
{
    return seams().messageBox(parent, BoxKind::Question, title, text) == QMessageBox::Ok;
}

}  // namespace devchannel
