// Why a tool may not do what it was asked, and what the user can do about it: the one home of
// that advice for every tool, in the user's language (translation context "permission").
#pragma once

#include <QString>

namespace permission {

// Why `path` cannot be opened for writing now, and what to do: join the group that owns it (or
// log in again when the membership is not in force yet), restore the install's owners and
// modes, or reinstall when it is missing. Empty when it can be opened.
QString writeAdvice(const QString& path);

// Why the printer's device file `path` cannot be opened, when that is a matter of permission,
// and what to do (join the device's group, or log in again); empty for any other cause, such
// as no printer plugged in.
QString deviceAdvice(const QString& path);

// Why an action that only members of `group` may take was refused, and what to do; empty when
// the user is root or in force a member, so that the refusal has another reason.
QString groupAdvice(const QString& group);

}  // namespace permission
