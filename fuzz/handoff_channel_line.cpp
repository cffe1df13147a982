// The line that names a job's hand-off channel, as the filter reads it from the converter's
// pipe: any bytes up to the line's length. A line that parses names two ids that are not
// negative and an absolute folder ending with '/' that climbs nowhere.
#include <cstdlib>
#include <string>

#include "handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length)
{
    if (length > JOB_CHANNEL_LINE_MAX)
        return 0;
    JobChannel channel;
    if (!parseJobChannelLine(std::string(reinterpret_cast<const char*>(data), length), &channel))
        return 0;
    const std::string& folder = channel.folder;
    if (channel.semId < 0 || channel.shmId < 0 || folder.front() != '/' || folder.back() != '/' ||
        folder.find("/../") != std::string::npos)
        std::abort();
    // The line it makes again names the same channel.
    JobChannel again;
    std::string line = jobChannelLine(channel);
    line.pop_back();
    if (!parseJobChannelLine(line, &again) || again.semId != channel.semId || again.shmId != channel.shmId ||
        again.folder != folder)
        std::abort();
    return 0;
}
