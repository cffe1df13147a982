/*
 * Drives the network setup window. Opening it and findPrinter read the printer's address over USB
 * with "CheckIP?". IDOK and IDCANCEL check the typed address, mask and gateway, write them with
 * "SetIP=" and create the CUPS queue, while addPrinter queues a typed netIp without USB.
 * deviceOpened tells whether the device is held; each path that opens it either releases it or
 * leaves that to the next action or closeEvent.
 */
#include "netipset.h"

#include "permission_advice.h"
#include "printeraddress.h"
#include "ui_netipset.h"
#include "usb_communicate.h"
#include "window_seams.h"

#include <QCloseEvent>
#include <QEvent>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kMaxAddressPart = 255;
const char* const kPrinterNotFound =
    QT_TRANSLATE_NOOP("netIpSet", "查找打印机失败，请检查打印机USB连接状况或添加网络打印机");
const char* const kUsbConnected = QT_TRANSLATE_NOOP("netIpSet", "打印机USB连接正常");
// The queue's address goes into a device URI and to lpadmin: plain dotted decimal only.
const char* const kQueueAddressForm = QT_TRANSLATE_NOOP("netIpSet", "请检查IP地址是否正确：只能是四段0到255的数字");

bool printerFound(int initResult)
{
    // Both codes mean no usable printer; any other result goes on to checkStatus.
    return initResult != usb_communicate::kNotFound && initResult != usb_communicate::kDriverOrRelease;
}

// A part such as "-1" passes checkIp but has no address byte; such parts are refused.
bool hasMinusSign(const QString& address)
{
    return address.contains(u'-');
}

}  // namespace

// The status texts of one typed address, as translation sources.
struct netIpSet::AddressTexts {
    const char* empty;
    const char* wrong;
    const char* minusSign;
    const char* notDottedDecimal;  // null: any part that checkIp lets through may stay
};

netIpSet::netIpSet(QWidget* parent)
    : QMainWindow(parent), DeviceChannel(devchannel::netipsetProfile()), ui(new Ui_netIpSet)
{
    // setupUi comes first, because attachStatusLine and readPrinterAddress use the widgets.
    ui->setupUi(this);
    attachStatusLine(toolwindow::statusLine(ui->informationAdmin, this));
    deviceOpened = false;
    useLpFile = false;
    lpIndex = 0;
    readPrinterAddress();
}

netIpSet::~netIpSet()
{
    delete ui;
}

void netIpSet::showStatus(const QString& text)
{
    ui->informationAdmin->setText(text);
}

void netIpSet::readPrinterAddress()
{
    // No device is held on failure, so deviceOpened is cleared and queue-only mode is shown.
    if (!printerFound(usb().initDevice())) {
        deviceOpened = false;
        showStatus(tr(kPrinterNotFound));
        enableChange(false);
        return;
    }
    deviceOpened = true;
    if (!checkStatus()) {
        // The printer stays open with deviceOpened set: the next action or the close releases it.
        enableChange(false);
        showStatus(tr("USB未连接打印机，请输入打印机IP，添加网络打印机"));
        return;
    }
    enableChange(true);
    showStatus(tr(kUsbConnected));
    // The device is held for this one query and released as soon as it is answered.
    findIp(writeAndReadPrinter(checkIpCommand));
    usb().releaseDevice();
    deviceOpened = false;
}

void netIpSet::findIp(const QByteArray& answer)
{
    // "send error", "read error" and other short answers hold no address: never read past them.
    if (answer.size() < kAddressBytes) {
        for (QLineEdit* edit : {ui->ipEdit, ui->maskEdit, ui->portEdit, ui->netIp})
            edit->clear();
        for (QLabel* label : {ui->Ip_label, ui->Mask_label, ui->Port_label})
            label->clear();
        showStatus(tr("获取当前打印机IP地址失败！"));
        return;
    }
    const PrinterAddress address = addressFromHexPairs(HexToStr(answer));
    ui->ipEdit->setText(address.ip);
    ui->Ip_label->setText(address.ip);
    ui->netIp->setText(address.ip);
    ui->maskEdit->setText(address.mask);
    ui->Mask_label->setText(address.mask);
    ui->portEdit->setText(address.gateway);
    ui->Port_label->setText(address.gateway);
    showStatus(tr("获取当前打印机IP地址成功！"));
}

QString netIpSet::HexToStr(const QByteArray& bytes)
{
    // Records how many bytes were taken, at most twelve: a 20-byte answer gives 12.
    bytes_read = static_cast<int>(std::min(bytes.size(), kAddressBytes));
    return addressHexPairs(bytes);
}

bool netIpSet::checkIp(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != kAddressParts)
        return false;
    for (const QString& part : parts) {
        // Only the upper bound is checked, so "-5" and "x" pass; acceptAddress therefore adds
        // hasMinusSign and, for the address, isDottedDecimal.
        if (part.isEmpty() || part.toInt(nullptr, 10) > kMaxAddressPart)
            return false;
    }
    return true;
}

QString netIpSet::StringToHenStr(const QString& address)
{
    return addressToHex(address);
}

void netIpSet::enableChange(bool usbMode)
{
    // The write controls follow usbMode, while addPrinter and netIp take the opposite state.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->IDOK, ui->clearBtn, ui->ipEdit, ui->maskEdit, ui->portEdit})
        widget->setEnabled(usbMode);
    if (usbMode)
        ui->findPrinter->setEnabled(true);
    ui->addPrinter->setEnabled(!usbMode);
    ui->netIp->setEnabled(!usbMode);
    ui->groupBox_2->setVisible(usbMode);
    ui->groupBox_3->setVisible(!usbMode);
}

bool netIpSet::acceptAddress(const QLineEdit* edit, const AddressTexts& texts)
{
    const QString text = edit->text();
    // The checks run in order and the first failing one names the fault: "1.2.3.-4" passes checkIp
    // and stops at the minus-sign test.
    const char* fault = nullptr;
    if (text.isEmpty())
        fault = texts.empty;
    else if (!checkIp(text))
        fault = texts.wrong;
    else if (hasMinusSign(text))
        fault = texts.minusSign;
    else if (texts.notDottedDecimal != nullptr && !isDottedDecimal(text))
        fault = texts.notDottedDecimal;
    if (fault == nullptr)
        return true;
    showStatus(tr(fault));
    return false;
}

bool netIpSet::changeAddressAndQueue()
{
    // && stops at the first refused field, so only its text shows; the mask and gateway skip
    // isDottedDecimal.
    const bool accepted =
        acceptAddress(ui->ipEdit, {QT_TR_NOOP("请输入IP地址"), QT_TR_NOOP("请检查IP地址是否正确"), QT_TR_NOOP("请检查IP地址是否正确：不能含有负号"),
                                   kQueueAddressForm}) &&
        acceptAddress(ui->maskEdit, {QT_TR_NOOP("请输入子网掩码"), QT_TR_NOOP("请检查子网掩码是否正确"),
                                     QT_TR_NOOP("请检查子网掩码是否正确：不能含有负号"), nullptr}) &&
        acceptAddress(ui->portEdit, {QT_TR_NOOP("请输入默认网关"), QT_TR_NOOP("请检查默认网关是否正确"),
                                     QT_TR_NOOP("请检查默认网关是否正确：不能含有负号"), nullptr});
    // A refused field returns true, so on this path only addPrinter can yield false, and the
    // refusal text stays on the status line.
    if (!accepted)
        return true;
    const QString ip = ui->ipEdit->text();
    ui->netIp->setText(ip);
    // The address, mask and gateway become 24 hex digits, eight per address, in the order of the
    // printer's twelve bytes.
    const QString hex =
        StringToHenStr(ip) + StringToHenStr(ui->maskEdit->text()) + StringToHenStr(ui->portEdit->text());
    if (!setIp(HexStrToByteArray(hex)))
        return true;
    return addPrinter(ip);
}

bool netIpSet::setIp(const QByteArray& addressBytes)
{
    // A device still held from an earlier step is released before initDevice opens it again.
    if (deviceOpened)
        usb().releaseDevice();
    if (!printerFound(usb().initDevice())) {
        deviceOpened = false;
        showStatus(tr(kPrinterNotFound));
        enableChange(false);
        return false;
    }
    deviceOpened = true;
    if (!checkStatus()) {
        enableChange(false);
        showStatus(tr("网络打印机设置失败，请检查打印机USB连接！"));
        return false;
    }
    enableChange(true);
    showStatus(tr(kUsbConnected));
    // The printer does not answer "SetIP=": nothing is read back.
    onlyWriteToPrinter(setIpCommand + addressBytes + ';');
    // The device is released at once; with deviceOpened false, no later handler releases it again.
    usb().releaseDevice();
    deviceOpened = false;
    return true;
}

bool netIpSet::addPrinter(const QString& ip)
{
    // addPrinter is public, so it checks the address itself before the address becomes part of the
    // URI.
    if (!isDottedDecimal(ip)) {
        showStatus(tr(kQueueAddressForm));
        return false;
    }
    const CommandOutcome created =
        runCommand(queueCommands.lpadmin, createQueueArguments(ip), queueCommands.lpadminTimeout);
    if (!created.ok) {
        // CUPS lets only members of lpadmin change queues: say so, and how to become one.
        const QString why = permission::groupAdvice(QStringLiteral("lpadmin"));
        showStatus(why.isEmpty() ? tr("添加网络打印机失败：%1").arg(created.message)
                                 : tr("添加网络打印机失败：%1").arg(created.message) + u'\n' + why);
        return false;
    }
    const CommandOutcome madeDefault =
        runCommand(queueCommands.lpadmin, defaultQueueArguments(), queueCommands.lpadminTimeout);
    // The queue already exists here; returning false still keeps the window open for the reason.
    if (!madeDefault.ok) {
        showStatus(tr("网络打印机已添加，但设为默认打印机失败：%1").arg(madeDefault.message));
        return false;
    }
    // The queue is usable without the restart; where no service manager runs it fails,
    // and that is no failure of the queue.
    runCommand(queueCommands.restartProgram, queueCommands.restartArguments, queueCommands.restartTimeout);
    showStatus(tr("添加网络打印机成功！"));
    return true;
}

void netIpSet::on_findPrinter_clicked()
{
    // The device is released first, because readPrinterAddress opens it again.
    if (deviceOpened)
        usb().releaseDevice();
    useLpFile = false;
    readPrinterAddress();
}

void netIpSet::on_addPrinter_clicked()
{
    if (!acceptAddress(ui->netIp, {QT_TR_NOOP("请输入IP地址"), QT_TR_NOOP("请检查IP地址是否正确"), QT_TR_NOOP("请检查IP地址是否正确：不能含有负号"),
                                   kQueueAddressForm}))
        return;
    // The window closes only on success, so a failure reason stays readable.
    if (addPrinter(ui->netIp->text()))
        close();
}

void netIpSet::on_IDOK_clicked()
{
    // The result is ignored: the window stays open either way, with the outcome on the status
    // line.
    changeAddressAndQueue();
}

void netIpSet::on_clearBtn_clicked()
{
    ui->ipEdit->clear();
    ui->maskEdit->clear();
    ui->portEdit->clear();
}

void netIpSet::on_IDCANCEL_clicked()
{
    // "取消" first does all that "设置打印机IP" does; only a failed queue creation keeps
    // the window open, so that its reason stays readable.
    if (!changeAddressAndQueue())
        return;
    // A device left open after a failed checkStatus in readPrinterAddress or setIp is released
    // here before closing.
    if (deviceOpened) {
        usb().releaseDevice();
        deviceOpened = false;
    }
    close();
}

void netIpSet::closeEvent(QCloseEvent* event)
{
    // Any close, including one from the window manager, releases a device still held.
    if (deviceOpened) {
        usb().releaseDevice();
        deviceOpened = false;
    }
    QMainWindow::closeEvent(event);
}

void netIpSet::changeEvent(QEvent* event)
{
    // Reloads the form's texts when the language changes.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QMainWindow::changeEvent(event);
}
