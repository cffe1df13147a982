#include "channel_seams.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include "printer_port.h"

namespace devchannel {

namespace {

// Without widgets a box cannot be shown: its text goes to the log, and nothing goes on that
// waits for an Ok.
BoxButton loggedMessageBox(QWidget*, BoxKind, const QString& title, const QString& text)
{
    qWarning().noquote() << title << text;
    return BoxButton::Cancel;
}

}  // namespace

Seams realSeams()
{
    Seams real;
    real.sleep = [](std::chrono::milliseconds duration) { QThread::msleep(static_cast<unsigned long>(duration.count())); };
    real.messageBox = loggedMessageBox;
    real.makeUsbPort = realUsbPorts();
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
    return seams().messageBox(parent, BoxKind::Question, title, text) == BoxButton::Ok;
}

}  // namespace devchannel
