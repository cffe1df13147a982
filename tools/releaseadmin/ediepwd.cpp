#include "ediepwd.h"

#include <QFile>

#include "permission_advice.h"
#include "admin_password.h"
#include "channel_seams.h"

#ifdef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
#include "ui_ediepwd_lp.h"
#else
#include "ui_ediepwd.h"
#endif

namespace {
constexpr qsizetype kMinPasswordLength = 4;
constexpr qsizetype kMaxPasswordLength = 40;
}  // namespace

ediepwd::ediepwd(QWidget* parent) : QDialog(parent), ui(new Ui_ediepwd)
{
    ui->setupUi(this);
}

ediepwd::~ediepwd()
{
    delete ui;
}

void ediepwd::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void ediepwd::on_cancel_clicked()
{
    hide();
    close();
}

// The rules look at the confirmation only, then at the two texts being equal.
QString ediepwd::refusal(const QString& newText, const QString& confirmation) const
{
    if (confirmation.isEmpty())
        return tr("输入密码为空!");
    if (confirmation.size() > kMaxPasswordLength)
        return tr("输入密码过长!");
    if (confirmation.size() < kMinPasswordLength)
        return tr("输入密码过短!");
    if (confirmation != newText)
        return tr("两次输入密码不同，请重新输入!");
    return {};
}

void ediepwd::on_ok_clicked()
{
    // Opened without truncation: the stored password stays until the new one passed its checks.
    QFile file(releaseadmin::passwordFileLocation().path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        const QString why = permission::writeAdvice(file.fileName());
        devchannel::tellUser(this, tr("提示"), why.isEmpty() ? tr("文件丢失，请重新安装!") : tr("文件丢失，请重新安装!") + u'\n' + why);
        close();
        return;
    }
    const QString newText = ui->pssdedit->text();
    const QString problem = refusal(newText, ui->pssdedit2->text());
    if (!problem.isEmpty()) {
        file.close();
        devchannel::tellUser(this, tr("错误"), problem);
        ui->pssdedit->clear();
        ui->pssdedit2->clear();
        return;
    }
    // Written over the old token and only then cut to length: a failed write never leaves an
    // empty file, which would let an empty password in.
    const QByteArray token = newText.toUtf8().toBase64();
    const bool stored = file.write(token) == token.size() && file.resize(token.size());
    file.close();
    if (!stored) {
        devchannel::tellUser(this, tr("提示"), tr("文件丢失，请重新安装!"));
        close();
        return;
    }
    devchannel::tellUser(this, tr("提示"), tr("密码修改成功，请使用新密码!"));
    close();
}
