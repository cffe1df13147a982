/*
 * Runs the Printer: parses received bytes, records each command, then routes it to page assembly
 * and to the reply chain. receive goes through parser_.feed, record_ and dispatch, which calls
 * collectPage before replyFor. answers_ stays sorted by due time; takeAnswers drains it and
 * nextAnswerDue peeks at it. page_ gathers settings and planes across commands until an EndOfPage
 * event hands it to the listeners.
 */
#include "vprinter/printer.h"

#include <algorithm>

namespace vprinter {

namespace {

class SteadyClock : public Clock {
public:
    Millis now() const override {
        // The steady clock's epoch is unspecified, so only differences between values mean
        // anything.
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Triggers of the defaults: the job handshake, the page events and the page assembly.
const std::map<std::string, std::string, std::less<>>& defaultAnswers() {
    // Built once on first use; it is looked up by trigger text.
    static const std::map<std::string, std::string, std::less<>> answers = {
        {"Status?", std::string(kAnswerReady)},
        {"LockPrinter?", std::string(kAnswerLocked)},
        {"UnlockPrinter?", std::string(kAnswerUnlocked)},
        {"CancelJob?", std::string(kAnswerJobDeleted)},
        {"Event=EndofPlane;", std::string(kAnswerEventOk)},
        {"Event=EndOfPage;", std::string(kAnswerEventOk)},
    };
    return answers;
}

constexpr std::string_view kEventKey = "Event";
constexpr std::string_view kEndOfPage = "EndOfPage";
constexpr std::string_view kStartOfJobPrefix = "StartOfJob";

}  // namespace

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

std::optional<Reply> Script::take() {
    if (steps_.empty())
        return std::nullopt;
    Reply r = std::move(steps_.front());
    steps_.pop_front();
    return r;
}

Printer::Printer(Clock& clock) : clock_(clock) {}

void Printer::receive(std::string_view bytes) {
    for (Command& cmd : parser_.feed(bytes)) {
        record_.push_back(std::move(cmd));
        // dispatch reads the record's own entry, so listeners and handlers see full raster bytes
        // before they are dropped below.
        dispatch(record_.back());
        if (!keepRasterData_ && record_.back().kind == Kind::Raster) {
            // Swapping with an empty string releases the capacity, which clear() need not do;
            // dataLength stays, so text() is unchanged.
            std::string().swap(record_.back().value);
            std::string().swap(record_.back().raw);
        }
    }
}

std::string Printer::takeAnswers(Millis t) {
    std::string out;
    // The queue is sorted by due time, so the first answer not yet due ends the batch.
    while (!answers_.empty() && answers_.front().due <= t) {
        out += answers_.front().bytes;
        answers_.pop_front();
    }
    return out;
}

std::optional<Millis> Printer::nextAnswerDue() const {
    if (answers_.empty())
        return std::nullopt;
    return answers_.front().due;
}

void Printer::dispatch(const Command& cmd) {
    if (cmd.kind != Kind::Query && cmd.kind != Kind::Setting && cmd.kind != Kind::Raster)
        return;
    // Raster packages reach page assembly but return before any reply is looked up.
    collectPage(cmd);
    if (cmd.kind == Kind::Raster)
        return;
    Reply reply = replyFor(cmd);
    if (reply.type == Reply::Type::Silence)
        return;
    Pending p{clock_.now() + reply.delay, std::move(reply.bytes)};
    // upper_bound places the new answer after all answers with an equal due time, so answers due
    // together keep arrival order: with dues 5 and 10 queued, a new 10 goes last.
    auto at = std::upper_bound(answers_.begin(), answers_.end(), p.due,
                               [](Millis due, const Pending& q) { return due < q.due; });
    answers_.insert(at, std::move(p));
}

Reply Printer::replyFor(const Command& cmd) {
    // The trigger omits "NET.", so "NET.Status?" and "Status?" share a script and a default.
    const std::string trigger = cmd.text();
    // A script that exists but has run empty falls through to the handler and the defaults.
    if (auto s = scripts_.find(trigger); s != scripts_.end())
        if (std::optional<Reply> r = s->second.take())
            return *r;
    if (auto h = handlers_.find(cmd.key); h != handlers_.end())
        return h->second(*this, cmd);
    if (auto d = defaultAnswers().find(trigger); d != defaultAnswers().end())
        return Reply::answer(d->second);
    if (cmd.kind == Kind::Query)
        return Reply::answer(std::string(kAnswerNotUnderstood));
    return Reply::silence();
}

void Printer::collectPage(const Command& cmd) {
    if (pageListeners_.empty())
        return;  // nobody assembles pages: the planes are not copied
    // Each plane is its packages' bytes concatenated in arrival order.
    if (cmd.kind == Kind::Raster) {
        (cmd.isRed() ? page_.red : page_.black) += cmd.value;
        return;
    }
    if (cmd.kind != Kind::Setting)
        return;
    if (cmd.key != kEventKey) {
        // Keyed without "NET."; a later value for the same key overwrites the earlier one.
        page_.settings[cmd.key] = cmd.value;
        return;
    }
    // Only a StartOfJob event resets the settings, so later pages in a job inherit the settings of
    // earlier pages.
    if (cmd.value.starts_with(kStartOfJobPrefix)) {
        page_ = Page{};
        return;
    }
    if (cmd.value != kEndOfPage)
        return;
    // pagesDone_ is never reset, so numbering continues across jobs.
    page_.number = ++pagesDone_;
    for (const PageListener& listener : pageListeners_)
        listener(page_);
    // Planes are cleared for the next page, but settings are kept.
    page_.black.clear();
    page_.red.clear();
}

}  // namespace vprinter
