#include "printer_channel.h"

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
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        const QByteArray answer = writeAndReadPrinter(kStatusQuery);
        if (answer.startsWith(kReady)) {
            showStatus(texts.ready);
            return true;
        }
        if (answer.startsWith(kWarmingUp))
            showStatus(texts.warmingUp);
        else if (answer.startsWith(kBusy))
            showStatus(texts.busy);
        else if (answer.isEmpty())
            showStatus(texts.connecting);
        // Channel failure answers and other codes leave the line as it is.
        if (statusLine_.repaint)
            statusLine_.repaint();
        if (profile_.pauseBetweenStatusAttempts)
            pause(kStatusRetryPause);
    }
    showStatus(texts.failed);
    return false;
}

}  // namespace devchannel
