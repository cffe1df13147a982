/*
 * Runs the operations every build shares on top of the port() a subclass returns.
 * writeAndReadPrinter and onlyWriteToPrinter pass straight to that port. checkStatus polls it with
 * the status query and reports through the StatusLine callbacks given to attachStatusLine. An
 * empty show or repaint callback turns that part of the reporting off.
 */
#include "printer_channel.h"

#include <QCoreApplication>

#include <utility>

namespace devchannel {

namespace {

constexpr std::chrono::seconds kStatusRetryPause{1};

}  // namespace

PrinterChannel::PrinterChannel(ChannelProfile profile) : profile_(std::move(profile)) {}

void PrinterChannel::attachStatusLine(StatusLine informationAdmin)
{
    statusLine_ = std::move(informationAdmin);
}

void PrinterChannel::showStatus(const QString& text)
{
    if (statusLine_.show)
        statusLine_.show(text);
}

QByteArray PrinterChannel::writeAndReadPrinter(const QByteArray& command)
{
    return port().exchange(command);
}

bool PrinterChannel::onlyWriteToPrinter(const QByteArray& command)
{
    return port().send(command);
}

bool PrinterChannel::checkStatus()
{
    const StatusTexts& texts = profile_.statusTexts;
    // Worked case: busy, busy, ready shows the busy text twice, repaints and pauses after each,
    // then returns true on the third attempt.
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        const QByteArray answer = writeAndReadPrinter(kStatusQuery);
        if (answer.startsWith(kReady)) {
            showStatus(QCoreApplication::translate("devchannel", texts.ready));
            return true;
        }
        if (answer.startsWith(kWarmingUp))
            showStatus(QCoreApplication::translate("devchannel", texts.warmingUp));
        else if (answer.startsWith(kBusy))
            showStatus(QCoreApplication::translate("devchannel", texts.busy));
        else if (answer.isEmpty())
            showStatus(QCoreApplication::translate("devchannel", texts.connecting));
        // Channel failure answers and other codes leave the line as it is.
        if (statusLine_.repaint)
            statusLine_.repaint();
        if (profile_.pauseBetweenStatusAttempts)
            pause(kStatusRetryPause);
    }
    // The failure keeps its words; when permission kept the printer out of reach, why and what
    // to do follow.
    const QString why = port().whyUnreachable();
    const QString failed = QCoreApplication::translate("devchannel", texts.failed);
    showStatus(why.isEmpty() ? failed : failed + u'\n' + why);
    return false;
}

}  // namespace devchannel
