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

// Folders missing above the password folder are made with this mode.
inline constexpr mode_t kParentFolderMode = 0755;

// Creates the password folder (and any missing folder above it) and the file with the default
// password and the build's modes, by direct calls (no shell); what exists is left as it is.
// Gives up quietly, like the shell commands did: the open at the login that follows reports
// the failure. The install normally provides the file, so this runs only where it did not.
void createDefaultPasswordFile();

}  // namespace releaseadmin
