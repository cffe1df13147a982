// What differs between the tools' copies of the channel, as data for the one implementation.
#pragma once

#include <QByteArray>
#include <QString>

namespace devchannel {

// The lines checkStatus writes into `informationAdmin`: source texts of the "devchannel"
// translation context, translated when shown.
struct StatusTexts {
    const char* ready;       // "0001"
    const char* warmingUp;   // "1003"
    const char* busy;        // "0003"
    const char* connecting;  // empty answer
    const char* failed;      // after the last attempt
};

struct ChannelProfile {
    // Size of the answer buffer of one bulk read, and so the longest answer.
    unsigned int answerBufferSize = 8192;
    // true: the answer is exactly the received bytes, zero bytes included (netipset);
    // false: the buffer's text up to its first zero byte.
    bool answerIsReceivedBytes = false;
    // Wait 1 s after each checkStatus attempt that did not bring "ready".
    bool pauseBetweenStatusAttempts = true;
    // Transport log lines (usb_communicate); netipset keeps silent.
    bool logTransport = true;
    // Debug log lines of writeAndReadPrinter for a failed send / a zero-byte read; empty: none.
    QString sendErrorLog;
    QString readErrorLog;
    // onlyWriteToPrinter sends at most this many bytes of the command; 0: all of it.
    int onlyWriteLimit = 0;
    // Answer of a device-file exchange that could not start (file missing, closed, unwritable).
    QByteArray deviceFileFailure = "xxxx";
    StatusTexts statusTexts;
};

// The three tools on the bulk transport, and releaseadmin's device-file build.
ChannelProfile releaseadminProfile();
ChannelProfile marginadjustProfile();
ChannelProfile netipsetProfile();
ChannelProfile releaseadminDeviceFileProfile();

}  // namespace devchannel
