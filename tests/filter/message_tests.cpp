// Message bursts: the bytes of a page's lines are those written line by line, in far fewer
// writes, and no line is kept while the filter waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "virtual_link.h"

namespace {

// Notes at each wait how many message bytes were still kept.
struct WaitWatchingLink : VirtualLink {
    std::vector<std::size_t> keptAtWaits;

    int drain(int timeoutSeconds) override {
        keptAtWaits.push_back(heldMessageBytes());
        return VirtualLink::drain(timeoutSeconds);
    }
    long read(char* data, std::size_t length, double timeoutSeconds) override {
        if (timeoutSeconds > 0)
            keptAtWaits.push_back(heldMessageBytes());
        return VirtualLink::read(data, length, timeoutSeconds);
    }
    void pause(unsigned microseconds) override {
        keptAtWaits.push_back(heldMessageBytes());
        VirtualLink::pause(microseconds);
    }
};

// An unbuffered stream that counts the writes it gets, as standard error would.
struct CountingStream {
    std::string bytes;
    int writes = 0;
    FILE* file = nullptr;

    CountingStream() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* data, std::size_t size) -> ssize_t {
            auto* stream = static_cast<CountingStream*>(self);
            stream->bytes.append(data, size);
            ++stream->writes;
            return static_cast<ssize_t>(size);
        };
        file = fopencookie(this, "w", io);
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    ~CountingStream() { std::fclose(file); }
};

class MessageBursts : public FilterTest {
protected:
    // One page as the page loop sends it, with a memory-full report on the first poll.
    void onePage(WaitWatchingLink& watching) {
        printerLink = &watching;
        watching.printer.script("Status?").answer("3038").answer("0001");
        StartPageHeader("1", "A4");
        ASSERT_EQ(sendPlane(plane.c_str(), Plane::Black), 0);
        CheckEndofPlane();
        CheckStatus();
        ASSERT_EQ(sendPlane(plane.c_str(), Plane::Red), 0);
        CheckEndOfPage();
        CheckStatus();
        flushMessages();
    }

    void SetUp() override {
        FilterTest::SetUp();
        std::ofstream(plane, std::ios::binary) << std::string(100000, 'x');
    }
    void TearDown() override {
        std::filesystem::remove(plane);
        FilterTest::TearDown();
    }

    const std::string plane =
        (std::filesystem::temp_directory_path() / ("burst-plane-" + std::to_string(getpid()) + ".jbg")).string();
};

TEST_F(MessageBursts, SameBytesFewerWritesNothingKeptAtAWait) {
    CountingStream lineByLine;
    messageOut = lineByLine.file;
    WaitWatchingLink first;
    onePage(first);

    startMessageBursts();
    CountingStream bursts;
    messageOut = bursts.file;
    WaitWatchingLink second;
    onePage(second);
    messageOut = capture;

    EXPECT_EQ(bursts.bytes, lineByLine.bytes);
    EXPECT_GT(lineByLine.writes, 3 * bursts.writes) << bursts.writes << " bursts";
    // Every wait (drains, reads, the memory-full pause) found nothing kept.
    EXPECT_EQ(second.keptAtWaits, std::vector<std::size_t>(second.keptAtWaits.size(), 0));
    EXPECT_GE(second.keptAtWaits.size(), first.drainTimeouts.size());
}

// Text from outside echoed in a message line can never begin a line of its own.
TEST(LineSafe, ControlBytesShowAsDotsAndEverythingElseStays) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"0001;", "0001;"},
        {"\nERROR: slot-injected\nPPD: *DefaultX: Y", ".ERROR: slot-injected.PPD: *DefaultX: Y"},
        {"a\r\nATTR: x=1", "a..ATTR: x=1"},
        {"\x01\x1f\x7f tab\tend", "... tab.end"},
        {"打印机就绪 ~", "打印机就绪 ~"},  // UTF-8 and printable ASCII as they are
        {"", ""},
        {nullptr, "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineSafe(c.text), c.shown) << (c.text ? c.text : "(null)");
}

}  // namespace
