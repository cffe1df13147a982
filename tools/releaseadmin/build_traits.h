// The texts and places that differ between releaseadmin's two builds: the bulk build (libusb,
// printer held open) and the device-file build (/dev/usb/lp0 only), which its CMake target
// compiles with VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY. What differs in talking to the printer is
// the window's transport file (finger_usb.cpp, finger_device_file.cpp). Texts are Finger's
// sources for translation.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <sys/types.h>

#include "printchain/paths.h"

namespace releaseadmin::build {

#ifdef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
inline constexpr bool kDeviceFileBuild = true;
inline constexpr const char* kProgramName = "releaseadmin-lp";
inline const QString kPasswordDirectory = QString::fromUtf8(printchain::paths::kDeviceFilePasswordDir);
inline const QString kPasswordPath = QString::fromUtf8(printchain::paths::kDeviceFilePasswordFile);
inline constexpr mode_t kPasswordFileMode = 0600;
inline constexpr const char* kPrinterNotReady = QT_TRANSLATE_NOOP("Finger", "打印机链接异常！");
inline constexpr const char* kRegistrationAccepted = QT_TRANSLATE_NOOP("Finger", "请稍候……");
inline QString deleteOneQuestion(const QString& name)
{
    return QCoreApplication::translate("Finger", "您是否要删除%1的指纹？").arg(name);
}
// Names and passwords are text in the system's 8-bit code page.
inline QString decode(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}
#else
inline constexpr bool kDeviceFileBuild = false;
inline constexpr const char* kProgramName = "releaseadmin";
inline const QString kPasswordDirectory = QString::fromUtf8(printchain::paths::kPasswordDir);
inline const QString kPasswordPath = QString::fromUtf8(printchain::paths::kPasswordFile);
// Never writable by others: anyone could set the administrator password.
inline constexpr mode_t kPasswordFileMode = 0660;
inline constexpr const char* kPrinterNotReady = QT_TRANSLATE_NOOP("Finger", "打印机USB连接异常！");
inline constexpr const char* kRegistrationAccepted = QT_TRANSLATE_NOOP("Finger", "请放手指!");
inline QString deleteOneQuestion(const QString&)
{
    return QCoreApplication::translate("Finger", "您是否要删除该指纹??");
}
inline QString decode(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}
#endif

// The folder is closed to others in both builds; it must be searchable to reach the file.
inline constexpr mode_t kPasswordDirectoryMode = 0750;

// Bytes up to the first zero byte, as text of this build.
inline QString decodeUpToZero(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return decode(end < 0 ? bytes : bytes.left(end));
}

}  // namespace releaseadmin::build
