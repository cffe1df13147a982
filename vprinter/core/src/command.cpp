/*
 * Turns the host's unframed byte stream into Command records and renders commands back as test
 * texts. feed joins any buffered tail with the new chunk and emits blank runs as fillers itself.
 * It hands every other position to parseOne, which answers Done with a command, NeedMore to stop
 * and keep the rest in buf_, or Bad with a byte count to drop as garbage. Fixed lengths registered
 * through setFixedLength change how a setting's value is read, so they must be registered before
 * the matching bytes are fed.
 */
#include "vprinter/command.h"

#include <charconv>

namespace vprinter {

namespace {

constexpr char kBlank = ' ';

// Key bytes are printable ASCII other than blank and the three delimiters, so a blank or a control
// byte ends a key.
bool isKeyChar(unsigned char c) { return c > 0x20 && c < 0x7f && c != '=' && c != '?' && c != ';'; }

// Value bytes are every byte from blank upward, including those at or above 0x80, except ';'. A
// control byte below 0x20 ends the value.
bool isValueChar(unsigned char c) { return c >= 0x20 && c != ';'; }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The byte count of a raster key ("RasterObject.Data#123" -> 123), or -1 when malformed.
long long rasterCount(std::string_view digits) {
    // Nine digits at most keeps the count below 10^9, so from_chars into long long cannot
    // overflow; the caller still checks kMaxRasterLength.
    if (digits.empty() || digits.size() > 9)
        return -1;
    long long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Trailing non-digits are rejected: "12a" parses 12, but end stops at 'a', so the result is
    // -1.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return -1;
    return n;
}

}  // namespace

std::string Command::text() const {
    switch (kind) {
    case Kind::Query:
        return key + "?";
    case Kind::Setting:
        return key + "=" + value + ";";
    case Kind::Raster:
        // The key holds only the prefix, so the count is appended here from dataLength, which
        // survives when Printer drops the bytes: dataLength 5 gives "RasterObject.Data#5=<5
        // bytes>;".
        return key + std::to_string(dataLength) + "=<" + std::to_string(dataLength) + " bytes>;";
    case Kind::Filler:
        return "<filler " + std::to_string(raw.size()) + ">";
    case Kind::Garbage:
        break;
    }
    return "<garbage " + std::to_string(raw.size()) + ">";
}

std::vector<std::string> texts(const std::vector<Command>& commands) {
    std::vector<std::string> out;
    out.reserve(commands.size());
    // text() never writes "NET.", so it is put back here from the net flag.
    for (const Command& c : commands)
        out.push_back((c.net ? std::string(kNetPrefix) : std::string()) + c.text());
    return out;
}

void Parser::setFixedLength(const std::string& key, std::size_t length) { fixedLengths_[key] = length; }

void Parser::addGarbage(std::vector<Command>& out, std::string_view bytes) const {
    // Adjacent bad spans merge into one garbage command; a filler or a valid command in between
    // starts a new one.
    if (!out.empty() && out.back().kind == Kind::Garbage) {
        out.back().raw.append(bytes);
        return;
    }
    Command g;
    g.kind = Kind::Garbage;
    g.raw.assign(bytes);
    out.push_back(std::move(g));
}

std::vector<Command> Parser::feed(std::string_view bytes) {
    // Whole commands are parsed straight from the caller's bytes; only an unfinished tail is
    // copied, so raster data is not copied through the buffer on its way.
    std::string joined;
    std::string_view in = bytes;
    // buf_ is non-empty only when the last feed ended inside a command; joined owns the bytes, so
    // the view in stays valid through the loop.
    if (!buf_.empty()) {
        joined = std::move(buf_);
        joined.append(bytes);
        in = joined;
    }
    // A moved-from string is valid but unspecified, so clear makes it empty before reuse.
    buf_.clear();
    std::vector<Command> out;
    std::size_t pos = 0;
    while (pos < in.size()) {
        // A blank run reaching the end of the chunk is emitted now rather than buffered, so a run
        // split across two chunks gives two fillers.
        if (in[pos] == kBlank) {
            std::size_t end = in.find_first_not_of(kBlank, pos);
            if (end == std::string_view::npos)
                end = in.size();
            Command filler;
            filler.kind = Kind::Filler;
            filler.raw.assign(in.substr(pos, end - pos));
            out.push_back(std::move(filler));
            pos = end;
            continue;
        }
        std::size_t used = 0;
        Command cmd;
        const Step step = parseOne(in.substr(pos), used, cmd);
        // pos still points at the unfinished command, whose bytes become buf_ for the next feed.
        if (step == Step::NeedMore)
            break;
        // Every Bad result sets used to at least one byte, so the loop always advances.
        if (step == Step::Bad)
            addGarbage(out, in.substr(pos, used));
        else
            out.push_back(std::move(cmd));
        pos += used;
    }
    // The tail is copied out of in before joined goes out of scope.
    buf_.assign(in.substr(pos));
    return out;
}

Parser::Step Parser::parseOne(std::string_view rest, std::size_t& used, Command& out) const {
    std::size_t p = 0;
    if (startsWith(rest, kNetPrefix)) {
        out.net = true;
        p = kNetPrefix.size();
    }
    std::size_t keyEnd = p;
    while (keyEnd < rest.size() && isKeyChar(static_cast<unsigned char>(rest[keyEnd])))
        ++keyEnd;
    const std::size_t keyLength = keyEnd - p;
    // Checked before NeedMore, so an endless key run is dropped rather than buffered: 200 key
    // bytes become garbage with no terminator in sight.
    if (keyLength > kMaxKeyLength) {
        used = keyEnd;
        return Step::Bad;
    }
    // The key runs to the end of the bytes at hand, so its terminator is still to come.
    if (keyEnd == rest.size())
        return Step::NeedMore;
    const char term = rest[keyEnd];
    // Empty key, or a terminator other than '?' or '='. At keyEnd 0 the byte is never a blank,
    // because feed handles blanks, so used is at least 1. "Foo Status?" gives garbage "Foo", a
    // filler and a query.
    if (keyLength == 0 || (term != '?' && term != '=')) {
        // Keep an offending blank for the filler that follows; swallow any other byte.
        used = keyEnd + (term == kBlank && keyEnd > 0 ? 0 : 1);
        return Step::Bad;
    }
    out.key.assign(rest.substr(p, keyLength));
    if (term == '?') {
        out.kind = Kind::Query;
        used = keyEnd + 1;
        out.raw.assign(rest.substr(0, used));
        return Step::Done;
    }

    // "Key=": a raster package, a fixed-length raw value, or a text value up to ';'.
    const std::size_t valueStart = keyEnd + 1;
    long long rawLength = -1;
    // Neither raster prefix starts with the other, so at most one of them matches.
    for (std::string_view rasterKey : {kBlackRasterKey, kRedRasterKey}) {
        if (startsWith(out.key, rasterKey)) {
            rawLength = rasterCount(std::string_view(out.key).substr(rasterKey.size()));
            if (rawLength < 0 || rawLength > static_cast<long long>(kMaxRasterLength)) {
                // Only the head up to '=' is dropped; the data bytes that follow are parsed as
                // whatever they look like.
                used = valueStart;
                return Step::Bad;
            }
            // The key keeps only the prefix; the count is carried by dataLength.
            out.key.assign(rasterKey);
            out.kind = Kind::Raster;
        }
    }
    if (out.kind != Kind::Raster) {
        out.kind = Kind::Setting;
        // Fixed lengths apply only to settings; raster keys take their length from the key itself.
        if (auto fixed = fixedLengths_.find(out.key); fixed != fixedLengths_.end())
            rawLength = static_cast<long long>(fixed->second);
    }

    std::size_t valueEnd = valueStart;
    if (rawLength >= 0) {
        valueEnd = valueStart + static_cast<std::size_t>(rawLength);
        // The ';' after the data must also be present: with valueStart 10 and length 12, rest
        // needs at least 23 bytes.
        if (valueEnd >= rest.size())
            return Step::NeedMore;
        if (rest[valueEnd] != ';') {
            used = valueEnd;  // the count was wrong: drop head and data, resume after them
            return Step::Bad;
        }
    } else {
        while (valueEnd < rest.size() && isValueChar(static_cast<unsigned char>(rest[valueEnd])))
            ++valueEnd;
        // Checked before NeedMore, so an unterminated value over 4096 bytes is dropped instead of
        // buffered.
        if (valueEnd - valueStart > kMaxValueLength) {
            used = valueEnd;
            return Step::Bad;
        }
        if (valueEnd == rest.size())
            return Step::NeedMore;
        if (rest[valueEnd] != ';') {
            // A control byte ended the value; it is dropped together with the head.
            used = valueEnd + 1;
            return Step::Bad;
        }
    }
    out.value.assign(rest.substr(valueStart, valueEnd - valueStart));
    // The value was exactly rawLength bytes, so dataLength equals the count written in the key.
    if (out.kind == Kind::Raster)
        out.dataLength = out.value.size();
    used = valueEnd + 1;
    out.raw.assign(rest.substr(0, used));
    return Step::Done;
}

}  // namespace vprinter
