// The fingerprint protocol of releaseadmin, without widgets: the commands, the polling passes
// and their waits. What an operation has to show, it tells the window as it happens (the
// window turns it into texts, boxes and repaints); how it ended, it returns.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "printer_channel.h"

namespace releaseadmin {

// The response codes of the fingerprint commands (the first four bytes of an answer).
enum class FingerCode {
    Ready,            // "0001"
    OperationDone,    // "6000"
    OperationFailed,  // "6001"
    Accepted,         // "6002"
    NameList,         // "6007"
    UnknownFinger,    // "6018"
    StoreEmpty,       // "6021"
    StoreFull,        // "6022"
    FingerExists,     // "6025"
    PoorImage,        // "6033"
    TimedOut,         // "6035"
    Cancelled,        // "6065"
    NothingSelected,  // "6096"
    Identified,       // "6176"
    Registered,       // "6177"
    DeletedOne,       // "6178"
    DeletedAll,       // "6179"
    DeleteAccepted,   // "6180"
    LiftFinger,       // "6244"
    ModuleError,      // "6245"
    Other,            // any other answer, empty answers and channel failures included
};
FingerCode fingerCode(const QByteArray& answer);

// The names part of a "FingerName?" answer, split at "-" (empty entries kept).
QList<QByteArray> nameEntries(const QByteArray& answer);
// True when the answer lists no name at all.
bool isEmptyNameList(const QByteArray& answer);
// The name in an identification status ("6176" answer).
QByteArray identifiedName(const QByteArray& status);

enum class Operation { Refresh, Register, Identify, DeleteOne, DeleteAll, Switch };

// The moments at which an operation has something to show.
enum class Moment {
    Starting,       // identify: before the printer is asked whether it is ready
    PrinterBusy,    // the printer did not report ready; nothing was sent
    NamesFetched,   // register: the list for the duplicate check came
    NameTaken,      // register: the name is listed already; nothing more is sent
    CommandSent,    // identify, switch: the command is about to go out
    PassStarts,     // register: a polling pass begins
    Accepted,       // register, delete: the printer accepted the command, a pass goes on
    Status,         // the pass's status (`answer`), accepted command
    Reply,          // the printer's reply (`answer`) to a command that it did not accept
    ListCame,       // refresh: the name list (`answer`) came
    NoList,         // refresh: one attempt brought no name list
    NothingChosen,  // switch: neither on nor off is chosen; nothing is sent
    Sent,           // switch: the command went out
    NotSent,        // switch: it could not be sent
};

struct Step {
    Operation operation{};
    Moment moment{};
    QByteArray answer{};  // the status or reply the moment is about
    QString name{};       // the name that register and delete-one work on
    bool on = false;      // switch: on (true) or off
};

// The window's side of the operations.
class FingerprintView {
public:
    virtual ~FingerprintView() = default;
    // Shows what one step of an operation means to the user.
    virtual void showStep(const Step& step) = 0;
    // Makes what is shown visible at once, while the operation keeps the event loop waiting.
    virtual void repaintNow() = 0;
};

// How an operation ended.
enum class Ending {
    PrinterBusy,    // the printer did not report ready
    NameTaken,      // register: nothing was sent
    Answered,       // a status ended it (`code`, `answer`)
    Refused,        // the reply to a command that the printer did not accept ended it
    PassesUsedUp,   // the passes ran out (refresh: `answer` is the last one)
    NothingChosen,  // switch: nothing was sent
    Sent,           // switch: the command went out
    NotSent,        // switch: the command could not be sent
};
struct Outcome {
    Ending ending{};
    FingerCode code = FingerCode::Other;
    QByteArray answer{};
};

class Fingerprints {
public:
    Fingerprints(devchannel::PrinterChannel& channel, FingerprintView& view) : channel_(channel), view_(view) {}

    // The printer's answer to "FingerName?".
    QByteArray names();
    // Asks for the name list until one comes (10 attempts, 1 s apart).
    Outcome refresh();
    Outcome registerFinger(const QString& name);
    Outcome identifyFinger();
    Outcome deleteOneFinger(const QString& name);
    Outcome deleteAllFingers();
    // Switches fingerprint release on (true) or off (false); no choice: nothing is sent.
    Outcome switchRelease(std::optional<bool> on);

private:
    // What a pass of an operation leaves: the end, a pass used up, or a free pass.
    enum class Pass { End, Used, Free };
    Pass registrationStatus(const QString& name, const QByteArray& status);
    Pass registrationReply(const QByteArray& reply);

    devchannel::PrinterChannel& channel_;
    FingerprintView& view_;
};

}  // namespace releaseadmin
