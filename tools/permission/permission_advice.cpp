#include "permission_advice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "printchain/paths.h"

namespace permission {

namespace {

QString userName()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
}

// Whether the process holds `gid` now, its own group or one of the groups the login gave it
// (the kernel's list, /proc/self/status).
bool inForce(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (!line.startsWith("Groups:"))
            continue;
        for (const QByteArray& group : line.mid(7).simplified().split(' '))
            if (!group.isEmpty() && group.toUInt() == gid)
                return true;
        return false;
    }
    return false;
}

// Whether the group database lists the user as a member of `group`.
bool listedIn(const group& g, const QString& user)
{
    for (char** member = g.gr_mem; member && *member; ++member)
        if (QString::fromLocal8Bit(*member) == user)
            return true;
    return false;
}

// The advice for a group whose members may do what was refused; empty when the user has it.
QString adviceFor(const group& g)
{
    if (::geteuid() == 0 || inForce(g.gr_gid))
        return {};
    const QString name = QString::fromLocal8Bit(g.gr_name);
    const QString user = userName();
    if (listedIn(g, user))
        return QCoreApplication::translate("permission", "您已加入 %1 组，但当前登录尚未生效：请注销后重新登录。").arg(name);
    return QCoreApplication::translate("permission", "您不是 %1 组的成员：请管理员运行 sudo adduser %2 %1，然后注销并重新登录。").arg(name, user);
}

// The group of `path`, or of the nearest folder above it that can be examined.
bool owningGroup(QString path, group* result, std::vector<char>& buffer)
{
    struct stat st {};
    while (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
    group* found = nullptr;
    buffer.resize(16384);
    return ::getgrgid_r(st.st_gid, result, buffer.data(), buffer.size(), &found) == 0 && found;
}

QString fileAdvice(const QString& path, int error)
{
    const QString layout = QString::fromUtf8(printchain::paths::kBin) + QStringLiteral("/velqor-layout");
    if (error == ENOENT)
        return QCoreApplication::translate("permission", "%1 不存在：请重新安装 velqor-tb7350dn-driver 软件包，或以 root 身份运行 %2。").arg(path, layout);
    if (error == EROFS)
        return QCoreApplication::translate("permission", "%1 所在的文件系统是只读的。").arg(path);
    if (error != EACCES && error != EPERM)
        return QCoreApplication::translate("permission", "%1：%2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    group g {};
    std::vector<char> buffer;
    if (owningGroup(path, &g, buffer) && g.gr_gid != 0) {
        const QString advice = adviceFor(g);
        if (!advice.isEmpty())
            return QCoreApplication::translate("permission", "没有修改 %1 的权限。").arg(path) + advice;
    }
    return QCoreApplication::translate("permission", "没有修改 %1 的权限：请管理员以 root 身份运行 %2，恢复安装时的所有者和权限。").arg(path, layout);
}

}  // namespace

QString writeAdvice(const QString& path)
{
    // Opened as the tool opens it, but never created or cut.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return fileAdvice(path, errno);
}

QString deviceAdvice(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EACCES && errno != EPERM)
        return {};
    const QString lead = QCoreApplication::translate("permission", "没有使用打印机 %1 的权限。").arg(path);
    group g {};
    std::vector<char> buffer;
    if (owningGroup(path, &g, buffer) && g.gr_gid != 0) {
        const QString advice = adviceFor(g);
        if (!advice.isEmpty())
            return lead + advice;
    }
    return lead + QCoreApplication::translate("permission", "请管理员检查它的所有者和权限。");
}

QString groupAdvice(const QString& groupName)
{
    group g {};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrnam_r(QFile::encodeName(groupName).constData(), &g, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // CUPS asks the group database, so a membership counts at once, without a new login.
    const passwd* user = ::getpwuid(::geteuid());
    if (::geteuid() == 0 || listedIn(g, userName()) || (user && user->pw_gid == g.gr_gid))
        return {};
    return adviceFor(g);
}

}  // namespace permission
