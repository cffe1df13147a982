// What the channel of every build does, whichever port it goes through: one exchange, one
// write, and the status probe that writes the window's status line.
#pragma once

#include <QByteArray>
#include <QString>

#include "channel_profile.h"
#include "channel_seams.h"
#include "printer_port.h"

namespace devchannel {

class PrinterChannel {
public:
    static constexpr int kStatusAttempts = 5;

    virtual ~PrinterChannel() = default;
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // One command out, one answer back; failures come back as answer texts (see the profile).
    QByteArray writeAndReadPrinter(const QByteArray& command);
    // One command out, nothing read back; true when it was sent.
    bool onlyWriteToPrinter(const QByteArray& command);
    // Asks "Status?" up to five times; true once the printer reports ready ("0001").
    bool checkStatus();

protected:
    explicit PrinterChannel(ChannelProfile profile);
    // checkStatus writes into this line and repaints its window after every retry.
    void attachStatusLine(StatusLine informationAdmin);
    const ChannelProfile& profile() const { return profile_; }
    // The port that the next exchange goes through.
    virtual PrinterPort& port() = 0;

private:
    void showStatus(const QString& text);

    ChannelProfile profile_;
    StatusLine statusLine_;
};

}  // namespace devchannel
