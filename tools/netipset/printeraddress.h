// The printer's network address as its "CheckIP?" answer gives it and "SetIP=" takes it:
// twelve raw bytes, address, mask and gateway, four octets each, first number first.
// Qt Core only, apart from the window.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr qsizetype kAddressBytes = 12;
inline constexpr int kAddressParts = 4;  // octets of each of the three

struct PrinterAddress {
    QString ip;
    QString mask;
    QString gateway;
};

// The first twelve bytes as lower-case hex pairs joined by blanks ("c0 a8 01 64 ...").
QString addressHexPairs(const QByteArray& bytes);

// Address, mask and gateway in dotted decimal from the hex pairs of the twelve bytes
// ("c0 a8 01 64 ..." -> 192.168.1.100, ...); missing pairs leave the texts short.
PrinterAddress addressFromHexPairs(const QString& text);

// "192.168.1.100" -> "c0a80164": each dot-separated part as hex, padded to whole pairs (a part
// that is no number counts as 0).
QString addressToHex(const QString& address);
