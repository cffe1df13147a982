/*
 * Builds each tool's ChannelProfile; every profile starts from the struct's defaults and changes
 * only what differs for that tool. The three bulk-transport profiles share one set of status
 * texts, while the device-file build carries its own five texts and the failure answer "0003"
 * instead of the default. QT_TRANSLATE_NOOP only marks each text for the "devchannel" context and
 * leaves the source string as it is.
 */
#include "channel_profile.h"

#include <QtGlobal>

namespace devchannel {

namespace {

StatusTexts connectionTexts()
{
    return {QT_TRANSLATE_NOOP("devchannel", "打印机连接成功！"),
            QT_TRANSLATE_NOOP("devchannel", "打印机正在预热请稍候！"),
            QT_TRANSLATE_NOOP("devchannel", "打印机忙，请稍候……"),
            QT_TRANSLATE_NOOP("devchannel", "正在连接打印机……"),
            QT_TRANSLATE_NOOP("devchannel", "打印机连接失败")};
}

}  // namespace

ChannelProfile releaseadminProfile()
{
    ChannelProfile profile;
    profile.sendErrorLog = QStringLiteral("send libusb error ");
    profile.readErrorLog = QStringLiteral("read libusb error");
    profile.statusTexts = connectionTexts();
    return profile;
}

ChannelProfile marginadjustProfile()
{
    ChannelProfile profile;
    profile.sendErrorLog = QStringLiteral("send error");
    profile.readErrorLog = QStringLiteral("read error");
    profile.statusTexts = connectionTexts();
    return profile;
}

ChannelProfile netipsetProfile()
{
    ChannelProfile profile;
    // netipset reads at most 512 bytes per answer, takes them exactly as received, does not wait
    // between status attempts and asks for a silent transport; its error log texts stay empty, so
    // no such lines are written.
    profile.answerBufferSize = 512;
    profile.answerIsReceivedBytes = true;
    profile.pauseBetweenStatusAttempts = false;
    profile.logTransport = false;
    profile.onlyWriteLimit = 19;  // "SetIP=" + twelve address bytes + ";"
    profile.statusTexts = connectionTexts();
    return profile;
}

ChannelProfile releaseadminDeviceFileProfile()
{
    ChannelProfile profile;
    profile.deviceFileFailure = "0003";
    profile.statusTexts = {QT_TRANSLATE_NOOP("devchannel", "打印机链接成功！"),
                           QT_TRANSLATE_NOOP("devchannel", "打印机正在预热请稍候！"),
                           QT_TRANSLATE_NOOP("devchannel", "打印机忙，请稍候……"),
                           QT_TRANSLATE_NOOP("devchannel", "正在链接打印机……"),
                           QT_TRANSLATE_NOOP("devchannel", "打印机链接失败")};
    return profile;
}

}  // namespace devchannel
