// The job messages in English: every status text the filter can write for a printer's answer
// reads in English, and Chinese clients keep the filter's own texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "pagefeed.h"
#include "printerapp.h"

namespace {

using printerapp::Language;

bool hasChinese(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xE9)  // lead bytes of the CJK blocks in UTF-8
            return true;
    return false;
}

// The INFO and WARNING texts the filter writes for every response code, as the application
// takes them for the job's message.
std::vector<std::string> filterTexts() {
    char* data = nullptr;
    std::size_t size = 0;
    messageOut = open_memstream(&data, &size);
    for (unsigned code = 0; code < 7000; ++code)
        for (Flag_Lock = 0; Flag_Lock < 2; ++Flag_Lock)
            Response_status(code);
    std::fclose(messageOut);
    messageOut = stderr;
    std::vector<std::string> texts;
    std::istringstream lines(std::string(data, size));
    std::free(data);
    for (std::string line; std::getline(lines, line);) {
        printerapp::PrinterStates states;
        if (states.take(line) && !states.message().empty())
            texts.push_back(states.message());
    }
    return texts;
}

TEST(JobMessages, EveryFilterTextReadsInEnglish) {
    const std::vector<std::string> texts = filterTexts();
    ASSERT_GT(texts.size(), 100u);
    for (const std::string& text : texts) {
        const std::string english = printerapp::jobMessage(text, Language::English);
        EXPECT_FALSE(hasChinese(english)) << text;
        EXPECT_EQ(printerapp::jobMessage(text, Language::Chinese), text);
    }
}

TEST(JobMessages, LanguageOfTheLocale) {
    const std::vector<std::pair<const char*, Language>> cases = {
        {"zh_CN.UTF-8", Language::Chinese}, {"zh_TW", Language::Chinese}, {"en_US.UTF-8", Language::English},
        {"C.UTF-8", Language::English},     {"", Language::English},      {nullptr, Language::English},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(printerapp::languageOf(locale), language) << (locale ? locale : "(null)");
}

TEST(JobMessages, TheUnreachablePrinterInBothLanguages) {
    EXPECT_EQ(printerapp::unreachableMessage(Language::English), "The printer cannot be reached");
    EXPECT_EQ(printerapp::unreachableMessage(Language::Chinese), "打印机连接失败");
}

}  // namespace
