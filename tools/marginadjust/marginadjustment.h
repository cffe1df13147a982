// The red-plane margin dialog: reads the printer's current A4 and B5 offsets at start,
// and for each of six edges adds the chosen step and sends the new offset.
#pragma once

#include <QByteArray>
#include <QDialog>

#include "device_channel.h"
#include "redoffsets.h"

class QCloseEvent;
class QComboBox;
class Ui_MarginAdjustment;

class MarginAdjustment : public QDialog, public devchannel::DeviceChannel {
    Q_OBJECT

public:
    explicit MarginAdjustment(QWidget* parent = nullptr);
    ~MarginAdjustment() override;

    // Reads the A4 and B5 offsets from the printer's "monitor?" answer.
    void checkMonitor();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void on_btn_red_A4_top_clicked();
    void on_btn_red_A4_left_clicked();
    void on_btn_red_B5_top_clicked();
    void on_btn_red_B5_left_clicked();
    void on_btn_red_c16k_top_clicked();
    void on_btn_red_c16k_left_clicked();

private:
    struct Edge;
    void setOffset(const Edge& edge);
    bool openPrinter();
    void setButtonsEnabled(bool enabled);

    const QByteArray monitorCommand = "monitor?";
    RedOffsets offsets;
    Ui_MarginAdjustment* ui;
};
