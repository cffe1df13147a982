/*
 * Runs the fingerprint manager window. It opens the printer through its transport part and lets
 * the user in only when the typed password equals the base64 token in the password file, then
 * enables the management widgets. Button slots call the Fingerprints operations, which report each
 * step back through showStep. showSpecialStep handles the steps whose texts carry names or change
 * widgets; every other step is looked up in kRows to set a status label, show a box, or both.
 * checkAdmin is set only by a matching password and keeps every tab except the login tab closed
 * until then.
 */
#include "finger.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTextStream>

#include "permission_advice.h"
#include "admin_password.h"
#include "build_traits.h"
#include "channel_seams.h"
#include "window_seams.h"

#ifdef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
#include "ui_finger_lp.h"
#else
#include "ui_finger.h"
#endif

using devchannel::askUser;
using devchannel::tellUser;
using releaseadmin::Ending;
using releaseadmin::FingerCode;
using releaseadmin::fingerCode;
using releaseadmin::Moment;
using releaseadmin::Operation;
using releaseadmin::Step;

namespace {

// Box titles and the table's texts are sources of the "Finger" context, translated when shown.
constexpr const char* kNotice = QT_TRANSLATE_NOOP("Finger", "提示");
// kError is the title only for the rows that name it; every other row takes kNotice by default.
constexpr const char* kError = QT_TRANSLATE_NOOP("Finger", "错误");

// Counted by QString::size in UTF-16 units, so a character outside the Basic Multilingual Plane
// counts as two; on_addFinger rejects a name that is empty or longer than this.
constexpr qsizetype kMaxNameLength = 20;

// Page indices of the regist tab widget as on_regist_currentChanged receives them; they must
// follow the page order of the form.
enum Tab { AdminTab = 0, RegisterTab = 1, DeleteTab = 2, SwitchTab = 3 };

// Whether a row's box comes after the status line is set (LineFirst) or before it (BoxFirst).
enum class Order { LineFirst, BoxFirst };

// What one step shows: a status line, a box, or both in the given order. A row with
// FingerCode::Other stands for every answer that no row of its own names.
struct Row {
    // These three fields are the key that rowOf matches a Step against: operation and moment must
    // be equal, and code may fall back to Other.
    Operation operation;
    Moment moment;
    FingerCode code;
    const char* line;  // nullptr: the status line stays as it is
    const char* box;   // nullptr: no box
    // Only read when box is set.
    Order order = Order::LineFirst;
    // Two rows override this with kError.
    const char* title = kNotice;
};

// Only rowOf reads this table. An exact-code row is found wherever it stands, so order could
// matter only among several Other rows of one pair. A step with no matching row shows nothing: an
// Identify status answering OperationFailed is one example. Switch CommandSent and Sent never
// reach the table, because showSpecialStep takes them first.
const Row kRows[] = {
    {Operation::Refresh, Moment::PrinterBusy, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "打印机错误"), QT_TRANSLATE_NOOP("Finger", "刷新失败，请重试!")},
    {Operation::Refresh, Moment::NoList, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "刷新失败！"), nullptr},

    {Operation::Register, Moment::PrinterBusy, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "打印机链接忙，请重试"), nullptr},
    {Operation::Register, Moment::NamesFetched, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "注册请输入姓名"), nullptr},
    {Operation::Register, Moment::PassStarts, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "请放手指"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::Accepted, QT_TRANSLATE_NOOP("Finger", "请放手指！"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::Ready, QT_TRANSLATE_NOOP("Finger", "请稍候……"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::LiftFinger, QT_TRANSLATE_NOOP("Finger", "请离开手指！"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::PoorImage, QT_TRANSLATE_NOOP("Finger", "图像质量不好，请调整！"), QT_TRANSLATE_NOOP("Finger", "图像质量不好，请重新注册！")},
    {Operation::Register, Moment::Status, FingerCode::FingerExists, QT_TRANSLATE_NOOP("Finger", "该指纹已存在！"), QT_TRANSLATE_NOOP("Finger", "该指纹已存在!"), Order::BoxFirst},
    {Operation::Register, Moment::Status, FingerCode::StoreFull, QT_TRANSLATE_NOOP("Finger", "指纹数量达到上限！"), QT_TRANSLATE_NOOP("Finger", "打印机中指纹数达到上限！"), Order::BoxFirst},
    {Operation::Register, Moment::Status, FingerCode::TimedOut, QT_TRANSLATE_NOOP("Finger", "指纹操作超时！"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::Cancelled, QT_TRANSLATE_NOOP("Finger", "取消指纹操作！"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::Register, Moment::Status, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "添加指纹失败！")},
    {Operation::Register, Moment::Reply, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通讯错误！"), nullptr},
    {Operation::Register, Moment::Reply, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::Register, Moment::Reply, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::Register, Moment::Reply, FingerCode::StoreFull, QT_TRANSLATE_NOOP("Finger", "打印机中指纹数达到上限！"), QT_TRANSLATE_NOOP("Finger", "打印机中指纹数达到上限！")},
    {Operation::Register, Moment::Reply, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "添加指纹指令错误，请重试"), nullptr},

    {Operation::Identify, Moment::Starting, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "请放手指！"), nullptr},
    {Operation::Identify, Moment::PrinterBusy, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "打印机忙，请稍候重试")},
    {Operation::Identify, Moment::CommandSent, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "请放手指"), nullptr},
    {Operation::Identify, Moment::Status, FingerCode::Accepted, QT_TRANSLATE_NOOP("Finger", "请放手指!"), nullptr},
    {Operation::Identify, Moment::Status, FingerCode::Ready, QT_TRANSLATE_NOOP("Finger", "请稍候……"), nullptr},
    {Operation::Identify, Moment::Status, FingerCode::UnknownFinger, QT_TRANSLATE_NOOP("Finger", "该指纹尚未注册"), QT_TRANSLATE_NOOP("Finger", "该指纹尚未注册"), Order::BoxFirst},
    {Operation::Identify, Moment::Status, FingerCode::PoorImage, QT_TRANSLATE_NOOP("Finger", "指纹识别错误"), QT_TRANSLATE_NOOP("Finger", "图像质量不好"), Order::BoxFirst},
    {Operation::Identify, Moment::Status, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通信异常!"), QT_TRANSLATE_NOOP("Finger", "指纹模块通信异常"), Order::BoxFirst},
    {Operation::Identify, Moment::Status, FingerCode::StoreEmpty, QT_TRANSLATE_NOOP("Finger", "无存储指纹!"), nullptr},
    {Operation::Identify, Moment::Status, FingerCode::TimedOut, QT_TRANSLATE_NOOP("Finger", "指纹操作超时!"), nullptr},
    {Operation::Identify, Moment::Reply, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通讯异常！"), nullptr},
    {Operation::Identify, Moment::Reply, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::Identify, Moment::Reply, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::Identify, Moment::Reply, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "验证指令错误！"), nullptr},

    {Operation::DeleteOne, Moment::PrinterBusy, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "打印机忙，请稍候重试")},
    {Operation::DeleteOne, Moment::Accepted, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "请稍候……"), nullptr},
    {Operation::DeleteOne, Moment::Status, FingerCode::StoreEmpty, QT_TRANSLATE_NOOP("Finger", "指纹存储为空！"), nullptr},
    {Operation::DeleteOne, Moment::Status, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通讯错误！"), nullptr},
    {Operation::DeleteOne, Moment::Status, FingerCode::NothingSelected, QT_TRANSLATE_NOOP("Finger", "删除失败，列表为空！"), QT_TRANSLATE_NOOP("Finger", "指纹列表空或者未选中指纹！"),
     Order::BoxFirst, kError},
    {Operation::DeleteOne, Moment::Status, FingerCode::Ready, QT_TRANSLATE_NOOP("Finger", "请稍候……"), nullptr},
    {Operation::DeleteOne, Moment::Status, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::DeleteOne, Moment::Status, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::DeleteOne, Moment::Reply, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通讯错误！"), nullptr},
    {Operation::DeleteOne, Moment::Reply, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::DeleteOne, Moment::Reply, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::DeleteOne, Moment::Reply, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "删除失败，请重试！"), nullptr},

    {Operation::DeleteAll, Moment::PrinterBusy, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "打印机忙，请稍候重试！")},
    {Operation::DeleteAll, Moment::Accepted, FingerCode::Other, QT_TRANSLATE_NOOP("Finger", "请稍候……"), nullptr},
    {Operation::DeleteAll, Moment::Status, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通讯错误！"), nullptr},
    {Operation::DeleteAll, Moment::Status, FingerCode::StoreEmpty, QT_TRANSLATE_NOOP("Finger", "无存储指纹！"), nullptr},
    {Operation::DeleteAll, Moment::Status, FingerCode::Ready, QT_TRANSLATE_NOOP("Finger", "请稍候……"), nullptr},
    {Operation::DeleteAll, Moment::Status, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::DeleteAll, Moment::Status, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::DeleteAll, Moment::Reply, FingerCode::ModuleError, QT_TRANSLATE_NOOP("Finger", "指纹模块通讯错误！"), nullptr},
    {Operation::DeleteAll, Moment::Reply, FingerCode::StoreEmpty, QT_TRANSLATE_NOOP("Finger", "无存储指纹！"), nullptr},
    {Operation::DeleteAll, Moment::Reply, FingerCode::OperationDone, QT_TRANSLATE_NOOP("Finger", "指纹操作成功！"), nullptr},
    {Operation::DeleteAll, Moment::Reply, FingerCode::OperationFailed, QT_TRANSLATE_NOOP("Finger", "指纹操作失败！"), nullptr},
    {Operation::DeleteAll, Moment::Reply, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "删除失败请重试！")},

    {Operation::Switch, Moment::PrinterBusy, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "打印机忙，请稍候……")},
    {Operation::Switch, Moment::NothingChosen, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "请选择操作!")},
    {Operation::Switch, Moment::NotSent, FingerCode::Other, nullptr, QT_TRANSLATE_NOOP("Finger", "打印机被占用请稍候再试!"), Order::LineFirst, kError},
};

// The row of a step: the one naming its answer's code, else its "any other answer" row.
const Row* rowOf(const Step& step)
{
    const FingerCode code = fingerCode(step.answer);
    const Row* anyOther = nullptr;
    for (const Row& row : kRows) {
        // Rows of another operation or moment are skipped, so an Other row of a different pair
        // never applies.
        if (row.operation != step.operation || row.moment != step.moment)
            continue;
        // An exact match returns at once, even when an Other row for the same pair came earlier.
        if (row.code == code)
            return &row;
        // Remembered rather than returned, so a later exact row can still win; with two Other rows
        // the last would be kept.
        if (row.code == FingerCode::Other)
            anyOther = &row;
    }
    // nullptr when the pair has neither an exact row nor an Other row. Example: a Register status
    // starting 6033 returns the PoorImage row, while an unlisted prefix such as 9999 falls to the
    // Other row, which has only a box.
    return anyOther;
}

}  // namespace

// The channel profile is chosen at compile time from kDeviceFileBuild. The DeviceChannel base is
// built before ui and before the fingerprints member, which takes this object as both channel and
// view.
Finger::Finger(QWidget* parent)
    : QDialog(parent),
      DeviceChannel(releaseadmin::build::kDeviceFileBuild ? devchannel::releaseadminDeviceFileProfile()
                                                          : devchannel::releaseadminProfile()),
      ui(new Ui_Finger)
{
    // Must come first: attachStatusLine and openPrinter below use the widgets it creates.
    ui->setupUi(this);
    // Gives the channel a status line made from the login tab's label before any exchange with the
    // printer.
    attachStatusLine(toolwindow::statusLine(ui->informationAdmin, this));
    show();  // on screen while the printer is sought

    // When the printer is not found, the constructor stops here. In the USB build, openPrinter has
    // already written the text and disabled login, and reconnect through on_pushButton_clicked is
    // the way back.
    if (!openPrinter(tr("查找打印机失败，请检查打印机USB连接!")))
        return;
    // A found printer that fails the status check only gets the box; nothing is disabled here.
    if (checkStatus())
        ui->informationAdmin->setText(tr("请验证管理员身份"));
    else
        tellUser(this, tr(kError), tr(releaseadmin::build::kPrinterNotReady));
}

Finger::~Finger()
{
    // ui is owned through a raw pointer and freed only here.
    delete ui;
}

void Finger::closeEvent(QCloseEvent* event)
{
    // Runs on every close, the title-bar button included, so the printer is given back however the
    // window ends. In the USB build, a second call after on_exit_clicked returns at once because
    // deviceOpened is already false.
    releasePrinter();
    QDialog::closeEvent(event);
}

void Finger::changeEvent(QEvent* event)
{
    // The base handles the event first; on a LanguageChange the form's own texts are then reset in
    // the new language.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void Finger::on_exit_clicked()
{
    // Released before close, which releases once more through closeEvent.
    releasePrinter();
    close();
}

void Finger::on_pushButton_clicked()
{
    // The effect depends on the transport part built in: the USB part reopens the device and logs
    // the administrator out, while the device-file part only checks the status.
    reconnect();
}

void Finger::on_regist_currentChanged(int index)
{
    // The login tab is always allowed, which also ends the nested call that setCurrentIndex below
    // makes.
    if (index == AdminTab)
        return;
    // Before login, any other tab snaps back to the login tab; setCurrentIndex re-enters this slot
    // with AdminTab.
    if (!checkAdmin) {
        ui->regist->setCurrentIndex(AdminTab);
        return;
    }
    // The register and delete tabs each set their label and fetch names; any other index,
    // SwitchTab among them, returns without a printer exchange.
    if (index == RegisterTab)
        ui->information->setText(tr("指纹注册与验证"));
    else if (index == DeleteTab)
        ui->information2->setText(tr("指纹删除"));
    else
        return;
    // Fetched on every visit to these tabs. refreshList rejects an answer that is not a name list,
    // so a failed fetch only changes the two labels.
    fingerName = fingerprints.names();
    refreshList(fingerName);
}

// Takes the answer by value, so the caller's buffer, fingerName included, is not changed here.
void Finger::refreshList(QByteArray answer)
{
    // Any answer whose prefix is not the name-list code, an empty one from a failed exchange
    // included, leaves the lists and counters as they were.
    if (fingerCode(answer) != FingerCode::NameList) {
        ui->information->setText(tr("刷新失败"));
        ui->information2->setText(tr("刷新失败"));
        return;
    }
    // Both lists are cleared before refilling, so no names from an earlier answer remain.
    ui->listName->clear();
    ui->listName_2->clear();
    const QList<QByteArray> entries = releaseadmin::nameEntries(answer);
    // An answer of exactly the header plus one closing byte means no names, and the counters show
    // 0. Example: the 13 bytes 6007, a separator, Ann-Bob and a closing byte give the entries Ann
    // and Bob and a count of 2.
    const qsizetype count = releaseadmin::isEmptyNameList(answer) ? 0 : entries.size();
    ui->lcdNumber->display(static_cast<int>(count));
    ui->lcdNumber_2->display(static_cast<int>(count));
    for (const QByteArray& entry : entries) {
        // The same decoded text goes into both lists, so the register tab and the delete tab list
        // the same names.
        const QString name = releaseadmin::build::decodeUpToZero(entry);
        ui->listName->addItem(name);
        ui->listName_2->addItem(name);
    }
    // Paints at once rather than when the event loop next runs.
    repaint();
}

void Finger::on_modFinger_clicked()
{
    // refresh shows its own steps; this slot only keeps the answer and refills the lists.
    const releaseadmin::Outcome outcome = fingerprints.refresh();
    // A busy printer leaves fingerName and the lists as they were.
    if (outcome.ending == Ending::PrinterBusy)
        return;
    // Kept even when every attempt failed, so fingerName then holds the last answer that was not a
    // list.
    fingerName = outcome.answer;
    // Only an answered refresh refills the lists.
    if (outcome.ending == Ending::Answered)
        refreshList(fingerName);
}

void Finger::on_adminButton_clicked()
{
    const releaseadmin::PasswordFileLocation& location = releaseadmin::passwordFileLocation();
    // A missing password file is first created with defaults, so the open below can find it.
    if (!QFile::exists(location.path))
        releaseadmin::createDefaultPasswordFile();

    QFile file(location.path);
    // Opened for writing too, so a file the user may read but not write fails here as well as in
    // the change-password dialog.
    if (!file.open(QIODevice::ReadWrite)) {
        // The tool's own words first, then why and what to do.
        const QString why = permission::writeAdvice(location.path);
        // The advice is added on a new line only when writeAdvice returns some; the window then
        // closes.
        tellUser(this, tr(kError), why.isEmpty() ? tr("配置文件错误!") : tr("配置文件错误!") + u'\n' + why);
        close();
        return;
    }
    QByteArray token;
    // Reads the first whitespace-separated word. That is the whole token ediepwd writes, because
    // base64 holds no whitespace.
    QTextStream(&file) >> token;
    const QString typed = ui->pssd->text();
    file.close();
    // Reverses what ediepwd stores: the base64 is decoded, and the result is cut by decodeUpToZero
    // into text.
    const QString stored = releaseadmin::build::decodeUpToZero(QByteArray::fromBase64(token));

    // Plain string comparison. On success the field is cleared so the password does not stay in
    // the field.
    if (typed == stored) {
        checkAdmin = true;
        ui->pssd->clear();
        ui->informationAdmin->setText(tr("管理员认证成功"));
        // From here on, checkAdmin also lets the other tabs open.
        enableManagement();
        return;
    }
    tellUser(this, tr(kError), tr("密码错误!"));
    ui->pssd->clear();
    // A wrong password also clears an earlier login for the tab check, so the other tabs snap back
    // again.
    checkAdmin = false;
}

void Finger::enableManagement()
{
    // Twelve widgets in all, both name lists among them. A management widget added to the form
    // must also be added here, or it keeps its form state.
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
    // The one dialog member is shown without blocking and reused on each click, so its fields keep
    // what they held when it last closed.
    pass.show();
}

void Finger::on_open_clicked(bool checked)
{
    // Unchecking also emits clicked with false; only the button becoming checked acts.
    if (!checked)
        return;
    // The checked button is disabled so it cannot be clicked again, and its partner is enabled.
    // The switch button is enabled again after a CommandSent step disabled it.
    ui->open->setEnabled(false);
    ui->close->setEnabled(true);
    ui->identifySwitch->setEnabled(true);
}

void Finger::on_close_clicked(bool checked)
{
    if (!checked)
        return;
    // Mirror of on_open_clicked.
    ui->close->setEnabled(false);
    ui->open->setEnabled(true);
    ui->identifySwitch->setEnabled(true);
}

void Finger::on_identifySwitch_clicked()
{
    // Left empty when neither button is checked, and switchRelease then reports NothingChosen;
    // open is tested first.
    std::optional<bool> on;
    if (ui->open->isChecked())
        on = true;
    else if (ui->close->isChecked())
        on = false;
    fingerprints.switchRelease(on);
}

void Finger::on_addFinger_clicked()
{
    const QString name = ui->addName->text();
    // Checked before any printer exchange: an empty name or one longer than kMaxNameLength only
    // gets a box.
    if (name.isEmpty() || name.size() > kMaxNameLength) {
        tellUser(this, tr(kNotice), tr("请输入正确的名称！"));
        return;
    }
    const releaseadmin::Outcome outcome = fingerprints.registerFinger(name);
    // Only a finished registration whose final status is Registered refreshes the lists. Busy,
    // refused, duplicate and timed-out runs leave them alone, because their steps were already
    // shown.
    if (outcome.ending != Ending::Answered || outcome.code != FingerCode::Registered)
        return;
    // The names are fetched again from the printer rather than adding the new name locally.
    refreshList(fingerprints.names());
    repaint();
}

void Finger::on_ensureFinger_clicked()
{
    // The outcome is not used; everything the user sees comes through showStep.
    fingerprints.identifyFinger();
}

void Finger::on_delFinger_clicked()
{
    // Taken from the delete tab's list; the confirmation question and the delete command both use
    // this same text.
    const QString name = ui->listName_2->currentText();
    if (!askUser(this, tr("删除指纹确认"), releaseadmin::build::deleteOneQuestion(name)))
        return;
    const releaseadmin::Outcome outcome = fingerprints.deleteOneFinger(name);
    // Refetched only when the final status was DeletedOne.
    if (outcome.ending != Ending::Answered || outcome.code != FingerCode::DeletedOne)
        return;
    refreshList(fingerprints.names());
    repaint();
}

void Finger::on_delAllFingers_clicked()
{
    if (!askUser(this, tr("删除指纹确认"), tr("您是否要删除全部的指纹？")))
        return;
    // No refetch follows; the DeletedAll step empties both lists itself in showSpecialStep.
    fingerprints.deleteAllFingers();
}

void Finger::repaintNow()
{
    // Fingerprints calls this between steps so that new texts appear while it is still looping.
    repaint();
}

void Finger::showStep(const Step& step)
{
    // Special steps are tried first; a step they handle never reaches the table.
    if (showSpecialStep(step))
        return;
    const Row* row = rowOf(step);
    if (row == nullptr)
        return;
    // Delete operations write on the delete tab's label, and all other operations write on the
    // register tab's label.
    QLabel* line = step.operation == Operation::DeleteOne || step.operation == Operation::DeleteAll
                       ? ui->information2
                       : ui->information;
    // With BoxFirst the box comes before the line is set, as for a Register status answering
    // FingerExists. With LineFirst, as for a PoorImage registration, the line changes first.
    if (row->box != nullptr && row->order == Order::BoxFirst)
        tellUser(this, tr(row->title), tr(row->box));
    if (row->line != nullptr)
        line->setText(tr(row->line));
    if (row->box != nullptr && row->order == Order::LineFirst)
        tellUser(this, tr(row->title), tr(row->box));
}

// The steps that show more than fixed texts: names in the texts, lists and buttons changed.
bool Finger::showSpecialStep(const Step& step)
{
    const FingerCode code = fingerCode(step.answer);
    // A successful refresh also clears the name input.
    if (step.operation == Operation::Refresh && step.moment == Moment::ListCame) {
        ui->information->setText(tr("刷新成功！"));
        ui->addName->clear();
    } else if (step.operation == Operation::Register && step.moment == Moment::NameTaken) {
        // step.name is the name the registration asked for.
        tellUser(this, tr(kNotice), tr("名称%1已存在！").arg(step.name));
        ui->addName->clear();
    } else if (step.operation == Operation::Register && step.moment == Moment::Accepted) {
        // The text comes from the build traits rather than from a literal here.
        ui->information->setText(tr(releaseadmin::build::kRegistrationAccepted));
    } else if (step.operation == Operation::Register && step.moment == Moment::Status &&
               code == FingerCode::Registered) {
        // One text serves both the box and the register tab's line.
        const QString done = tr("%1 的指纹添加成功！").arg(step.name);
        tellUser(this, tr(kNotice), done);
        ui->information->setText(done);
    } else if (step.operation == Operation::Identify && step.moment == Moment::Status &&
               code == FingerCode::Identified) {
        // The name is what follows the five header bytes, without the last byte.
        const QByteArray who = releaseadmin::identifiedName(step.answer);
        // A zero byte in the name ends the whole text there, the success words with it.
        const qsizetype nameEnd = who.indexOf('\0');
        // Example: when who holds Ann, then a zero byte, then more bytes, only Ann is shown; when
        // who holds Ann with no zero byte, Ann is shown with the success words.
        const QString done = nameEnd >= 0 ? releaseadmin::build::decode(who.left(nameEnd))
                                          : tr("%1指纹验证成功 !").arg(releaseadmin::build::decode(who));
        tellUser(this, tr(kNotice), done);
        ui->information->setText(done);
    } else if (step.operation == Operation::DeleteOne && step.moment == Moment::Status &&
               code == FingerCode::DeletedOne) {
        // The box names the deleted entry, while the line stays generic.
        tellUser(this, tr(kNotice), tr("删除%1成功!!!").arg(step.name));
        ui->information2->setText(tr("删除完成！"));
    } else if (step.operation == Operation::DeleteAll && step.moment == Moment::Status &&
               code == FingerCode::DeletedAll) {
        tellUser(this, tr(kNotice), tr("删除成功"));
        // The lists are emptied locally instead of being fetched again.
        ui->listName->clear();
        ui->listName_2->clear();
        ui->information2->setText(tr("全部删除完成！"));
    } else if (step.operation == Operation::Switch && step.moment == Moment::CommandSent) {
        ui->identifySwitch->setEnabled(false);  // until a radio button is chosen again
    } else if (step.operation == Operation::Switch && step.moment == Moment::Sent) {
        // step.on holds the chosen state; CommandSent and Sent share the same Step.
        tellUser(this, tr(kNotice), step.on ? tr("打印机指纹识别功能已打开!")
                                        : tr("打印机指纹识别功能已关闭!"));
    } else {
        // Every other step, Switch NotSent included, goes to the table.
        return false;
    }
    return true;
}
