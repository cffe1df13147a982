// The fingerprint manager: administrator login, the name lists, the four fingerprint
// operations and the release switch, on the printer's device channel.
#pragma once

#include <QByteArray>
#include <QDialog>

#include "device_channel.h"
#include "ediepwd.h"

class Ui_Finger;

class Finger : public QDialog, public devchannel::DeviceChannel {
    Q_OBJECT

public:
    explicit Finger(QWidget* parent = nullptr);
    ~Finger() override;

    // Fills both name lists and both counters from an answer to "FingerName?".
    void refreshList(QByteArray answer);

protected:
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    void closeEvent(QCloseEvent* event) override;
#endif
    void changeEvent(QEvent* event) override;

private slots:
    void on_regist_currentChanged(int index);
    void on_close_clicked(bool checked);
    void on_open_clicked(bool checked);
    void on_identifySwitch_clicked();
    void on_editpass_clicked();
    void on_pushButton_clicked();
    void on_adminButton_clicked();
    void on_ensureFinger_clicked();
    void on_delAllFingers_clicked();
    void on_delFinger_clicked();
    void on_modFinger_clicked();
    void on_addFinger_clicked();
    void on_exit_clicked();

private:
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    bool openPrinter(const QString& notFoundText);
    void releasePrinter();
#endif
    void enableManagement();
    // What a pass of a fingerprint operation leaves: the end, a pass used up, or a free pass.
    enum class Pass { End, Used, Free };

    void registerFinger(const QString& name);
    Pass onRegistrationStatus(const QString& name, const QByteArray& status);
    Pass onRegistrationReply(const QByteArray& reply);
    void identifyFinger();
    void deleteOneFinger(const QString& name);
    void deleteAllFingers();
    void switchRelease(const QByteArray& command, const QString& doneText);

    Ui_Finger* ui;
    QByteArray fingerName;
    ediepwd pass;
    QByteArray check;
    QByteArray refresh;
    QByteArray identify;
    QByteArray delSingleFinger;
    QByteArray delAllFinger;
    QByteArray registerName;
    QByteArray input;
    bool checkAdmin = false;
};
