#include "channel_profile.h"

namespace devchannel {

namespace {

StatusTexts connectionTexts()
{
    return {QStringLiteral("打印机连接成功！"), QStringLiteral("打印机正在预热请稍候！"),
            QStringLiteral("打印机忙，请稍候……"), QStringLiteral("正在连接打印机……"),
            QStringLiteral("打印机连接失败")};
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
    profile.statusTexts = {QStringLiteral("打印机链接成功！"), QStringLiteral("打印机正在预热请稍候！"),
                           QStringLiteral("打印机忙，请稍候……"), QStringLiteral("正在链接打印机……"),
                           QStringLiteral("打印机链接失败")};
    return profile;
}

}  // namespace devchannel
