// TKL commands as the printer receives them, and the parser that cuts the host's byte
// stream into commands.
//
// The stream has no framing but the commands' own syntax:
//   [NET.]Key?                    query
//   [NET.]Key=Value;              setting or event (Value holds no ';')
//   [NET.]Key=<n raw bytes>;      a key registered with a fixed raw value length
//   [NET.]RasterObject.Data#N=<N raw bytes>;     black-plane package (data may hold ';')
//   [NET.]RasterObject.RedData#N=<N raw bytes>;  red-plane package
//   runs of blanks (0x20)         fillers the host sends while it waits for an answer
// Bytes that fit none of these are recorded as garbage and skipped.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vprinter {

enum class Kind {
    Query,    // "Key?"
    Setting,  // "Key=Value;" (events included)
    Raster,   // "RasterObject.Data#N=...;" or "RasterObject.RedData#N=...;"
    Filler,   // a run of blanks between commands
    Garbage,  // bytes that are no command
};

inline constexpr std::string_view kNetPrefix = "NET.";
inline constexpr std::string_view kBlackRasterKey = "RasterObject.Data#";
inline constexpr std::string_view kRedRasterKey = "RasterObject.RedData#";

struct Command {
    Kind kind = Kind::Garbage;
    bool net = false;       // the command carried the "NET." prefix
    std::string key;        // "Status", "Event", "RasterObject.Data#", ... (no prefix)
    std::string value;      // setting value, raster data; empty for queries
    std::string raw;        // every byte received for this command, prefix included
    std::size_t dataLength = 0;  // raster packages: the byte count (kept when the bytes are not)

    bool isRed() const { return kind == Kind::Raster && key == kRedRasterKey; }

    // The command without its "NET." prefix, as a test writes it: "Status?",
    // "Resolution=600x600;", "RasterObject.Data#32768=<32768 bytes>;", "<filler 7>",
    // "<garbage 3>". Raster data is summarised by its length.
    std::string text() const;
};

// The texts of a whole sequence (see Command::text), with "NET." put back where it was sent.
std::vector<std::string> texts(const std::vector<Command>& commands);

// Cuts a byte stream fed in arbitrary chunks into commands. Partial commands are kept until
// the rest arrives; a blank run is cut at the end of each chunk (a filler is sent alone).
class Parser {
public:
    // Keys whose value is exactly `length` raw bytes (it may hold ';'), e.g. "SetIP" -> 12.
    void setFixedLength(const std::string& key, std::size_t length);

    // Parses what can be parsed and returns the completed commands in order.
    std::vector<Command> feed(std::string_view bytes);

    // Bytes of an unfinished command still waiting for the rest.
    std::size_t pending() const { return buf_.size(); }

private:
    enum class Step { Done, NeedMore, Bad };
    Step parseOne(std::string_view rest, std::size_t& used, Command& out) const;
    void addGarbage(std::vector<Command>& out, std::string_view bytes) const;

    std::string buf_;
    std::map<std::string, std::size_t, std::less<>> fixedLengths_;
};

// Limits that keep a broken stream from growing the buffer without end.
inline constexpr std::size_t kMaxKeyLength = 128;
inline constexpr std::size_t kMaxValueLength = 4096;
inline constexpr std::size_t kMaxRasterLength = 16 * 1024 * 1024;

}  // namespace vprinter
