// The virtual printer: receives the host's TKL byte stream, records every command, and
// answers queries from a script that a test controls, from a family's handler, or from the
// defaults below.
//
// Extension points (stable; families live in vprinter/<family>/ and never edit core):
//   Printer::on(key, handler)         a command family: the handler gets every command with
//                                     that key (query or setting) and returns its Reply.
//   Printer::setFixedLength(key, n)   a setting whose value is n raw bytes ("SetIP" -> 12).
//   Printer::onPage(listener)         receives each completed page at "Event=EndOfPage;"
//                                     (pages are assembled only while a listener exists).
//   Clock                             the printer's time; VirtualClock for in-process tests,
//                                     systemClock() for front-ends (serve.h).
//
// Which answer a command gets, first match wins:
//   1. the script of its trigger (script(trigger).push(...)): the next Step is taken;
//   2. the handler registered with on(key);
//   3. the defaults:  "Status?" -> "0001", "LockPrinter?" -> "0002",
//      "UnlockPrinter?" -> "0003", "CancelJob?" -> "0004",
//      "Event=EndofPlane;" and "Event=EndOfPage;" -> "0000",
//      any other query -> "3065" (command not understood), any other setting -> no answer.
// A trigger is the command's text without "NET.": "Status?", "Event=EndOfPage;".
// Fillers, raster packages and garbage are recorded and never answered.
//
// Not thread-safe: one thread feeds and takes answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vprinter/command.h"

namespace vprinter {

using Millis = std::chrono::milliseconds;

// The printer's notion of now, as time since an arbitrary origin.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Millis now() const = 0;
};

// Time that moves only when a test moves it.
class VirtualClock : public Clock {
public:
    Millis now() const override { return now_; }
    void advance(Millis by) { now_ += by; }
    void advanceTo(Millis t) {
        if (t > now_)
            now_ = t;
    }

private:
    Millis now_{0};
};

// The steady clock; shared by every real-time front-end.
Clock& systemClock();

// What the printer does with one query (or answered setting).
struct Reply {
    enum class Type { Answer, Silence };
    Type type = Type::Silence;
    std::string bytes;  // sent as is: no terminator is added
    Millis delay{0};    // the answer becomes readable this long after the command arrived

    static Reply answer(std::string b) { return {Type::Answer, std::move(b), Millis{0}}; }
    static Reply after(Millis d, std::string b) { return {Type::Answer, std::move(b), d}; }
    static Reply silence() { return {}; }
};

// A queue of replies for one trigger; each command with that trigger takes the next one.
// When the queue is empty the handler or default applies again.
class Script {
public:
    Script& push(Reply r) {
        steps_.push_back(std::move(r));
        return *this;
    }
    Script& answer(std::string b) { return push(Reply::answer(std::move(b))); }
    Script& silence(int times = 1) {
        for (int i = 0; i < times; ++i)
            push(Reply::silence());
        return *this;
    }
    Script& after(Millis d, std::string b) { return push(Reply::after(d, std::move(b))); }
    std::optional<Reply> take();
    std::size_t size() const { return steps_.size(); }

private:
    std::deque<Reply> steps_;
};

// One page as the printer assembles it; delivered at "Event=EndOfPage;".
struct Page {
    int number = 0;                              // 1, 2, ... within the printer's lifetime
    std::map<std::string, std::string> settings; // latest value of each setting key since the
                                                 // last "Event=StartOfJob<n>;"
                                                 // ("Resolution", "MediaSize", "Copies",
                                                 // "RasterObject.Width", ...)
    std::string black;                           // black plane: all its packages' bytes
    std::string red;                             // red plane
};

class Printer {
public:
    using Handler = std::function<Reply(Printer&, const Command&)>;
    using PageListener = std::function<void(const Page&)>;

    explicit Printer(Clock& clock = systemClock());

    // Host -> printer bytes, in any chunking.
    void receive(std::string_view bytes);

    // Printer -> host: the bytes of every answer due at or before `t`, in order, removed from
    // the queue. Answers are concatenated, as on a byte stream.
    std::string takeAnswers(Millis t);
    // When the earliest queued answer is due, if any.
    std::optional<Millis> nextAnswerDue() const;

    Script& script(const std::string& trigger) { return scripts_[trigger]; }
    void on(const std::string& key, Handler handler) { handlers_[key] = std::move(handler); }
    void setFixedLength(const std::string& key, std::size_t length) { parser_.setFixedLength(key, length); }
    void onPage(PageListener listener) { pageListeners_.push_back(std::move(listener)); }
    // false: raster packages are recorded with their count (Command::dataLength) but without
    // their bytes, once the page listeners have seen them; for long jobs and benchmarks.
    void keepRasterData(bool keep) { keepRasterData_ = keep; }

    // Everything received, in order.
    const std::vector<Command>& record() const { return record_; }
    // The record as texts (see texts() in command.h); fillers and garbage included.
    std::vector<std::string> commandTexts() const { return texts(record_); }
    void clearRecord() { record_.clear(); }

    Clock& clock() { return clock_; }

private:
    struct Pending {
        Millis due;
        std::string bytes;
    };
    void dispatch(const Command& cmd);
    Reply replyFor(const Command& cmd);
    void collectPage(const Command& cmd);

    Clock& clock_;
    Parser parser_;
    std::vector<Command> record_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, Handler> handlers_;
    std::vector<PageListener> pageListeners_;
    std::deque<Pending> answers_;
    Page page_;
    int pagesDone_ = 0;
    bool keepRasterData_ = true;
};

// The default answers, for tests that state them.
inline constexpr std::string_view kAnswerReady = "0001";
inline constexpr std::string_view kAnswerLocked = "0002";
inline constexpr std::string_view kAnswerUnlocked = "0003";
inline constexpr std::string_view kAnswerJobDeleted = "0004";
inline constexpr std::string_view kAnswerEventOk = "0000";
inline constexpr std::string_view kAnswerNotUnderstood = "3065";

}  // namespace vprinter
