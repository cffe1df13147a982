// The virtual printer's fingerprint store: what each command answers and what the following
// "Status?" queries walk through.
#include <gtest/gtest.h>

#include "vprinter/finger.h"

namespace {

// The finger family is wired to `store`, and the tests change its fields directly between
// commands: `presented` stands for the finger on the sensor, `names` for what is stored, and
// `capacity` for the limit.
class FingerPrinter : public ::testing::Test {
protected:
    FingerPrinter() { vprinter::addFingerFamily(printer, store); }

    // Answers are taken at the current clock time, and the clock is never advanced, so only
    // answers due at once are seen.
    std::string ask(const std::string& command) {
        printer.receive(command);
        return printer.takeAnswers(clock.now());
    }
    std::vector<std::string> statuses(int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(ask("Status?"));
        return out;
    }

    vprinter::VirtualClock clock;
    vprinter::Printer printer{clock};
    vprinter::FingerStore store;
};

TEST_F(FingerPrinter, NameListLayout) {
    // An empty list still answers "6007," followed by ";", and names are joined with "-".
    EXPECT_EQ(ask("FingerName?"), "6007,;");
    store.names = {"Ann", "张三"};
    EXPECT_EQ(ask("FingerName?"), "6007,Ann-张三;");
}

// Each "Status?" moves registration one step further. The final "0001;" is the idle answer, given
// once the name has been stored and `presented` has been set to it.
TEST_F(FingerPrinter, RegistrationWalksPlaceLiftPlaceStored) {
    EXPECT_EQ(ask("RegisterFinger=Ann;"), "6002;");
    EXPECT_EQ(statuses(5), (std::vector<std::string>{"6002;", "6244;", "6002;", "6177;", "0001;"}));
    EXPECT_EQ(store.names, std::vector<std::string>{"Ann"});
    EXPECT_EQ(store.presented, "Ann");
}

// The finger on the sensor is already stored as "Ann", so the request for "Bob" ends in 6025 and
// the list stays unchanged.
TEST_F(FingerPrinter, RegisteringAStoredFingerAgainIsRefused) {
    store.names = {"Ann"};
    store.presented = "Ann";
    EXPECT_EQ(ask("RegisterFinger=Bob;"), "6002;");
    EXPECT_EQ(statuses(2), (std::vector<std::string>{"6002;", "6025;"}));
    EXPECT_EQ(store.names, std::vector<std::string>{"Ann"});
}

// When the list is at capacity, the refusal 6022 comes straight away, and no registration walk
// follows.
TEST_F(FingerPrinter, FullStoreRefusesRegistration) {
    store.capacity = 1;
    store.names = {"Ann"};
    EXPECT_EQ(ask("RegisterFinger=Bob;"), "6022;");
    EXPECT_EQ(ask("Status?"), "0001;");
}

// Identification reports 6021 when nothing is stored, "6176," followed by the name when the
// presented finger is stored, and 6018 when nothing is presented.
TEST_F(FingerPrinter, Identification) {
    EXPECT_EQ(ask("IdentifyFinger?"), "6002;");
    EXPECT_EQ(statuses(2), (std::vector<std::string>{"6002;", "6021;"}));  // nothing stored

    store.names = {"Ann", "Bob"};
    store.presented = "Bob";
    ask("IdentifyFinger?");
    EXPECT_EQ(statuses(2), (std::vector<std::string>{"6002;", "6176,Bob;"}));

    store.presented = "";
    ask("IdentifyFinger?");
    EXPECT_EQ(statuses(2), (std::vector<std::string>{"6002;", "6018;"}));
}

// Every delete request is answered 6180 at once. Its outcome comes with the next "Status?": 6021
// for an empty store, 6096 for an unknown name, 6178 for one finger removed, and 6179 for all
// removed.
TEST_F(FingerPrinter, Deletion) {
    EXPECT_EQ(ask("DeleteSingleFinger=Ann;"), "6180;");
    EXPECT_EQ(ask("Status?"), "6021;");

    store.names = {"Ann", "Bob"};
    ask("DeleteSingleFinger=Eve;");
    EXPECT_EQ(ask("Status?"), "6096;");
    ask("DeleteSingleFinger=Ann;");
    EXPECT_EQ(ask("Status?"), "6178;");
    EXPECT_EQ(store.names, std::vector<std::string>{"Bob"});

    EXPECT_EQ(ask("DeleteAllFinger?"), "6180;");
    EXPECT_EQ(ask("Status?"), "6179;");
    EXPECT_TRUE(store.names.empty());
    ask("DeleteAllFinger?");
    EXPECT_EQ(ask("Status?"), "6021;");
}

// The on/off setting only switches `releaseOn` and queues no answer.
TEST_F(FingerPrinter, ReleaseSwitchIsNotAnswered) {
    EXPECT_EQ(ask("StartFinger=On;"), "");
    EXPECT_TRUE(store.releaseOn);
    EXPECT_EQ(ask("StartFinger=Off;"), "");
    EXPECT_FALSE(store.releaseOn);
}

// The script answers the first "Status?". Once it is spent, the finger family's idle answer
// "0001;" follows.
TEST_F(FingerPrinter, ScriptsComeFirst) {
    printer.script("Status?").answer("1003;");
    EXPECT_EQ(statuses(2), (std::vector<std::string>{"1003;", "0001;"}));
}

}  // namespace
