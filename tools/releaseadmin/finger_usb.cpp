// The bulk build's part of the window: it opens the printer over USB at start and at each
// reconnect, and holds it until the next reconnect or the end of the program.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "finger.h"
#include "ui_finger.h"
#include "usb_communicate.h"
#include "window_seams.h"

namespace {

bool printerFound(int initResult)
{
    return initResult != usb_communicate::kNotFound && initResult != usb_communicate::kDriverOrRelease;
}

}  // namespace

// Opens the printer over USB; without it, login stays out of reach until a reconnect finds it.
bool Finger::openPrinter(const QString& notFoundText)
{
    useLpFile = false;
    if (!printerFound(usb().initDevice())) {
        ui->informationAdmin->setText(notFoundText);
        ui->adminButton->setEnabled(false);
        ui->pssd->setEnabled(false);
        deviceOpened = false;
        return false;
    }
    deviceOpened = true;
    return true;
}

void Finger::releasePrinter()
{
    if (!deviceOpened)
        return;
    usb().releaseDevice();
    deviceOpened = false;
}

void Finger::reconnect()
{
    releasePrinter();
    checkAdmin = false;
    ui->editpass->setEnabled(false);
    if (!openPrinter(tr("查找打印机失败，请检查打印机连接状况")))
        return;
    if (checkStatus()) {
        ui->informationAdmin->setText(tr("请验证管理员身份"));
        ui->adminButton->setEnabled(true);
        ui->pssd->setEnabled(true);
    } else {
        devchannel::tellUser(this, tr("错误"), tr("打印机连接异常！"));
    }
}
