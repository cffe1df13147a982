// The printer's fingerprint store and its release switch, as the fingerprint manager sees them:
//   "FingerName?"               "6007" "," names joined by "-" ";"
//   "RegisterFinger=NAME;"      reply "6002;" (accepted) or "6022;" (store full); then each
//                               "Status?" walks: "6002;" (place finger), "6244;" (lift it),
//                               "6002;", "6177;" (stored) — or "6025;" when the finger on the
//                               reader is already stored under another name
//   "IdentifyFinger?"           reply "6002;"; then "6002;", then "6176,NAME;" for a stored
//                               finger, "6018;" for an unknown one, "6021;" on an empty store
//   "DeleteSingleFinger=NAME;"  reply "6180;"; then "6178;" (deleted), "6096;" (no such name),
//                               "6021;" (empty store)
//   "DeleteAllFinger?"          reply "6180;"; then "6179;" (all deleted) or "6021;"
//   "StartFinger=On;" / "Off;"  switches fingerprint release; no answer
//   "Status?"                   "0001;" while no fingerprint operation is under way
// Every answer ends with ";" so that a reader of the printer's device file sees its end.
// Scripts (Printer::script) still come first, so a test can put any code in between.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vprinter/printer.h"

namespace vprinter {

inline constexpr std::string_view kFingerReady = "0001;";

struct FingerStore {
    std::vector<std::string> names;  // in registration order
    std::size_t capacity = 100;
    bool releaseOn = false;
    // The finger the owner puts on the reader; empty: one that is not stored. A successful
    // registration leaves the registered finger there.
    std::string presented;

    // Statuses still to come for the operation under way, with what each does to the store.
    struct Step {
        std::string status;
        std::function<void(FingerStore&)> effect;
    };
    std::deque<Step> steps;
};

// "6007,Alice-Bob;"
std::string fingerNameAnswer(const FingerStore& store);

// Teaches `printer` the family; `store` must outlive the printer.
void addFingerFamily(Printer& printer, FingerStore& store);

}  // namespace vprinter
