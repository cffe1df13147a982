#include "admin_password.h"

#include <QFile>
#include <QTextStream>

#include <sys/stat.h>

#include "build_traits.h"

namespace releaseadmin {

PasswordFileLocation& passwordFileLocation()
{
    static PasswordFileLocation location{build::kPasswordDirectory, build::kPasswordPath, build::kPasswordFileMode};
    return location;
}

void createDefaultPasswordFile()
{
    const PasswordFileLocation& location = passwordFileLocation();
    const QByteArray directory = QFile::encodeName(location.directory);
    const QByteArray path = QFile::encodeName(location.path);

    ::mkdir(directory.constData(), 0700);
    QFile file(location.path);
    if (file.open(QIODevice::ReadWrite)) {
        QTextStream(&file) << kDefaultPassword.toBase64();
        file.close();
        ::chmod(path.constData(), location.fileMode);
    }
    ::chmod(directory.constData(), build::kPasswordDirectoryMode);
}

}  // namespace releaseadmin
