// The fingerprint manager: administrator login, the name lists, the four fingerprint
// operations and the release switch, on the printer's device channel. The window holds the
// texts; the operations themselves run in `Fingerprints` (fingerprints.h).
#pragma once

#include <QByteArray>
#include <QDialog>

#include "device_channel.h"
#include "ediepwd.h"
#include "fingerprints.h"

class Ui_Finger;

class Finger : public QDialog, public devchannel::DeviceChannel, private releaseadmin::FingerprintView {
    Q_OBJECT

public:
    explicit Finger(QWidget* parent = nullptr);
    ~Finger() override;

    // Fills both name lists and both counters from an answer to "FingerName?".
    void refreshList(QByteArray answer);

protected:
    void closeEvent(QCloseEvent* event) override;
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
    // The transport's part (finger_usb.cpp or finger_device_file.cpp, chosen by the build):
    // open the printer, false when it was not found; give it back; reconnect.
    bool openPrinter(const QString& notFoundText);
    void releasePrinter();
    void reconnect();

    void enableManagement();

    // FingerprintView: the texts of each step of the fingerprint operations.
    void showStep(const releaseadmin::Step& step) override;
    bool showSpecialStep(const releaseadmin::Step& step);
    void repaintNow() override;

    Ui_Finger* ui;
    QByteArray fingerName;
    ediepwd pass;
    releaseadmin::Fingerprints fingerprints{*this, *this};
    bool checkAdmin = false;
};
