/*
 * Simulates a fingerprint unit as a command family on the printer. Each begin handler answers its
 * command at once and fills store.steps with the statuses that later "Status" commands return one
 * by one. A step's optional effect changes the store when that status is reached, and nextStatus
 * gives the ready answer once the queue is empty. The handlers capture the caller's FingerStore by
 * reference, so it must outlive the printer's use of them.
 */
#include "vprinter/finger.h"

#include <algorithm>

namespace vprinter {

namespace {

using Step = FingerStore::Step;

const std::string kNameList = "6007";
const std::string kAccepted = "6002;";
const std::string kLiftFinger = "6244;";
const std::string kRegistered = "6177;";
const std::string kAlreadyStored = "6025;";
const std::string kStoreFull = "6022;";
const std::string kIdentifiedPrefix = "6176,";
const std::string kUnknownFinger = "6018;";
const std::string kStoreEmpty = "6021;";
const std::string kDeleteAccepted = "6180;";
const std::string kDeletedOne = "6178;";
const std::string kNoSuchName = "6096;";
const std::string kDeletedAll = "6179;";

bool isStored(const FingerStore& store, const std::string& name) {
    return std::find(store.names.begin(), store.names.end(), name) != store.names.end();
}

Reply beginRegistration(FingerStore& store, const std::string& name) {
    // A full store refuses before steps is touched, so a sequence already queued stays intact.
    if (store.names.size() >= store.capacity)
        return Reply::answer(kStoreFull);
    // A new registration discards any steps still queued.
    store.steps.clear();
    // When the presented finger already has a stored name, the sequence ends with the
    // already-stored status and nothing is added.
    if (!store.presented.empty() && isStored(store, store.presented)) {
        store.steps = {{kAccepted, nullptr}, {kAlreadyStored, nullptr}};
        return Reply::answer(kAccepted);
    }
    // The name is captured by value because the step runs on a later Status query.
    auto store_it = [name](FingerStore& s) {
        s.names.push_back(name);
        s.presented = name;
    };
    // RegisterFinger=Bob; on an empty store answers 6002;, then four Status queries give 6002;,
    // 6244;, 6002;, 6177;. Only the last one adds Bob and makes him the presented finger.
    store.steps = {{kAccepted, nullptr}, {kLiftFinger, nullptr}, {kAccepted, nullptr}, {kRegistered, store_it}};
    return Reply::answer(kAccepted);
}

Reply beginIdentification(FingerStore& store) {
    // The outcome is decided now, from the store as it stands when IdentifyFinger arrives.
    std::string outcome = kUnknownFinger;
    if (store.names.empty())
        outcome = kStoreEmpty;
    else if (isStored(store, store.presented))
        outcome = kIdentifiedPrefix + store.presented + ";";
    // The second Status reports the outcome, for example "6176,Bob;".
    store.steps = {{kAccepted, nullptr}, {outcome, nullptr}};
    return Reply::answer(kAccepted);
}

Reply beginDeleteOne(FingerStore& store, const std::string& name) {
    if (store.names.empty()) {
        store.steps = {{kStoreEmpty, nullptr}};
    } else if (!isStored(store, name)) {
        store.steps = {{kNoSuchName, nullptr}};
    } else {
        // The name is erased only when the Status reporting it is taken, and every equal entry is
        // removed.
        store.steps = {{kDeletedOne, [name](FingerStore& s) { std::erase(s.names, name); }}};
    }
    // The command is always accepted; the real outcome comes with the next Status.
    return Reply::answer(kDeleteAccepted);
}

Reply beginDeleteAll(FingerStore& store) {
    // Clearing also waits for the Status that reports it.
    if (store.names.empty())
        store.steps = {{kStoreEmpty, nullptr}};
    else
        store.steps = {{kDeletedAll, [](FingerStore& s) { s.names.clear(); }}};
    return Reply::answer(kDeleteAccepted);
}

Reply nextStatus(FingerStore& store) {
    if (store.steps.empty())
        return Reply::answer(std::string(kFingerReady));
    // The effect runs before the reply, so the store already matches the status the host receives.
    Step step = std::move(store.steps.front());
    store.steps.pop_front();
    if (step.effect)
        step.effect(store);
    return Reply::answer(step.status);
}

}  // namespace

std::string fingerNameAnswer(const FingerStore& store) {
    // Names are joined with '-': {Ann, Bob} gives "6007,Ann-Bob;" and an empty store gives
    // "6007,;".
    std::string answer = kNameList + ",";
    for (std::size_t i = 0; i < store.names.size(); ++i)
        answer += (i == 0 ? "" : "-") + store.names[i];
    return answer + ";";
}

void addFingerFamily(Printer& printer, FingerStore& store) {
    // A handler keyed "Status" takes precedence over the core's "Status?" default, but a script
    // for that trigger still comes first.
    printer.on("Status", [&store](Printer&, const Command&) { return nextStatus(store); });
    printer.on("FingerName", [&store](Printer&, const Command&) { return Reply::answer(fingerNameAnswer(store)); });
    printer.on("RegisterFinger", [&store](Printer&, const Command& cmd) { return beginRegistration(store, cmd.value); });
    printer.on("IdentifyFinger", [&store](Printer&, const Command&) { return beginIdentification(store); });
    printer.on("DeleteSingleFinger",
               [&store](Printer&, const Command& cmd) { return beginDeleteOne(store, cmd.value); });
    printer.on("DeleteAllFinger", [&store](Printer&, const Command&) { return beginDeleteAll(store); });
    printer.on("StartFinger", [&store](Printer&, const Command& cmd) {
        // Any value other than "On" or "Off" leaves releaseOn unchanged.
        if (cmd.value == "On")
            store.releaseOn = true;
        else if (cmd.value == "Off")
            store.releaseOn = false;
        return Reply::silence();
    });
}

}  // namespace vprinter
