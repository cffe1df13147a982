// The texts and places that differ between releaseadmin's two builds: the bulk build (libusb,
// printer held open) and the device-file build (/dev/usb/lp0 only), which its CMake target
// compiles with VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY. What differs in talking to the printer is
// the window's transport file (finger_usb.cpp, finger_device_file.cpp).
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace releaseadmin::build {

#ifdef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
inline constexpr bool kDeviceFileBuild = true;
inline const QString kPasswordDirectory = QStringLiteral("/usr/lib/qiro/.ad");
inline const QString kPasswordPath = QStringLiteral("/usr/lib/qiro/.ad/.ppds");
inline constexpr mode_t kPasswordFileMode = 0600;
inline const QString kPrinterNotReady = QStringLiteral("打印机链接异常！");
inline const QString kRegistrationAccepted = QStringLiteral("请稍候……");
inline QString deleteOneQuestion(const QString& name)
{
    return QStringLiteral("您是否要删除") + name + QStringLiteral("的指纹？");
}
// Names and passwords are text in the system's 8-bit code page.
inline QString decode(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}
#else
inline constexpr bool kDeviceFileBuild = false;
inline const QString kPasswordDirectory = QStringLiteral("/opt/velqor/tb7350dn/bin/usb/.ad");
inline const QString kPasswordPath = QStringLiteral("/opt/velqor/tb7350dn/bin/usb/.ad/.ppds_d");
inline constexpr mode_t kPasswordFileMode = 0666;
inline const QString kPrinterNotReady = QStringLiteral("打印机USB连接异常！");
inline const QString kRegistrationAccepted = QStringLiteral("请放手指!");
inline QString deleteOneQuestion(const QString&)
{
    return QStringLiteral("您是否要删除该指纹??");
}
inline QString decode(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}
#endif

// The directory is made owner-only in both builds, as it always was.
inline constexpr mode_t kPasswordDirectoryMode = 0600;

// Bytes up to the first zero byte, as text of this build.
inline QString decodeUpToZero(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return decode(end < 0 ? bytes : bytes.left(end));
}

}  // namespace releaseadmin::build
