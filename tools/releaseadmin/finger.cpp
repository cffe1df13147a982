#include "finger.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QTextStream>

#include "admin_password.h"
#include "build_traits.h"
#include "channel_seams.h"
#include "window_seams.h"

#ifdef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
#include "ui_finger_lp.h"
#else
#include "ui_finger.h"
#endif

using namespace std::chrono_literals;
using devchannel::askUser;
using devchannel::pause;
using devchannel::tellUser;

namespace {

// Commands.
const QByteArray kStatusCommand = "Status?";
const QByteArray kNamesCommand = "FingerName?";
const QByteArray kIdentifyCommand = "IdentifyFinger?";
const QByteArray kDeleteOneCommand = "DeleteSingleFinger=";
const QByteArray kDeleteAllCommand = "DeleteAllFinger?";
const QByteArray kRegisterCommand = "RegisterFinger=";
const QByteArray kReleaseOnCommand = "StartFinger=On;";
const QByteArray kReleaseOffCommand = "StartFinger=Off;";

// Response codes, compared with the first four bytes of an answer.
const QByteArray kReady = "0001";
const QByteArray kOperationDone = "6000";
const QByteArray kOperationFailed = "6001";
const QByteArray kAccepted = "6002";
const QByteArray kNameList = "6007";
const QByteArray kUnknownFinger = "6018";
const QByteArray kStoreEmpty = "6021";
const QByteArray kStoreFull = "6022";
const QByteArray kFingerExists = "6025";
const QByteArray kPoorImage = "6033";
const QByteArray kTimedOut = "6035";
const QByteArray kCancelled = "6065";
const QByteArray kNothingSelected = "6096";
const QByteArray kIdentified = "6176";
const QByteArray kRegistered = "6177";
const QByteArray kDeletedOne = "6178";
const QByteArray kDeletedAll = "6179";
const QByteArray kDeleteAccepted = "6180";
const QByteArray kLiftFinger = "6244";
const QByteArray kModuleError = "6245";

const QString kNotice = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");

constexpr qsizetype kNameListHeader = 5;  // response code and one separator byte
constexpr qsizetype kMaxNameLength = 20;
constexpr int kRefreshAttempts = 10;
constexpr int kRegisterPasses = 12;
// Lift-finger answers do not use up registration passes; this bounds them all the same.
constexpr int kMaxLiftFingerWaits = 30;
constexpr int kIdentifyPasses = 10;
constexpr int kDeletePasses = 10;

enum Tab { AdminTab = 0, RegisterTab = 1, DeleteTab = 2, SwitchTab = 3 };

// The names part of a "FingerName?" answer, split at "-" (empty entries kept).
QList<QByteArray> nameEntries(const QByteArray& answer)
{
    return answer.chopped(answer.isEmpty() ? 0 : 1).mid(kNameListHeader).split('-');
}

// The two outcome codes that every operation shows alike; false for any other answer.
bool showOperationOutcome(QLabel* line, const QByteArray& answer)
{
    if (answer.startsWith(kOperationDone))
        line->setText(QStringLiteral("指纹操作成功！"));
    else if (answer.startsWith(kOperationFailed))
        line->setText(QStringLiteral("指纹操作失败！"));
    else
        return false;
    return true;
}

}  // namespace

Finger::Finger(QWidget* parent)
    : QDialog(parent),
      DeviceChannel(releaseadmin::build::kDeviceFileBuild ? devchannel::releaseadminDeviceFileProfile()
                                                          : devchannel::releaseadminProfile()),
      ui(new Ui_Finger),
      check(kStatusCommand),
      refresh(kNamesCommand),
      identify(kIdentifyCommand),
      delSingleFinger(kDeleteOneCommand),
      delAllFinger(kDeleteAllCommand),
      registerName(kRegisterCommand)
{
    ui->setupUi(this);
    attachStatusLine(toolwindow::statusLine(ui->informationAdmin, this));
    show();  // on screen while the printer is sought

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    useLpFile = false;
    if (!openPrinter(QStringLiteral("查找打印机失败，请检查打印机USB连接!")))
        return;
#endif
    if (checkStatus())
        ui->informationAdmin->setText(QStringLiteral("请验证管理员身份"));
    else
        tellUser(this, kError, releaseadmin::build::kPrinterNotReady);
}

Finger::~Finger()
{
    delete ui;
}

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
// Opens the printer over USB; without it, login stays out of reach until a reconnect finds it.
bool Finger::openPrinter(const QString& notFoundText)
{
    const int result = usb().initDevice();
    if (result == 252 || result == 255) {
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

void Finger::closeEvent(QCloseEvent* event)
{
    releasePrinter();
    QDialog::closeEvent(event);
}
#endif

void Finger::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void Finger::on_exit_clicked()
{
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    releasePrinter();
#endif
    close();
}

void Finger::on_pushButton_clicked()
{
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    releasePrinter();
    checkAdmin = false;
    ui->editpass->setEnabled(false);
    useLpFile = false;
    if (!openPrinter(QStringLiteral("查找打印机失败，请检查打印机连接状况")))
        return;
    if (checkStatus()) {
        ui->informationAdmin->setText(QStringLiteral("请验证管理员身份"));
        ui->adminButton->setEnabled(true);
        ui->pssd->setEnabled(true);
    } else {
        tellUser(this, kError, QStringLiteral("打印机连接异常！"));
    }
#else
    checkStatus();
#endif
}

void Finger::on_regist_currentChanged(int index)
{
    if (index == AdminTab)
        return;
    if (!checkAdmin) {
        ui->regist->setCurrentIndex(AdminTab);
        return;
    }
    if (index == RegisterTab)
        ui->information->setText(QStringLiteral("指纹注册与验证"));
    else if (index == DeleteTab)
        ui->information2->setText(QStringLiteral("指纹删除"));
    else
        return;
    fingerName = writeAndReadPrinter(refresh);
    refreshList(fingerName);
}

void Finger::refreshList(QByteArray answer)
{
    if (!answer.startsWith(kNameList)) {
        ui->information->setText(QStringLiteral("刷新失败"));
        ui->information2->setText(QStringLiteral("刷新失败"));
        return;
    }
    ui->listName->clear();
    ui->listName_2->clear();
    const QList<QByteArray> entries = nameEntries(answer);
    const qsizetype count = answer.chopped(1).size() == kNameListHeader ? 0 : entries.size();
    ui->lcdNumber->display(static_cast<int>(count));
    ui->lcdNumber_2->display(static_cast<int>(count));
    for (const QByteArray& entry : entries) {
        const QString name = releaseadmin::build::decodeUpToZero(entry);
        ui->listName->addItem(name);
        ui->listName_2->addItem(name);
    }
    repaint();
}

void Finger::on_modFinger_clicked()
{
    if (!checkStatus()) {
        ui->information->setText(QStringLiteral("打印机错误"));
        tellUser(this, kNotice, QStringLiteral("刷新失败，请重试!"));
        return;
    }
    for (int attempt = 0; attempt < kRefreshAttempts; ++attempt) {
        fingerName = writeAndReadPrinter(refresh);
        if (fingerName.startsWith(kNameList)) {
            ui->information->setText(QStringLiteral("刷新成功！"));
            ui->addName->clear();
            refreshList(fingerName);
            return;
        }
        ui->information->setText(QStringLiteral("刷新失败！"));
        repaint();
        pause(1s);
    }
}

void Finger::on_adminButton_clicked()
{
    const releaseadmin::PasswordFileLocation& location = releaseadmin::passwordFileLocation();
    if (!QFile::exists(location.path))
        releaseadmin::createDefaultPasswordFile();

    QFile file(location.path);
    if (!file.open(QIODevice::ReadWrite)) {
        tellUser(this, kError, QStringLiteral("配置文件错误!"));
        close();
        return;
    }
    QByteArray token;
    QTextStream(&file) >> token;
    const QString typed = ui->pssd->text();
    file.close();
    const QString stored = releaseadmin::build::decodeUpToZero(QByteArray::fromBase64(token));

    if (typed == stored) {
        checkAdmin = true;
        ui->pssd->clear();
        ui->informationAdmin->setText(QStringLiteral("管理员认证成功"));
        enableManagement();
        return;
    }
    tellUser(this, kError, QStringLiteral("密码错误!"));
    ui->pssd->clear();
    checkAdmin = false;
}

void Finger::enableManagement()
{
    for (QWidget* widget : {static_cast<QWidget*>(ui->addFinger), static_cast<QWidget*>(ui->addName),
                            static_cast<QWidget*>(ui->delAllFingers), static_cast<QWidget*>(ui->delFinger),
                            static_cast<QWidget*>(ui->identifySwitch), static_cast<QWidget*>(ui->ensureFinger),
                            static_cast<QWidget*>(ui->modFinger), static_cast<QWidget*>(ui->listName),
                            static_cast<QWidget*>(ui->listName_2), static_cast<QWidget*>(ui->editpass),
                            static_cast<QWidget*>(ui->open), static_cast<QWidget*>(ui->close)})
        widget->setEnabled(true);
}

void Finger::on_editpass_clicked()
{
    pass.show();
}

void Finger::on_open_clicked(bool checked)
{
    if (!checked)
        return;
    ui->open->setEnabled(false);
    ui->close->setEnabled(true);
    ui->identifySwitch->setEnabled(true);
}

void Finger::on_close_clicked(bool checked)
{
    if (!checked)
        return;
    ui->close->setEnabled(false);
    ui->open->setEnabled(true);
    ui->identifySwitch->setEnabled(true);
}

void Finger::on_identifySwitch_clicked()
{
    if (!checkStatus()) {
        tellUser(this, kNotice, QStringLiteral("打印机忙，请稍候……"));
        return;
    }
    if (ui->open->isChecked())
        switchRelease(kReleaseOnCommand, QStringLiteral("打印机指纹识别功能已打开!"));
    else if (ui->close->isChecked())
        switchRelease(kReleaseOffCommand, QStringLiteral("打印机指纹识别功能已关闭!"));
    else
        tellUser(this, kNotice, QStringLiteral("请选择操作!"));
}

void Finger::switchRelease(const QByteArray& command, const QString& doneText)
{
    ui->identifySwitch->setEnabled(false);  // until a radio button is chosen again
    if (onlyWriteToPrinter(command))
        tellUser(this, kNotice, doneText);
    else
        tellUser(this, kError, QStringLiteral("打印机被占用请稍候再试!"));
}

void Finger::on_addFinger_clicked()
{
    const QString name = ui->addName->text();
    if (name.isEmpty() || name.size() > kMaxNameLength) {
        tellUser(this, kNotice, QStringLiteral("请输入正确的名称！"));
        return;
    }
    registerFinger(name);
    registerName = kRegisterCommand;
}

void Finger::registerFinger(const QString& name)
{
    if (!checkStatus()) {
        ui->information->setText(QStringLiteral("打印机链接忙，请重试"));
        return;
    }
    const QByteArray names = writeAndReadPrinter(refresh);
    ui->information->setText(QStringLiteral("注册请输入姓名"));
    if (nameEntries(names).contains(name.toUtf8())) {
        tellUser(this, kNotice, QStringLiteral("名称") + name + QStringLiteral("已存在！"));
        ui->addName->clear();
        return;
    }
    registerName.append(name.toUtf8()).append(';');
    const QByteArray reply = writeAndReadPrinter(registerName);

    int liftFingerWaits = 0;
    for (int passes = 0; passes < kRegisterPasses;) {
        ui->information->setText(QStringLiteral("请放手指"));
        repaint();
        const QByteArray status = writeAndReadPrinter(check);
        const Pass next = reply.startsWith(kAccepted) ? onRegistrationStatus(name, status) : onRegistrationReply(reply);
        if (next == Pass::End)
            return;
        if (next == Pass::Used)
            ++passes;
        else if (++liftFingerWaits == kMaxLiftFingerWaits)
            return;
    }
}

// One pass of an accepted registration, by the printer's status.
Finger::Pass Finger::onRegistrationStatus(const QString& name, const QByteArray& status)
{
    ui->information->setText(releaseadmin::build::kRegistrationAccepted);
    repaint();
    if (status.startsWith(kAccepted)) {
        ui->information->setText(QStringLiteral("请放手指！"));
        pause(1s);
        pause(1s);
        return Pass::Used;
    }
    if (status.startsWith(kReady)) {
        ui->information->setText(QStringLiteral("请稍候……"));
        pause(1s);
        repaint();
        pause(1s);
        return Pass::Used;
    }
    if (status.startsWith(kLiftFinger)) {
        ui->information->setText(QStringLiteral("请离开手指！"));
        pause(1s);
        pause(1s);
        return Pass::Free;
    }
    if (status.startsWith(kRegistered)) {
        const QString done = name + QStringLiteral(" 的指纹添加成功！");
        tellUser(this, kNotice, done);
        ui->information->setText(done);
        refreshList(writeAndReadPrinter(refresh));
        repaint();
    } else if (status.startsWith(kPoorImage)) {
        ui->information->setText(QStringLiteral("图像质量不好，请调整！"));
        tellUser(this, kNotice, QStringLiteral("图像质量不好，请重新注册！"));
    } else if (status.startsWith(kFingerExists)) {
        tellUser(this, kNotice, QStringLiteral("该指纹已存在!"));
        ui->information->setText(QStringLiteral("该指纹已存在！"));
    } else if (status.startsWith(kStoreFull)) {
        tellUser(this, kNotice, QStringLiteral("打印机中指纹数达到上限！"));
        ui->information->setText(QStringLiteral("指纹数量达到上限！"));
    } else if (status.startsWith(kTimedOut)) {
        ui->information->setText(QStringLiteral("指纹操作超时！"));
    } else if (status.startsWith(kCancelled)) {
        ui->information->setText(QStringLiteral("取消指纹操作！"));
    } else if (!showOperationOutcome(ui->information, status)) {
        tellUser(this, kNotice, QStringLiteral("添加指纹失败！"));
    }
    return Pass::End;
}

// One pass of a registration that the printer did not accept, by its reply.
Finger::Pass Finger::onRegistrationReply(const QByteArray& reply)
{
    if (reply.startsWith(kModuleError)) {
        ui->information->setText(QStringLiteral("指纹模块通讯错误！"));
        pause(1s);
        return Pass::Used;
    }
    if (showOperationOutcome(ui->information, reply))
        return Pass::End;
    if (reply.startsWith(kStoreFull)) {
        ui->information->setText(QStringLiteral("打印机中指纹数达到上限！"));
        tellUser(this, kNotice, QStringLiteral("打印机中指纹数达到上限！"));
    } else {
        ui->information->setText(QStringLiteral("添加指纹指令错误，请重试"));
    }
    return Pass::End;
}

void Finger::on_ensureFinger_clicked()
{
    ui->information->setText(QStringLiteral("请放手指！"));
    if (!checkStatus()) {
        tellUser(this, kNotice, QStringLiteral("打印机忙，请稍候重试"));
        return;
    }
    identifyFinger();
}

void Finger::identifyFinger()
{
    ui->information->setText(QStringLiteral("请放手指"));
    input = writeAndReadPrinter(identify);
    repaint();

    for (int passes = 0; passes < kIdentifyPasses;) {
        const QByteArray status = writeAndReadPrinter(check);
        if (!input.startsWith(kAccepted)) {
            if (input.startsWith(kModuleError)) {
                ui->information->setText(QStringLiteral("指纹模块通讯异常！"));
                pause(1s);
            } else if (!showOperationOutcome(ui->information, input)) {
                ui->information->setText(QStringLiteral("验证指令错误！"));
            }
            return;
        }

        if (status.startsWith(kIdentified)) {
            const QByteArray who = status.chopped(1).mid(kNameListHeader);
            const QString done = releaseadmin::build::decodeUpToZero(who + QByteArray("指纹验证成功 !"));
            tellUser(this, kNotice, done);
            ui->information->setText(done);
            return;
        }
        if (status.startsWith(kAccepted)) {
            ui->information->setText(QStringLiteral("请放手指!"));
            ++passes;
            pause(2s);
        } else if (status.startsWith(kReady)) {
            ui->information->setText(QStringLiteral("请稍候……"));
            repaint();
            pause(1s);
            ++passes;
        } else if (status.startsWith(kUnknownFinger)) {
            tellUser(this, kNotice, QStringLiteral("该指纹尚未注册"));
            ui->information->setText(QStringLiteral("该指纹尚未注册"));
            return;
        } else if (status.startsWith(kPoorImage)) {
            tellUser(this, kNotice, QStringLiteral("图像质量不好"));
            ui->information->setText(QStringLiteral("指纹识别错误"));
            return;
        } else if (status.startsWith(kModuleError)) {
            tellUser(this, kNotice, QStringLiteral("指纹模块通信异常"));
            ui->information->setText(QStringLiteral("指纹模块通信异常!"));
            return;
        } else if (status.startsWith(kStoreEmpty)) {
            ui->information->setText(QStringLiteral("无存储指纹!"));
            return;
        } else if (status.startsWith(kTimedOut)) {
            ui->information->setText(QStringLiteral("指纹操作超时!"));
            return;
        } else {
            // An unknown status, an empty answer or a channel failure: wait and count the pass.
            pause(1s);
            ++passes;
        }
    }
}

void Finger::on_delFinger_clicked()
{
    const QString name = ui->listName_2->currentText();
    if (!askUser(this, QStringLiteral("删除指纹确认"), releaseadmin::build::deleteOneQuestion(name)))
        return;
    deleteOneFinger(name);
    delSingleFinger = kDeleteOneCommand;
}

void Finger::deleteOneFinger(const QString& name)
{
    if (!checkStatus()) {
        tellUser(this, kNotice, QStringLiteral("打印机忙，请稍候重试"));
        return;
    }
    delSingleFinger.append((name + QLatin1Char(';')).toUtf8());
    input = writeAndReadPrinter(delSingleFinger);

    for (int passes = 0; passes < kDeletePasses; ++passes) {
        const QByteArray status = writeAndReadPrinter(check);
        if (input.startsWith(kDeleteAccepted)) {
            ui->information2->setText(QStringLiteral("请稍候……"));
            repaint();
            if (status.startsWith(kDeletedOne)) {
                tellUser(this, kNotice, QStringLiteral("删除") + name + QStringLiteral("成功!!!"));
                ui->information2->setText(QStringLiteral("删除完成！"));
                refreshList(writeAndReadPrinter(refresh));
                repaint();
                return;
            }
            if (status.startsWith(kStoreEmpty)) {
                ui->information2->setText(QStringLiteral("指纹存储为空！"));
                return;
            }
            if (status.startsWith(kModuleError)) {
                ui->information2->setText(QStringLiteral("指纹模块通讯错误！"));
                return;
            }
            if (status.startsWith(kNothingSelected)) {
                tellUser(this, kError, QStringLiteral("指纹列表空或者未选中指纹！"));
                ui->information2->setText(QStringLiteral("删除失败，列表为空！"));
                return;
            }
            if (showOperationOutcome(ui->information2, status))
                return;
            if (status.startsWith(kReady))
                ui->information2->setText(QStringLiteral("请稍候……"));
        } else if (input.startsWith(kModuleError)) {
            ui->information2->setText(QStringLiteral("指纹模块通讯错误！"));
        } else if (!showOperationOutcome(ui->information2, input)) {
            ui->information2->setText(QStringLiteral("删除失败，请重试！"));
            repaint();
        }
        pause(1s);
    }
}

void Finger::on_delAllFingers_clicked()
{
    if (!askUser(this, QStringLiteral("删除指纹确认"), QStringLiteral("您是否要删除全部的指纹？")))
        return;
    if (!checkStatus()) {
        tellUser(this, kNotice, QStringLiteral("打印机忙，请稍候重试！"));
        return;
    }
    deleteAllFingers();
}

void Finger::deleteAllFingers()
{
    input = writeAndReadPrinter(delAllFinger);
    for (int passes = 0; passes < kDeletePasses; ++passes) {
        const QByteArray status = writeAndReadPrinter(check);
        if (input.startsWith(kDeleteAccepted)) {
            ui->information2->setText(QStringLiteral("请稍候……"));
            repaint();
            if (status.startsWith(kDeletedAll)) {
                tellUser(this, kNotice, QStringLiteral("删除成功"));
                ui->listName->clear();
                ui->listName_2->clear();
                ui->information2->setText(QStringLiteral("全部删除完成！"));
                return;
            }
            if (status.startsWith(kModuleError)) {
                ui->information2->setText(QStringLiteral("指纹模块通讯错误！"));
                return;
            }
            if (status.startsWith(kStoreEmpty)) {
                ui->information2->setText(QStringLiteral("无存储指纹！"));
                return;
            }
            if (showOperationOutcome(ui->information2, status))
                return;
            if (status.startsWith(kReady)) {
                ui->information2->setText(QStringLiteral("请稍候……"));
                pause(1s);
                ++passes;  // a ready printer costs two passes
            }
        } else if (input.startsWith(kModuleError)) {
            ui->information2->setText(QStringLiteral("指纹模块通讯错误！"));
            return;
        } else if (input.startsWith(kStoreEmpty)) {
            ui->information2->setText(QStringLiteral("无存储指纹！"));
            return;
        } else if (!showOperationOutcome(ui->information2, input)) {
            tellUser(this, kNotice, QStringLiteral("删除失败请重试！"));
        }
        pause(1s);
    }
}
