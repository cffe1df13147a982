/*
 * Runs each fingerprint operation as a blocking loop on the device channel. Apart from names, each
 * operation begins with a status check and ends with PrinterBusy before any command when that
 * check fails; it then sends one command and polls "Status?" a bounded number of times, with
 * pauses in between. Each answer is classified by its four-character prefix through kCodes. Every
 * step goes to the view through showStep and repaintNow, and the caller gets an Outcome of ending,
 * code and answer. The name-list helpers all cut the same layout: a five-byte header, the body,
 * and one closing byte.
 */
#include "fingerprints.h"

#include <array>
#include <utility>

using namespace std::chrono_literals;
using devchannel::pause;

namespace releaseadmin {

namespace {

// Commands.
const QByteArray kStatusCommand = "Status?";
const QByteArray kNamesCommand = "FingerName?";
const QByteArray kIdentifyCommand = "IdentifyFinger?";
// The two commands ending in '=' get a name and a closing ';' appended by their callers, encoded
// as UTF-8.
const QByteArray kDeleteOneCommand = "DeleteSingleFinger=";
const QByteArray kDeleteAllCommand = "DeleteAllFinger?";
const QByteArray kRegisterCommand = "RegisterFinger=";
// Both switch commands are sent through onlyWriteToPrinter, which reads no answer.
const QByteArray kReleaseOnCommand = "StartFinger=On;";
const QByteArray kReleaseOffCommand = "StartFinger=Off;";

// The prefixes are distinct and all four characters long, so the order of the pairs does not
// change fingerCode's result. The 20 in the type must match the number of pairs listed.
constexpr std::array<std::pair<const char*, FingerCode>, 20> kCodes{{
    {"0001", FingerCode::Ready},          {"6000", FingerCode::OperationDone},
    {"6001", FingerCode::OperationFailed}, {"6002", FingerCode::Accepted},
    {"6007", FingerCode::NameList},       {"6018", FingerCode::UnknownFinger},
    {"6021", FingerCode::StoreEmpty},     {"6022", FingerCode::StoreFull},
    {"6025", FingerCode::FingerExists},   {"6033", FingerCode::PoorImage},
    {"6035", FingerCode::TimedOut},       {"6065", FingerCode::Cancelled},
    {"6096", FingerCode::NothingSelected}, {"6176", FingerCode::Identified},
    {"6177", FingerCode::Registered},     {"6178", FingerCode::DeletedOne},
    {"6179", FingerCode::DeletedAll},     {"6180", FingerCode::DeleteAccepted},
    {"6244", FingerCode::LiftFinger},     {"6245", FingerCode::ModuleError},
}};

constexpr qsizetype kNameListHeader = 5;  // response code and one separator byte
// Ten name requests, one second apart, before refresh gives up.
constexpr int kRefreshAttempts = 10;
// Only passes that registrationStatus or registrationReply mark as Used count toward this.
constexpr int kRegisterPasses = 12;
// Lift-finger answers do not use up registration passes; this bounds them all the same.
constexpr int kMaxLiftFingerWaits = 30;
// An Accepted status costs two seconds of pause per pass and the other waiting statuses one, so
// identification pauses for at most about 20 seconds.
constexpr int kIdentifyPasses = 10;
// Shared by both delete operations.
constexpr int kDeletePasses = 10;

// The two outcome codes that every operation shows alike.
bool isOperationOutcome(FingerCode code)
{
    return code == FingerCode::OperationDone || code == FingerCode::OperationFailed;
}

Outcome endedBy(Ending ending, const QByteArray& answer)
{
    // The code comes from the same answer, so the two always agree.
    return {ending, fingerCode(answer), answer};
}

}  // namespace

FingerCode fingerCode(const QByteArray& answer)
{
    // The first prefix match wins, and an empty answer or an unknown prefix gives Other. Example:
    // 6022 followed by anything maps to StoreFull.
    for (const auto& [prefix, code] : kCodes)
        if (answer.startsWith(prefix))
            return code;
    return FingerCode::Other;
}

QList<QByteArray> nameEntries(const QByteArray& answer)
{
    // Drops the closing byte (none when the answer is empty), skips the header and splits the body
    // on '-'. Example: 6007, a separator, Ann-Bob and a closing byte give Ann and Bob.
    return answer.chopped(answer.isEmpty() ? 0 : 1).mid(kNameListHeader).split('-');
}

bool isEmptyNameList(const QByteArray& answer)
{
    // True only for a six-byte answer, the header plus the closing byte; the code itself is not
    // checked.
    return answer.chopped(1).size() == kNameListHeader;
}

QByteArray identifiedName(const QByteArray& status)
{
    // The same cut as for a name list: what follows the five header bytes, without the last byte.
    return status.chopped(1).mid(kNameListHeader);
}

QByteArray Fingerprints::names()
{
    // One exchange, with no status check first.
    return channel_.writeAndReadPrinter(kNamesCommand);
}

Outcome Fingerprints::refresh()
{
    if (!channel_.checkStatus()) {
        view_.showStep({Operation::Refresh, Moment::PrinterBusy});
        return {Ending::PrinterBusy};
    }
    QByteArray answer;
    // Each failed try is shown as NoList and repainted, and a one-second pause follows.
    for (int attempt = 0; attempt < kRefreshAttempts; ++attempt) {
        answer = names();
        if (fingerCode(answer) == FingerCode::NameList) {
            view_.showStep({Operation::Refresh, Moment::ListCame, answer});
            return endedBy(Ending::Answered, answer);
        }
        view_.showStep({Operation::Refresh, Moment::NoList, answer});
        view_.repaintNow();
        pause(1s);
    }
    // The last answer is returned with its code, so the caller still sees what came back.
    return {Ending::PassesUsedUp, fingerCode(answer), answer};
}

Outcome Fingerprints::registerFinger(const QString& name)
{
    if (!channel_.checkStatus()) {
        view_.showStep({Operation::Register, Moment::PrinterBusy, {}, name});
        return {Ending::PrinterBusy};
    }
    // The current names are fetched first so that a duplicate is rejected before the command is
    // sent.
    const QByteArray listed = names();
    view_.showStep({Operation::Register, Moment::NamesFetched, listed, name});
    // Bytes are compared exactly, so the check is case-sensitive.
    if (nameEntries(listed).contains(name.toUtf8())) {
        view_.showStep({Operation::Register, Moment::NameTaken, listed, name});
        return {Ending::NameTaken};
    }
    // Sent once; the passes below poll status but never send the command again.
    const QByteArray reply = channel_.writeAndReadPrinter(kRegisterCommand + name.toUtf8() + ';');
    // Fixed for the whole loop: either the statuses are judged or the same reply is judged on
    // every pass.
    const bool accepted = fingerCode(reply) == FingerCode::Accepted;

    int liftFingerWaits = 0;
    for (int passes = 0; passes < kRegisterPasses;) {
        view_.showStep({Operation::Register, Moment::PassStarts, {}, name});
        view_.repaintNow();
        const QByteArray status = channel_.writeAndReadPrinter(kStatusCommand);
        // A refused reply never changes, so a ModuleError reply uses all twelve passes, about
        // twelve seconds, and ends with PassesUsedUp.
        const Pass next = accepted ? registrationStatus(name, status) : registrationReply(reply);
        if (next == Pass::End)
            return accepted ? endedBy(Ending::Answered, status) : endedBy(Ending::Refused, reply);
        // Lift-finger passes are counted separately, and on the thirtieth the run ends with the
        // code LiftFinger.
        if (next == Pass::Used)
            ++passes;
        else if (++liftFingerWaits == kMaxLiftFingerWaits)
            return {Ending::PassesUsedUp, FingerCode::LiftFinger, status};
    }
    return {Ending::PassesUsedUp};
}

// One pass of an accepted registration, by the printer's status.
Fingerprints::Pass Fingerprints::registrationStatus(const QString& name, const QByteArray& status)
{
    // Shows Accepted and then the status on every pass, so the status line is left with the status
    // text.
    view_.showStep({Operation::Register, Moment::Accepted, {}, name});
    view_.repaintNow();
    view_.showStep({Operation::Register, Moment::Status, status, name});
    // Accepted, Ready and LiftFinger each wait two seconds, but only the first two use a pass; any
    // other code, success or not, ends the loop.
    switch (fingerCode(status)) {
    case FingerCode::Accepted:
        pause(1s);
        pause(1s);
        return Pass::Used;
    case FingerCode::Ready:
        pause(1s);
        view_.repaintNow();
        pause(1s);
        return Pass::Used;
    case FingerCode::LiftFinger:
        pause(1s);
        pause(1s);
        return Pass::Free;
    default:
        return Pass::End;
    }
}

// One pass of a registration that the printer did not accept, by its reply.
Fingerprints::Pass Fingerprints::registrationReply(const QByteArray& reply)
{
    view_.showStep({Operation::Register, Moment::Reply, reply});
    // Only ModuleError keeps trying, at one second per pass.
    if (fingerCode(reply) != FingerCode::ModuleError)
        return Pass::End;
    pause(1s);
    return Pass::Used;
}

Outcome Fingerprints::identifyFinger()
{
    // Shown before the status check, so it appears even when the printer is busy.
    view_.showStep({Operation::Identify, Moment::Starting});
    if (!channel_.checkStatus()) {
        view_.showStep({Operation::Identify, Moment::PrinterBusy});
        return {Ending::PrinterBusy};
    }
    view_.showStep({Operation::Identify, Moment::CommandSent});
    const QByteArray reply = channel_.writeAndReadPrinter(kIdentifyCommand);
    view_.repaintNow();

    for (int passes = 0; passes < kIdentifyPasses;) {
        const QByteArray status = channel_.writeAndReadPrinter(kStatusCommand);
        // Checked after the first status read, so a refused identify still costs one "Status?"
        // exchange before it returns Refused.
        if (fingerCode(reply) != FingerCode::Accepted) {
            view_.showStep({Operation::Identify, Moment::Reply, reply});
            if (fingerCode(reply) == FingerCode::ModuleError)
                pause(1s);
            return endedBy(Ending::Refused, reply);
        }
        view_.showStep({Operation::Identify, Moment::Status, status});
        // Accepted and Ready use a pass and keep waiting.
        switch (fingerCode(status)) {
        case FingerCode::Accepted:
            ++passes;
            pause(2s);
            break;
        case FingerCode::Ready:
            view_.repaintNow();
            pause(1s);
            ++passes;
            break;
        case FingerCode::Identified:
        case FingerCode::UnknownFinger:
        case FingerCode::PoorImage:
        case FingerCode::ModuleError:
        case FingerCode::StoreEmpty:
        case FingerCode::TimedOut:
            // These six codes end the run; Identified carries the name that the view shows.
            return endedBy(Ending::Answered, status);
        default:
            // An unknown status, an empty answer or a channel failure: wait and count the pass.
            pause(1s);
            ++passes;
        }
    }
    return {Ending::PassesUsedUp};
}

Outcome Fingerprints::deleteOneFinger(const QString& name)
{
    if (!channel_.checkStatus()) {
        view_.showStep({Operation::DeleteOne, Moment::PrinterBusy, {}, name});
        return {Ending::PrinterBusy};
    }
    // The command bytes are DeleteSingleFinger=, then the name, then ';', all in UTF-8.
    const QByteArray reply = channel_.writeAndReadPrinter(kDeleteOneCommand + (name + QLatin1Char(';')).toUtf8());

    for (int passes = 0; passes < kDeletePasses; ++passes) {
        const QByteArray status = channel_.writeAndReadPrinter(kStatusCommand);
        // The reply stays the same on every pass; each pass only decides how the new status is
        // shown.
        if (fingerCode(reply) == FingerCode::DeleteAccepted) {
            view_.showStep({Operation::DeleteOne, Moment::Accepted, {}, name});
            view_.repaintNow();
            view_.showStep({Operation::DeleteOne, Moment::Status, status, name});
            const FingerCode code = fingerCode(status);
            // Final codes return Answered; anything else, Ready included, waits a second and polls
            // again.
            if (code == FingerCode::DeletedOne || code == FingerCode::StoreEmpty || code == FingerCode::ModuleError ||
                code == FingerCode::NothingSelected || isOperationOutcome(code))
                return endedBy(Ending::Answered, status);
        } else {
            // A refused reply is shown on every pass and never ends the loop, so the loop runs all
            // ten passes.
            view_.showStep({Operation::DeleteOne, Moment::Reply, reply, name});
            const FingerCode code = fingerCode(reply);
            // Repainted only when the reply is not already ModuleError or an operation outcome.
            if (code != FingerCode::ModuleError && !isOperationOutcome(code))
                view_.repaintNow();
        }
        pause(1s);
    }
    return {Ending::PassesUsedUp};
}

Outcome Fingerprints::deleteAllFingers()
{
    if (!channel_.checkStatus()) {
        view_.showStep({Operation::DeleteAll, Moment::PrinterBusy});
        return {Ending::PrinterBusy};
    }
    const QByteArray reply = channel_.writeAndReadPrinter(kDeleteAllCommand);
    for (int passes = 0; passes < kDeletePasses; ++passes) {
        const QByteArray status = channel_.writeAndReadPrinter(kStatusCommand);
        if (fingerCode(reply) == FingerCode::DeleteAccepted) {
            view_.showStep({Operation::DeleteAll, Moment::Accepted});
            view_.repaintNow();
            view_.showStep({Operation::DeleteAll, Moment::Status, status});
            const FingerCode code = fingerCode(status);
            if (code == FingerCode::DeletedAll || code == FingerCode::ModuleError || code == FingerCode::StoreEmpty ||
                isOperationOutcome(code))
                return endedBy(Ending::Answered, status);
            // Ready pauses an extra second and counts an extra pass: in one round, passes goes
            // from 0 to 2.
            if (code == FingerCode::Ready) {
                pause(1s);
                ++passes;  // a ready printer costs two passes
            }
        } else {
            view_.showStep({Operation::DeleteAll, Moment::Reply, reply});
            const FingerCode code = fingerCode(reply);
            // These two reply codes end the run at once as Refused; any other reply keeps polling
            // until the passes run out.
            if (code == FingerCode::ModuleError || code == FingerCode::StoreEmpty)
                return endedBy(Ending::Refused, reply);
        }
        pause(1s);
    }
    return {Ending::PassesUsedUp};
}

Outcome Fingerprints::switchRelease(std::optional<bool> on)
{
    // The busy check comes before the choice check, so a busy printer is reported even when
    // nothing is chosen.
    if (!channel_.checkStatus()) {
        view_.showStep({Operation::Switch, Moment::PrinterBusy});
        return {Ending::PrinterBusy};
    }
    if (!on) {
        view_.showStep({Operation::Switch, Moment::NothingChosen});
        return {Ending::NothingChosen};
    }
    // The same Step is used for both reports; only its moment changes.
    Step step{Operation::Switch, Moment::CommandSent, {}, {}, *on};
    view_.showStep(step);
    // Write only; no answer is read.
    const bool sent = channel_.onlyWriteToPrinter(*on ? kReleaseOnCommand : kReleaseOffCommand);
    step.moment = sent ? Moment::Sent : Moment::NotSent;
    view_.showStep(step);
    return {sent ? Ending::Sent : Ending::NotSent};
}

}  // namespace releaseadmin
