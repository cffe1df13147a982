/*
 * Runs the programs that set up the CUPS network queue and builds their argument lists. runCommand
 * reports each run as a CommandOutcome, and isDottedDecimal checks an address before
 * createQueueArguments puts it into the socket URI.
 */
#include "networkqueue.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

constexpr int kMaxAddressPart = 255;
constexpr int kMaxAddressDigits = 3;
constexpr int kAddressParts = 4;

// lpadmin puts warnings before its error: the last line says what went wrong.
QString lastLine(const QByteArray& output)
{
    // The output is trimmed before the last line is taken, so a trailing newline does not leave
    // the result empty.
    return QString::fromLocal8Bit(output).trimmed().section(u'\n', -1).trimmed();
}

} // namespace

CommandOutcome runCommand(const QString& program, const QStringList& arguments,
                          std::chrono::milliseconds timeout)
{
    QProcess process;
    // Separate channels keep stdout out of the error text read below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(timeout.count())))
        return {false, program + QStringLiteral(": ") + process.errorString()};
    // Each wait gets the full timeout; a program still running is killed and then reaped.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(static_cast<int>(timeout.count()));
        return {false, QCoreApplication::translate("networkqueue", "%1: 超时").arg(program)};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString why = lastLine(process.readAllStandardError());
        if (why.isEmpty())
            why = QStringLiteral("%1: exit %2").arg(program).arg(process.exitCode());
        return {false, why};
    }
    return {true, {}};
}

bool isDottedDecimal(const QString& address)
{
    const QStringList parts = address.split(u'.');
    if (parts.size() != kAddressParts)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > kMaxAddressDigits)
            return false;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (part.toInt() > kMaxAddressPart)
            return false;
    }
    return true;
}

QStringList createQueueArguments(const QString& address)
{
    const QString uri = QStringLiteral("socket://%1:%2").arg(address).arg(kRawSocketPort);
    return {QStringLiteral("-p"), QString::fromLatin1(kNetworkQueue),
            QStringLiteral("-m"), QString::fromLatin1(kNetworkQueueModel),
            QStringLiteral("-v"), uri, QStringLiteral("-E")};
}

QStringList defaultQueueArguments()
{
    return {QStringLiteral("-d"), QString::fromLatin1(kNetworkQueue)};
}
