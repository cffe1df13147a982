/*
 * Converts between the printer's twelve address bytes, their hex-pair text and dotted-decimal
 * strings. findIp reads through addressHexPairs and addressFromHexPairs, and changeAddressAndQueue
 * writes through addressToHex.
 */
#include "printeraddress.h"

#include <QStringList>

namespace {

// "c0 a8 01 64" -> "192.168.1.100"
QString dottedFromHexPairs(const QStringList& pairs)
{
    QStringList numbers;
    for (const QString& pair : pairs)
        numbers << QString::number(pair.toInt(nullptr, 16));
    return numbers.join(u'.');
}

}  // namespace

QString addressHexPairs(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.left(kAddressBytes).toHex(' '));
}

PrinterAddress addressFromHexPairs(const QString& text)
{
    // Twelve pairs split into three groups of four: address, mask and gateway.
    const QStringList pairs = text.split(u' ');
    return PrinterAddress{dottedFromHexPairs(pairs.mid(0, kAddressParts)),
                          dottedFromHexPairs(pairs.mid(kAddressParts, kAddressParts)),
                          dottedFromHexPairs(pairs.mid(2 * kAddressParts, kAddressParts))};
}

QString addressToHex(const QString& address)
{
    QString hex;
    for (const QString& part : address.split(u'.')) {
        QString piece = QString::number(part.toInt(nullptr, 10), 16);
        if (piece.size() % 2 != 0)
            piece.prepend(u'0');
        hex += piece;
    }
    return hex;
}
