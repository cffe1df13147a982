// The job messages in the language of the application: the filter writes its status texts in
// Chinese; clients that are not Chinese get them in English.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "printerapp.h"

namespace printerapp {

namespace {

// One row of kEnglish. jobMessage compares the whole status text byte for byte with `chinese`, so
// a text with extra spaces or a different ellipsis finds no row and stays Chinese.
struct Translation {
    const char* chinese;
    const char* english;
};

// Every status text the filter writes that is not already English.
const Translation kEnglish[] = {
    {"打印机就绪", "Printer ready"},
    {"打印中…………", "Printing..."},
    {"打印任务已删除", "The printer deleted the job"},
    {"锁定打印", "Printer locked for this job"},
    {"打印未锁定", "Printer not locked"},
    {"打印预热中", "Warming up"},
    {"打印机正在工作中，请等待", "The printer is busy, please wait"},
    {"请安装新硒鼓", "Please install a new drum"},
    {"墨盒即将用尽", "Toner low"},
    {"硒鼓即将用尽", "Drum near end of life"},
    {"纸张尺寸不正确", "Wrong paper size"},
    {"省电模式", "Power saving mode"},
    {"使用了劣质硒鼓", "Drum is not genuine"},
    {"未完成所有打印", "Not all pages were printed"},
    {"墨粉溢出", "Waste toner full"},
    {"硒鼓已到使用寿命", "Drum at end of life"},
    {"纸张类型不正确", "Wrong paper type"},
    {"纸仓搓纸失败", "The tray could not feed paper"},
    {"手动进纸失败", "Manual feed failed"},
    {"输出卡纸", "Paper jam at the output"},
    {"未安装硒鼓", "No drum installed"},
    {"内存不足请等待", "Printer memory full, please wait"},
    {"严重错误", "Serious printer error"},
    {"打印机卡纸", "Paper jam"},
    {"加热异常", "Fuser error"},
    {"机器过热", "Printer overheated"},
    {"墨盒错误", "Toner cartridge error"},
    {"劣质墨盒", "Toner cartridge is not genuine"},
    {"墨盒故障", "Toner cartridge fault"},
    {"送纸错误", "Paper feed error"},
    {"状态确认错误", "Status check error"},
    {"非列表中设备", "Device not in the list"},
    {"搜索中…………", "Searching..."},
    {"打印从另一台计算机发送的数据时出现错误", "Error printing data sent from another computer"},
    {"打印从另一个端口发送的数据时出现错误", "Error printing data sent from another port"},
    {"打印机连接失败", "The printer cannot be reached"},
    {"VELQOR未知错误", "Unknown printer error"},
    {"指纹操作成功", "Fingerprint operation succeeded"},
    {"指纹操作失败", "Fingerprint operation failed"},
    {"请放入手指", "Please place your finger"},
    {"该指纹不存在", "This fingerprint does not exist"},
    {"选中的指纹不存在", "The selected fingerprint does not exist"},
    {"选中的指纹不为空", "The selected fingerprint is not empty"},
    {"无存储指纹", "No fingerprints stored"},
    {"指纹存储已满", "Fingerprint storage full"},
    {"该指纹已存在", "This fingerprint already exists"},
    {"指纹图像质量不好", "Poor fingerprint image"},
    {"指纹操作超时", "Fingerprint operation timed out"},
    {"取消指纹操作", "Fingerprint operation cancelled"},
    {"识别指纹成功", "Fingerprint recognised"},
    {"注册指纹成功", "Fingerprint registered"},
    {"删除单个指纹成功", "Fingerprint deleted"},
    {"删除所有指纹成功", "All fingerprints deleted"},
    {"请等待....", "Please wait..."},
    {"请离开手指", "Please lift your finger"},
    {"指纹模块通讯错误", "Fingerprint module communication error"},
};

}  // namespace

// Only the first two bytes are compared. "zh_CN.UTF-8", "zh_TW" and "zh" all give Chinese, while a
// null locale, "C" or "en_US.UTF-8" give English.
Language languageOf(const char* locale) {
    return locale && std::strncmp(locale, "zh", 2) == 0 ? Language::Chinese : Language::English;
}

Language applicationLanguage() {
    // The order follows the POSIX precedence: LC_ALL, then LC_MESSAGES, then LANG. The first
    // variable that is set decides, even when it is not Chinese. For example, LC_ALL=C with
    // LANG=zh_CN gives English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, so the search moves on to the next name.
        if (value && *value)
            return languageOf(value);
    }
    // With none of the three set, the messages are English.
    return Language::English;
}

// Chinese needs no lookup, because the table's Chinese column is what the filter writes. For
// English, texts with no row (already English or unknown) pass through unchanged.
std::string jobMessage(const std::string& text, Language language) {
    if (language == Language::Chinese)
        return text;
    // This is a linear scan of the table. The first row whose Chinese text equals `text` gives the
    // result.
    for (const Translation& row : kEnglish)
        if (text == row.chinese)
            return row.english;
    return text;
}

// The text goes through the table, so it is the same string the filter writes for the same state.
// tellWaitingJob in reach.cpp compares a job's current message with this string to decide whether
// to replace it.
std::string unreachableMessage(Language language) { return jobMessage("打印机连接失败", language); }

// This text is not in the table because the filter never writes it. Both languages are spelled out
// here.
std::string heldRasterMessage(Language language) {
    return language == Language::Chinese ? "光栅作业无法保留，未打印：请不带 job-hold-until 重新发送"
                                         : "A raster job cannot be held and was not printed: send it again "
                                           "without job-hold-until";
}

}  // namespace printerapp
