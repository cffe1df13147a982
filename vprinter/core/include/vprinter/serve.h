// Real-time front-end glue: serves a Printer on a pair of file descriptors.
#pragma once

#include <functional>

#include "vprinter/printer.h"

namespace vprinter {

// Reads the host's bytes from in_fd and feeds them to the printer; writes each answer to
// out_fd when it falls due (by the printer's clock, which should be systemClock()). Returns
// when in_fd reaches end of file (answers still queued are dropped) or on a read/write error:
// 0 at end of file, -1 with errno on error. Both descriptors stay open; the caller owns them.
// afterReceive, when given, runs after each chunk the printer took in (a front-end's live
// transcript, for example).
int serve_stream(Printer& printer, int in_fd, int out_fd,
                 const std::function<void(Printer&)>& afterReceive = {});

}  // namespace vprinter
