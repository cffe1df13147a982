// The administrator password file: one Base64 token, no line end. The default password is
// written only when the file is missing at a login.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace releaseadmin {

struct PasswordFileLocation {
    QString directory;
    QString path;
    mode_t fileMode;
};

// The location of this build; tests point it into a scratch directory.
PasswordFileLocation& passwordFileLocation();

inline const QByteArray kDefaultPassword = "5094";

// Creates the directory and the file with the default password and the build's modes, by
// direct calls (no shell). Gives up quietly, like the shell commands did: the open at the
// login that follows reports the failure.
void createDefaultPasswordFile();

}  // namespace releaseadmin
