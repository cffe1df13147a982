/*
 * Bridges the device channel's status and box callbacks to widgets. statusLine sets a label's text
 * and repaints a window, and messageBox shows a modal QMessageBox and maps its answer.
 */
#include "window_seams.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace toolwindow {

devchannel::StatusLine statusLine(QLabel* informationAdmin, QWidget* window)
{
    // Both lambdas capture raw pointers, so the label and the window must outlive the returned
    // callbacks.
    return {[informationAdmin](const QString& text) { informationAdmin->setText(text); },
            [window] { window->repaint(); }};
}

devchannel::BoxButton messageBox(QWidget* parent, devchannel::BoxKind kind, const QString& title,
                                 const QString& text)
{
    QMessageBox::StandardButton chosen = QMessageBox::NoButton;
    if (kind == devchannel::BoxKind::Question)
        chosen = QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    else
        chosen = QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    // Any answer other than Ok counts as Cancel.
    return chosen == QMessageBox::Ok ? devchannel::BoxButton::Ok : devchannel::BoxButton::Cancel;
}

}  // namespace toolwindow
