// The widget side of the device channel's seams (devchannel/channel_seams.h): the channel and
// the tools' slots write status lines and ask for boxes; these put them on screen.
#pragma once

#include "channel_seams.h"

class QLabel;

namespace toolwindow {

// `informationAdmin` shows the channel's status texts; `window` is repainted at once.
devchannel::StatusLine statusLine(QLabel* informationAdmin, QWidget* window);

// A modal QMessageBox: information with the single button Ok and no default button, or a
// question with Ok and Cancel. Each program installs it as devchannel::seams().messageBox.
devchannel::BoxButton messageBox(QWidget* parent, devchannel::BoxKind kind, const QString& title,
                                 const QString& text);

}  // namespace toolwindow
