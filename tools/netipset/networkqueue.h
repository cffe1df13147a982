// Creation of the CUPS network queue for the printer: lpadmin and the CUPS restart,
// each run as a program with an argument list, so no typed text ever reaches a shell.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

inline constexpr auto kNetworkQueue = "TB7350DN_NET";
inline constexpr auto kNetworkQueueModel = "TB7350DN_NET.ppd";
inline constexpr int kRawSocketPort = 9100;

// The programs that create the queue. Tests point the restart at a stand-in: the
// test machines have no service manager, and the host's own CUPS must stay untouched.
struct QueueCommands {
    QString lpadmin = QStringLiteral("/usr/sbin/lpadmin");
    QString restartProgram = QStringLiteral("service");
    QStringList restartArguments{QStringLiteral("cups"), QStringLiteral("restart")};
    std::chrono::milliseconds lpadminTimeout{60000};
    std::chrono::milliseconds restartTimeout{30000};
};

struct CommandOutcome {
    bool ok = false;
    QString message; // why it failed: the program's last error line, or what went wrong
};

// Runs `program` with `arguments`, waiting at most `timeout`; a program that does
// not end in time is killed and counts as failed.
CommandOutcome runCommand(const QString& program, const QStringList& arguments,
                          std::chrono::milliseconds timeout);

// True for four dot-separated decimal numbers of 1 to 3 digits, none above 255:
// the only address text that goes into the queue's device URI.
bool isDottedDecimal(const QString& address);

// The argument lists of the two lpadmin calls.
QStringList createQueueArguments(const QString& address);
QStringList defaultQueueArguments();
