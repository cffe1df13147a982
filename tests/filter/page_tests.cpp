// Page header per paper and resolution, plane packages, the page loop over a page source, and
// the resolution rule from the PPD.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "virtual_link.h"

namespace {

using Texts = std::vector<std::string>;

class PageHeader : public FilterTest {};

// For each of the five papers and each of the four resolution choices, the header lines must
// arrive in this exact order. Only A4 and B5 add the width and height lines.
TEST_F(PageHeader, EachPaperAtEachResolution) {
    struct Geometry {
        const char* width;
        const char* height;
    };
    // The index into resolutions and into each geometry array is the resolutionChoice value 0 to
    // 3. For example, choice 2 on A4 expects "Resolution=300x300;", width 2480 and height 3580.
    const char* resolutions[] = {"600x600", "1200x600", "300x300", "200x200"};
    const Geometry a4[] = {{"4960", "7016"}, {"4960", "7016"}, {"2480", "3580"}, {"1632", "2268"}};
    const Geometry b5[] = {{"4300", "6070"}, {"4300", "6070"}, {"2150", "3035"}, {"1408", "1964"}};
    struct Paper {
        const char* name;
        const char* media;
        const Geometry* geometry;
    };
    // C16K, the custom size and Letter carry no geometry, so their width and height lines are left
    // out. By the expected media names, the custom size goes to the 16K media and Letter goes to
    // A4.
    const Paper papers[] = {
        {"A4", "na_a4_210x297mm", a4},
        {"B5", "na_b5_182x257mm", b5},
        {"C16K", "na_c16k_195x270mm", nullptr},
        {"Custom.595.28x841.89", "na_c16k_195x270mm", nullptr},
        {"Letter", "na_a4_210x297mm", nullptr},
    };
    for (const Paper& paper : papers) {
        for (int choice = 0; choice < 4; ++choice) {
            // reset clears the link's commands, drains and pauses, so each paper and choice pair
            // is counted from zero.
            reset();
            resolutionChoice = choice;
            StartPageHeader("3", paper.name);
            Texts expected = {std::string("Resolution=") + resolutions[choice] + ";",
                              std::string("MediaSize=") + paper.media + ";",
                              "MediaType=plain;",
                              "MediaInputTrayCheck=auto;",
                              "Copies=3;",
                              "PrintMode=TRUE;",
                              "Sides=OneSided;",
                              "Origin.Top=+50;",
                              "Origin.Left=+50;",
                              "RasterObject.Compression=JBIG;"};
            if (paper.geometry) {
                expected.push_back(std::string("RasterObject.Width=") + paper.geometry[choice].width + ";");
                expected.push_back(std::string("RasterObject.Height=") + paper.geometry[choice].height + ";");
            }
            expected.push_back("RasterObject.Planes=000000,1P0000;");
            expected.push_back("RasterObject.BitsPerPixel=1;");
            // commands() is compared with the expected lines after each has been passed through
            // net.
            for (auto& e : expected)
                e = net(e);
            EXPECT_EQ(link->commands(), expected) << paper.name << " " << choice;
            // Papers without geometry still flush and drain for the two skipped steps.
            EXPECT_EQ(link->drainTimeouts.size(), 14u);
            // Fourteen pauses are expected only in the network build; the other build must not
            // pause at all.
            EXPECT_EQ(link->pauses.size(), kNetBuild ? 14u : 0u);
        }
    }
}

class PlaneTransfer : public FilterTest {
protected:
    // Writes a plane file of the given size into a path unique to this process. It keeps the same
    // bytes in content, so later checks can compare what the printer received.
    std::string writeFile(std::size_t bytes) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("pagefeed-plane-" + std::to_string(getpid()) + ".jbg")).string();
        std::string data(bytes, '\0');
        // Because 7 and 256 share no factor, the pattern covers all 256 byte values in any
        // 256-byte stretch. For example, i = 8 gives 59, which is ';', and i = 55 gives 0.
        for (std::size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<char>((i * 7 + 3) % 256);  // ';' included
        std::ofstream(path, std::ios::binary) << data;
        content = data;
        return path;
    }
    std::string content;
};

TEST_F(PlaneTransfer, SplitIntoPackagesOfAtMost32768) {
    // Each size maps to the package sizes expected: full 32768-byte packages, then the remainder.
    // An exact multiple of 32768, including 0, ends with an empty package, so 65536 gives 32768,
    // 32768, 0, and 0 gives a single empty package.
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {0, {0}},
        {39, {39}},
        {32768, {32768, 0}},
        {40000, {32768, 7232}},
        {65536, {32768, 32768, 0}},
    };
    for (const auto& [bytes, packages] : cases) {
        for (Plane plane : {Plane::Black, Plane::Red}) {
            reset();
            const std::string path = writeFile(bytes);
            ASSERT_EQ(sendPlane(path.c_str(), plane), 0);
            std::string received;
            std::vector<std::size_t> sizes;
            // Every recorded command must be a raster package of the plane's colour. Joining their
            // values must rebuild the file byte for byte.
            for (const auto& cmd : link->printer.record()) {
                ASSERT_EQ(cmd.kind, vprinter::Kind::Raster);
                EXPECT_EQ(cmd.net, kNetBuild);
                EXPECT_EQ(cmd.isRed(), plane == Plane::Red);
                sizes.push_back(cmd.value.size());
                received += cmd.value;
            }
            EXPECT_EQ(sizes, packages) << bytes;
            EXPECT_EQ(received, content) << bytes;
            // The network build paces each black package; both builds drain each package.
            const std::size_t blackPauses = kNetBuild && plane == Plane::Black ? packages.size() : 0;
            // Only pauses equal to kBlackPackagePause are counted, so other pauses the link
            // records do not affect this check.
            EXPECT_EQ(std::count(link->pauses.begin(), link->pauses.end(), kBlackPackagePause),
                      static_cast<long>(blackPauses));
            EXPECT_EQ(link->drainTimeouts.size(), packages.size());
            std::filesystem::remove(path);
        }
    }
}

// A file that cannot be opened returns -1, and no command at all reaches the printer.
TEST_F(PlaneTransfer, MissingFileFailsBeforeSending) {
    EXPECT_EQ(sendPlane("/nonexistent/outredelsejbg1.jbg", Plane::Black), -1);
    EXPECT_TRUE(link->commands().empty());
}

TEST(SpoolScan, SelectfileKeepsNamesHoldingJbg) {
    // By these cases, a name is kept when it contains ".jbg" anywhere, matched case-sensitively.
    // So "a.jbg.tmp" passes and "outredjbg1.JBG" does not, while ".", ".." and names without that
    // text are dropped.
    const std::vector<std::pair<const char*, int>> cases = {
        {"outredelsejbg1.jbg", 1}, {"outredjbg12.jbg", 1}, {"a.jbg.tmp", 1}, {".jbg", 1},
        {".", 0}, {"..", 0}, {"pagepack", 0}, {"outredjbg1.JBG", 0}, {"x.jb", 0},
    };
    for (const auto& [name, kept] : cases) {
        dirent entry{};
        // snprintf cuts the name to the size of d_name and always ends it with a terminator.
        std::snprintf(entry.d_name, sizeof entry.d_name, "%s", name);
        EXPECT_EQ(selectfile(&entry), kept) << name;
    }
}

// Pages written into a folder when the loop asks for them; records which page it asked for.
// The printer application's source converts a page when asked, so a page the loop asks for
// twice would be the next page of the job.
class WrittenPages : public PageSource {
public:
    WrittenPages(std::string folder, std::uint32_t pages) : folder_(std::move(folder)), pages_(pages) {}
    std::string folder() const override { return folder_; }
    // Each call logs PageInc before checking it, so the call that ends the job is also recorded.
    // With two pages, asked becomes 1, 2, 3, and the third call returns false without writing
    // files.
    bool next(const PagePlanes& page) override {
        asked.push_back(PageInc);
        if (PageInc > pages_)
            return false;
        // Both files go to the paths the loop passes in, and their small text contents name the
        // page.
        std::ofstream(page.black) << "black " << PageInc;
        std::ofstream(page.red) << "red " << PageInc;
        return true;
    }
    std::vector<std::uint32_t> asked;

private:
    std::string folder_;
    std::uint32_t pages_;
};

class PageLoop : public FilterTest {};

TEST_F(PageLoop, AsksEachPageOnceAndRemovesItsFilesUnlessCancelledMidPage) {
    // The status answers are used in order by the polls after the black plane and after the page.
    // Polls with no script left get the printer's default answer.
    struct Case {
        const char* name;
        std::uint32_t pages;
        Texts status;  // answers to the polls after the black plane and after the page
        std::vector<std::uint32_t> asked;
        LoopExit exit;
        int blackPlanes;
        int redPlanes;
        bool filesLeft;
    };
    // A 3038 answer on the end-of-page poll sends page 1's planes a second time while the source
    // is still asked for page 1 once. A 0004 answer right after the black plane leaves with
    // Unlock, sends no red plane and keeps the page's files.
    const std::vector<Case> cases = {
        {"two pages", 2, {}, {1, 2, 3}, LoopExit::EndOfJob, 2, 2, false},
        {"memory full sends page 1 again from its files", 1, {"0001", "3038", "0001"}, {1, 2},
         LoopExit::EndOfJob, 2, 2, false},
        {"deleted at the end of the page", 1, {"0001", "0004"}, {1}, LoopExit::EndOfJob, 1, 1, false},
        {"deleted after the black plane", 1, {"0004"}, {1}, LoopExit::Unlock, 1, 0, true},
    };
    // The process id keeps the folder apart from other test runs.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pagefeed-loop-" + std::to_string(getpid()));
    // runPageLoop reads the global size and Copies, so they are set to A4 and one copy. size
    // points at a local and is cleared to nullptr before returning.
    ppd_size_t a4{};
    std::snprintf(a4.name, sizeof a4.name, "A4");
    size = &a4;
    std::snprintf(Copies, sizeof Copies, "1");
    for (const Case& c : cases) {
        reset();
        std::filesystem::create_directories(folder);
        for (const std::string& answer : c.status)
            link->printer.script("Status?").answer(answer);
        WrittenPages source(folder.string() + "/", c.pages);

        EXPECT_EQ(runPageLoop(source), c.exit) << c.name;
        EXPECT_EQ(source.asked, c.asked) << c.name;
        int black = 0;
        int red = 0;
        for (const auto& cmd : link->printer.record()) {
            if (cmd.kind == vprinter::Kind::Raster)
                ++(cmd.isRed() ? red : black);
        }
        EXPECT_EQ(black, c.blackPlanes) << c.name;  // each plane is a single package
        EXPECT_EQ(red, c.redPlanes) << c.name;
        // Only the case cancelled mid-page expects files to remain in the folder.
        EXPECT_EQ(!std::filesystem::is_empty(folder), c.filesLeft) << c.name;
        std::filesystem::remove_all(folder);
    }
    size = nullptr;
}

class ResolutionRule : public FilterTest {
protected:
    // Closing the ppd here also frees it when an ASSERT ends a test early.
    void TearDown() override {
        if (ppd)
            ppdClose(ppd);
        ppd = nullptr;
        FilterTest::TearDown();
    }
};

TEST_F(ResolutionRule, FromMarkedChoices) {
    struct Case {
        const char* resolution;  // nullptr: the queue has no Resolution option
        const char* color;
        const char* watermark;
        int choice;
        const char* log;
    };
    // 600dpi gives choice 0, 1200dpi gives 1, 300dpi gives 2, and 200dpi gives 3. With 300dpi or
    // no Resolution option, a black colour mode or a UserText watermark drops the choice to 0,
    // while 200dpi stays at 3 even with both. The resolution string echoes the marked keyword, or
    // is empty when the option is missing.
    const std::vector<Case> cases = {
        {"600dpi", "Black", "None", 0, "Resolution=600x600;"},
        {"1200dpi", "Color", "None", 1, "Resolution=1200x600;"},
        {"300dpi", "Color", "None", 2, "Resolution=300x300(else);"},
        {"300dpi", "Green", "None", 2, "Resolution=300x300(else);"},
        {"300dpi", "Color", "UserText", 0, "Resolution=600x600(else);"},
        {"300dpi", "Black", "None", 0, "But the color mode is black;"},
        {"200dpi", "Black", "UserText", 3, "Resolution=200x200(else);"},
        {nullptr, "Color", "None", 2, "Resolution=300x300(NULL);"},
        {nullptr, "Black", "None", 0, "so Resolution=600x600(NULL);"},
        {nullptr, "Color", "UserText", 0, "Resolution=600x600(NULL);"},
    };
    for (const Case& c : cases) {
        reset();
        clearMessages();
        if (ppd)
            ppdClose(ppd);
        // The second PPD lacks the Resolution option, which gives the NULL branch of the rule.
        ppd = ppdOpenFile(c.resolution ? VELQOR_TEST_PPD : VELQOR_TEST_PPD_NO_RESOLUTION);
        ASSERT_NE(ppd, nullptr);
        // Defaults are marked first, so any option a case leaves unset takes the PPD's default.
        ppdMarkDefaults(ppd);
        if (c.resolution)
            ppdMarkOption(ppd, "Resolution", c.resolution);
        ppdMarkOption(ppd, "ColorMode", c.color);
        ppdMarkOption(ppd, "WatermarkOptions", c.watermark);
        deriveJobSettings();
        EXPECT_EQ(resolutionChoice, c.choice) << (c.resolution ? c.resolution : "none") << " " << c.color;
        EXPECT_NE(messages().find(c.log), std::string::npos) << c.log;
        EXPECT_STREQ(resolution, c.resolution ? c.resolution : "");
    }
}

TEST_F(ResolutionRule, CustomSizeIsNamedByItsDimensions) {
    // libcups calls every marked custom size "Custom"; the 16K custom size must still be found
    // (the page header maps that name to the 16K media).
    const std::pair<const char*, const char*> cases[] = {
        {"Custom.595.28x841.89", "Custom.595.28x841.89"},
        {"Custom.300x500", "Custom.300x500"},
        {"A4", "A4"},
    };
    for (const auto& [request, name] : cases) {
        if (ppd)
            ppdClose(ppd);
        ppd = ppdOpenFile(VELQOR_TEST_PPD);
        ASSERT_NE(ppd, nullptr);
        ppdMarkDefaults(ppd);
        cups_option_t* options = nullptr;
        // cupsAddOption allocates the list and returns its new count. The list is freed once it
        // has been marked.
        const int count = cupsAddOption("PageSize", request, 0, &options);
        cupsMarkOptions(ppd, count, options);
        cupsFreeOptions(count, options);
        // markedPageSize must name a custom size by its requested dimensions, while a plain size
        // such as A4 keeps its own name.
        const ppd_size_t* marked = markedPageSize(ppd);
        ASSERT_NE(marked, nullptr) << request;
        EXPECT_STREQ(marked->name, name);
    }
}

TEST_F(ResolutionRule, UnknownKeywordKeeps300) {
    // This PPD's default Resolution keyword, 150dpi, matches no rule. The keyword is kept as the
    // resolution text, while the choice stays at 2, the 300x300 setting.
    ppd = ppdOpenFile(VELQOR_TEST_PPD_ODD_RESOLUTION);
    ASSERT_NE(ppd, nullptr);
    ppdMarkDefaults(ppd);
    deriveJobSettings();
    EXPECT_STREQ(resolution, "150dpi");
    EXPECT_EQ(resolutionChoice, 2);
}

}  // namespace
