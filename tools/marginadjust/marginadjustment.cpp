/*
 * Runs the red-margin dialog over the USB device channel. The constructor finds the printer,
 * checks its status, reads its current offsets through checkMonitor and releases the device. Each
 * edge button then passes an Edge to setOffset, which reopens the device, adds the chosen step to
 * the remembered offset, sends it, reports the answer and releases again. deviceOpened records
 * whether the device is held, so closeEvent releases it only in that case.
 */
#include "marginadjustment.h"

#include "ui_marginadjustment.h"
#include "usb_communicate.h"
#include "window_seams.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPushButton>

namespace {

// Number of monitor requests. Empty answers are retried, and after five empty answers the offsets
// stay as they were.
constexpr int kMonitorAttempts = 5;
constexpr int kNoStepIndex = 2;  // "+0.0"
// Prefix an answer must start with for an offset change to count as a success.
const QByteArray kOffsetSet = "0020";
// Marked for translation only; tr() at each use translates it at run time, so it follows the
// current language.
const char* const kPrinterNotFound = QT_TRANSLATE_NOOP("MarginAdjustment", "查找打印机失败，请检查打印机USB连接状况");

bool printerFound(int initResult)
{
    // The results kNotFound and kDriverOrRelease mean no printer; every other result counts as
    // found.
    return initResult != usb_communicate::kNotFound && initResult != usb_communicate::kDriverOrRelease;
}

}  // namespace

// One row of the dialog: which step box, which remembered offset, which command key and
// which outcome texts (the translation sources of the status line and the box).
struct MarginAdjustment::Edge {
    // Member pointers, applied as ui->*stepBox and offsets.*offset, let one setOffset serve all
    // six rows.
    QComboBox* Ui_MarginAdjustment::*stepBox;
    double RedOffsets::*offset;
    const char* key;
    const char* successText;
    const char* failureText;
};

MarginAdjustment::MarginAdjustment(QWidget* parent)
    : QDialog(parent), DeviceChannel(devchannel::marginadjustProfile()), ui(new Ui_MarginAdjustment)
{
    // setupUi must come first, because attachStatusLine uses ui->informationAdmin.
    ui->setupUi(this);
    attachStatusLine(toolwindow::statusLine(ui->informationAdmin, this));
    for (QComboBox* box : {ui->red_A4_top, ui->red_A4_left, ui->red_B5_top, ui->red_B5_left, ui->red_c16k_top,
                           ui->red_c16k_left})
        box->setCurrentIndex(kNoStepIndex);
    useLpFile = false;

    // Without a printer the buttons stay disabled and nothing is held, so there is nothing to
    // release.
    if (!printerFound(usb().initDevice())) {
        ui->informationAdmin->setText(tr(kPrinterNotFound));
        setButtonsEnabled(false);
        deviceOpened = false;
        return;
    }
    if (!checkStatus()) {
        ui->informationAdmin->setText(tr("打印机连接异常！"));
        setButtonsEnabled(false);
        // Nothing can use the printer from here on: give the interface back at once
        // instead of holding it until the tool ends.
        usb().releaseDevice();
        return;
    }
    // The device is held only while the offsets are read, then released, so a later close does not
    // release it again.
    checkMonitor();
    deviceOpened = true;
    ui->informationAdmin->setText(tr("连接成功！"));
    setButtonsEnabled(true);
    usb().releaseDevice();
    deviceOpened = false;
}

MarginAdjustment::~MarginAdjustment()
{
    delete ui;
}

void MarginAdjustment::checkMonitor()
{
    // Stops at the first non-empty answer.
    for (int attempt = 0; attempt < kMonitorAttempts; ++attempt) {
        const QByteArray answer = writeAndReadPrinter(monitorCommand);
        if (answer.isEmpty())
            continue;
        readMonitorAnswer(answer, offsets);
        return;
    }
}

void MarginAdjustment::closeEvent(QCloseEvent* event)
{
    // Releases only when a setOffset left the device held, and clears the flag so it is never
    // released twice.
    if (deviceOpened) {
        usb().releaseDevice();
        deviceOpened = false;
    }
    QDialog::closeEvent(event);
}

void MarginAdjustment::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The base class handles the event first; retranslateUi then resets the form's texts to their
    // translated start values.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void MarginAdjustment::setButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {ui->btn_red_A4_top, ui->btn_red_A4_left, ui->btn_red_B5_top, ui->btn_red_B5_left,
                                ui->btn_red_c16k_top, ui->btn_red_c16k_left})
        button->setEnabled(enabled);
}

bool MarginAdjustment::openPrinter()
{
    // On failure the buttons are disabled and the caller stops without touching the offsets.
    if (!printerFound(usb().initDevice())) {
        ui->informationAdmin->setText(tr(kPrinterNotFound));
        setButtonsEnabled(false);
        return false;
    }
    deviceOpened = true;
    return true;
}

void MarginAdjustment::setOffset(const Edge& edge)
{
    if (!openPrinter())
        return;
    // The step stays in the remembered value whatever the printer answers.
    offsets.*edge.offset += stepOfIndex((ui->*edge.stepBox)->currentIndex());
    const QByteArray answer = writeAndReadPrinter(offsetCommand(edge.key, offsets.*edge.offset));
    // Success is judged only by the answer's prefix.
    const char* outcome = answer.startsWith(kOffsetSet) ? edge.successText : edge.failureText;
    ui->informationAdmin->setText(tr(outcome));
    devchannel::tellUser(this, tr("提示"), tr(outcome));
    usb().releaseDevice();
    deviceOpened = false;
}

// setupUi connects slots named on_<object>_clicked to their buttons by name, so renaming a button
// or a slot breaks the connection.
void MarginAdjustment::on_btn_red_A4_top_clicked()
{
    setOffset({&Ui_MarginAdjustment::red_A4_top, &RedOffsets::a4Top, "RedFeedOffSet=", QT_TR_NOOP("设置A4红色顶边距成功！"),
               QT_TR_NOOP("设置A4红色顶边距失败！")});
}

void MarginAdjustment::on_btn_red_A4_left_clicked()
{
    setOffset({&Ui_MarginAdjustment::red_A4_left, &RedOffsets::a4Left, "RedScanOffSet=", QT_TR_NOOP("设置A4红色左边距成功！"),
               QT_TR_NOOP("设置A4红色左边距失败！")});
}

void MarginAdjustment::on_btn_red_B5_top_clicked()
{
    setOffset({&Ui_MarginAdjustment::red_B5_top, &RedOffsets::b5Top, "B5RedFeedOffSet=", QT_TR_NOOP("设置B5红色顶边距成功！"),
               QT_TR_NOOP("设置B5红色顶边距失败！")});
}

void MarginAdjustment::on_btn_red_B5_left_clicked()
{
    setOffset({&Ui_MarginAdjustment::red_B5_left, &RedOffsets::b5Left, "B5RedScanOffSet=", QT_TR_NOOP("设置B5红色左边距成功！"),
               QT_TR_NOOP("设置B5红色左边距失败！")});
}

void MarginAdjustment::on_btn_red_c16k_top_clicked()
{
    setOffset({&Ui_MarginAdjustment::red_c16k_top, &RedOffsets::c16kTop, "C16KRedFeedOffSet=",
               QT_TR_NOOP("设置C16K红色顶边距成功！"), QT_TR_NOOP("设置C16K红色顶边距失败！")});
}

void MarginAdjustment::on_btn_red_c16k_left_clicked()
{
    setOffset({&Ui_MarginAdjustment::red_c16k_left, &RedOffsets::c16kLeft, "C16KRedScanOffSet=",
               QT_TR_NOOP("设置C16K红色左边距成功！"), QT_TR_NOOP("设置C16K红色左边距失败！")});
}
