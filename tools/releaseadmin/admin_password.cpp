#include "admin_password.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_traits.h"

namespace releaseadmin {

PasswordFileLocation& passwordFileLocation()
{
    static PasswordFileLocation location{build::kPasswordDirectory, build::kPasswordPath, build::kPasswordFileMode};
    return location;
}

namespace {

// Creates `path` and every missing folder above it with `mode` (the umask aside); a folder that
// exists keeps its owner and mode.
bool makeFolder(const QByteArray& path, mode_t mode)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeFolder(path.left(slash), kParentFolderMode))
        return false;
    return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0;
}

}  // namespace

void createDefaultPasswordFile()
{
    const PasswordFileLocation& location = passwordFileLocation();
    const QByteArray directory = QFile::encodeName(location.directory);
    const QByteArray path = QFile::encodeName(location.path);

    if (!makeFolder(directory, build::kPasswordDirectoryMode))
        return;
    // Never over an existing file: another login may have just written it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, location.fileMode);
    if (fd < 0)
        return;
    const QByteArray token = kDefaultPassword.toBase64();
    const bool written = ::fchmod(fd, location.fileMode) == 0 && ::write(fd, token.constData(), token.size()) == token.size();
    ::close(fd);
    if (!written)
        ::unlink(path.constData());
}

}  // namespace releaseadmin
