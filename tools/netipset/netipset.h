// The network setup window: reads and changes the printer's address over USB, and
// creates the CUPS network queue for it (or, with no printer on USB, for a typed address).
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include "device_channel.h"
#include "networkqueue.h"

class QCloseEvent;
class QEvent;
class QLineEdit;
class Ui_netIpSet;

class netIpSet : public QMainWindow, public devchannel::DeviceChannel {
    Q_OBJECT

public:
    explicit netIpSet(QWidget* parent = nullptr);
    ~netIpSet() override;

    // Shows a "CheckIP?" answer (address, mask, gateway) in the form.
    void findIp(const QByteArray& answer);
    // Writes twelve address bytes into the printer; false when it could not be reached.
    bool setIp(const QByteArray& addressBytes);
    // Creates the network queue for `ip` and makes it the default; false, with the
    // reason on the status line, when that did not succeed.
    bool addPrinter(const QString& ip);
    // The address check of every typed address: four dot-separated parts, none empty,
    // none above 255 (a part that is no number counts as 0).
    static bool checkIp(const QString& text);
    // "192.168.1.100" -> "c0a80164".
    static QString StringToHenStr(const QString& address);
    // The first twelve bytes as lower-case hex pairs joined by blanks ("c0 a8 01 64 ...").
    QString HexToStr(const QByteArray& bytes);
    // true: printer on USB, its address can be changed; false: only the network queue.
    void enableChange(bool usbMode);

    // The programs that create the queue (replaceable for tests).
    QueueCommands queueCommands;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void on_findPrinter_clicked();
    void on_addPrinter_clicked();
    void on_IDOK_clicked();
    void on_clearBtn_clicked();
    void on_IDCANCEL_clicked();

private:
    struct AddressTexts;
    void readPrinterAddress();
    bool acceptAddress(const QLineEdit* edit, const AddressTexts& texts);
    // All that "设置打印机IP" does; false only when the queue could not be created.
    bool changeAddressAndQueue();
    void showStatus(const QString& text);

    const QByteArray checkIpCommand = "CheckIP?";
    const QByteArray setIpCommand = "SetIP=";
    Ui_netIpSet* ui;
};
