// Printer status vocabulary: each response code becomes the CUPS status lines that show it,
// and a level on which the command logic branches.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pagefeed.h"
#include "reasons.h"

namespace {

// Holds up to two lines per code. Rows that give one line leave the second pointer null by
// aggregate initialisation.
struct CodeLines {
    unsigned code;
    const char* lines[2];
};

// Lines of every known code, in the order written. Code 1 and code 8 depend on the job and
// the build and are handled before the table.
const CodeLines kCodeLines[] = {
    {0, {"INFO:打印机就绪"}},
    {3, {"INFO:打印机就绪"}},
    {10, {"INFO:打印机就绪"}},
    {20, {"INFO:打印机就绪"}},
    {21, {"INFO:打印机就绪"}},
    {2, {"INFO:打印中…………"}},
    {5, {"INFO:打印中…………"}},
    {9, {"INFO:打印中…………"}},
    {1001, {"INFO:打印中…………"}},
    {1005, {"INFO:打印中…………"}},
    {4, {"STATE:+打印任务已删除", "INFO:打印任务已删除"}},
    {6, {"INFO:锁定打印"}},
    {200, {"INFO:SleepMode=5"}},
    {205, {"INFO:InstalledMemory=8"}},
    {300, {"INFO:TonerRemain=100"}},
    {500, {"INFO:OPCRemain=100"}},
    {600, {"INFO:PaperSource=auto"}},
    {1002, {"INFO:打印未锁定"}},
    {1003, {"INFO:打印预热中"}},
    {1010, {"INFO:打印机正在工作中，请等待"}},
    {1011, {"INFO:打印机正在工作中，请等待"}},
    {1012, {"INFO:请安装新硒鼓"}},
    {1013, {"INFO:TestMode"}},
    {2006, {"WARNING:墨盒即将用尽"}},
    {2007, {"WARNING:硒鼓即将用尽"}},
    {2008, {"WARNING:纸张尺寸不正确"}},
    {2010, {"WARNING:纸张尺寸不正确"}},
    {2009, {"WARNING:省电模式"}},
    {2011, {"WARNING:使用了劣质硒鼓"}},
    {2012, {"WARNING:未完成所有打印"}},
    {3000, {"STATE: +3000SettingsUndefined", "INFO: 3000SettingsUndefined"}},
    {3004, {"STATE: +cover-open", "INFO: cover-open"}},
    {3009, {"STATE: +墨粉溢出", "INFO: 墨粉溢出"}},
    {3010, {"STATE: +硒鼓已到使用寿命", "INFO: 硒鼓已到使用寿命"}},
    {3016, {"STATE: +纸张类型不正确", "INFO: 纸张类型不正确"}},
    {3019, {"STATE: +纸仓搓纸失败", "INFO: 纸仓搓纸失败"}},
    {3020, {"STATE: +手动进纸失败", "INFO: 手动进纸失败"}},
    {3079, {"STATE: +手动进纸失败", "INFO: 手动进纸失败"}},
    {3025, {"STATE: +输出卡纸", "INFO: 输出卡纸"}},
    {3026, {"STATE: +纸张尺寸不正确", "INFO: 纸张尺寸不正确"}},
    {3069, {"STATE: +纸张尺寸不正确", "INFO: 纸张尺寸不正确"}},
    {3030, {"STATE: +未安装硒鼓", "INFO: 未安装硒鼓"}},
    {3038, {"STATE: +内存不足请等待", "INFO: 内存不足请等待"}},
    {3063, {"STATE: +严重错误", "INFO: 严重错误"}},
    {3064, {"STATE: +CUP-INTERNAL-error", "INFO: CUP-INTERNAL-error"}},
    {3065, {"STATE: +3065CommandNotUnderstood", "INFO: 3065CommandNotUnderstood"}},
    {3066, {"STATE: +3066UnknownParameter", "INFO: 3066UnknownParameter"}},
    {3068, {"STATE: +3068WrongJBIGFormat;", "INFO: 3068WrongJBIGFormat;"}},
    {3070, {"STATE: +打印机卡纸", "INFO: 打印机卡纸"}},
    {3071, {"STATE: +LSU-Red-Error-002", "INFO: LSU-Red-Error-002"}},
    {3072, {"STATE: +LSU-Red-Error-001", "INFO: LSU-Red-Error-001"}},
    {3073, {"STATE: +加热异常", "INFO: 加热异常"}},
    {3074, {"STATE: +机器过热", "INFO: 机器过热"}},
    {3075, {"STATE: +墨盒错误", "INFO: 墨盒错误"}},
    {3076, {"STATE: +劣质墨盒", "INFO: 劣质墨盒"}},
    {3077, {"STATE: +墨盒故障", "INFO: 墨盒故障"}},
    {3078, {"STATE: +送纸错误", "INFO: 送纸错误"}},
    {3171, {"STATE: +LSU-Black-Error-002", "INFO: LSU-Black-Error-002"}},
    {3172, {"STATE: +LSU-Black-Error-001", "INFO: LSU-Black-Error-001"}},
    {4000, {"STATE: +4000FlashError", "INFO: 4000FlashError"}},
    {4001, {"STATE: +TestMode-error", "INFO: TestMode-error"}},
    {5002, {"STATE: +状态确认错误", "INFO: 状态确认错误"}},
    {5003, {"STATE: +非列表中设备", "INFO: 非列表中设备"}},
    {5004, {"STATE: +搜索中…………", "INFO: 搜索中…………"}},
    {5013, {"STATE: +打印从另一台计算机发送的数据时出现错误", "INFO: 打印从另一台计算机发送的数据时出现错误"}},
    {5014, {"STATE: +打印从另一个端口发送的数据时出现错误", "INFO: 打印从另一个端口发送的数据时出现错误"}},
    {6000, {"STATE: +指纹操作成功", "INFO: 指纹操作成功"}},
    {6001, {"STATE: +指纹操作失败", "INFO: 指纹操作失败"}},
    {6002, {"STATE: +请放入手指", "INFO: 请放入手指"}},
    {6018, {"STATE: +该指纹不存在", "INFO: 该指纹不存在"}},
    {6019, {"STATE: +选中的指纹不存在", "INFO: 选中的指纹不存在"}},
    {6096, {"STATE: +选中的指纹不存在", "INFO: 选中的指纹不存在"}},
    {6020, {"STATE: +选中的指纹不为空", "INFO: 选中的指纹不为空"}},
    {6021, {"STATE: +无存储指纹", "INFO: 无存储指纹"}},
    {6022, {"STATE: +指纹存储已满", "INFO: 指纹存储已满"}},
    {6025, {"STATE: +该指纹已存在", "INFO: 该指纹已存在"}},
    {6033, {"STATE: +指纹图像质量不好", "INFO: 指纹图像质量不好"}},
    {6035, {"STATE: +指纹操作超时", "INFO: 指纹操作超时"}},
    {6065, {"STATE: +取消指纹操作", "INFO: 取消指纹操作"}},
    {6176, {"STATE: +识别指纹成功", "INFO: 识别指纹成功"}},
    {6177, {"STATE: +注册指纹成功", "INFO: 注册指纹成功"}},
    {6178, {"STATE: +删除单个指纹成功", "INFO: 删除单个指纹成功"}},
    {6179, {"STATE: +删除所有指纹成功", "INFO: 删除所有指纹成功"}},
    {6180, {"STATE: +请等待....", "INFO: 请等待...."}},
    {6244, {"STATE: +请离开手指", "INFO: 请离开手指"}},
    {6245, {"STATE: +指纹模块通讯错误", "INFO: 指纹模块通讯错误"}},
};

// Code 1 shows one of these two lines, depending on Flag_Lock. An unknown code shows kUnknownLine.
constexpr const char* kReadyLine = "INFO:打印机就绪";
constexpr const char* kPrintingLine = "INFO:打印中…………";
constexpr const char* kUnknownLine = "STATE: +VELQOR未知错误";
constexpr unsigned kCodeMaybePrinting = 1;
constexpr unsigned kCodeConnectionFailed = 8;

// Every keyword the report can set, in the order the clear removes them.
const char* const kClearedKeywords[] = {
    "打印任务已删除", "打印机连接失败", "3000SettingsUndefined", "3065CommandNotUnderstood",
    "3066UnknownParameter", "3068WrongJBIGFormat;", "4000FlashError", "cover-open", "墨粉溢出",
    "硒鼓已到使用寿命", "纸张类型不正确", "纸仓搓纸失败", "手动进纸失败", "输出卡纸", "纸张尺寸不正确",
    "未安装硒鼓", "内存不足请等待", "严重错误", "CUP-INTERNAL-error", "打印机卡纸", "LSU-Red-Error-002",
    "LSU-Red-Error-001", "LSU-Black-Error-002", "LSU-Black-Error-001", "加热异常", "机器过热", "墨盒错误",
    "劣质墨盒", "墨盒故障", "送纸错误", "TestMode-error", "状态确认错误", "非列表中设备", "搜索中…………",
    "打印从另一台计算机发送的数据时出现错误", "打印从另一个端口发送的数据时出现错误", "VELQOR未知错误",
    "指纹操作成功", "指纹操作失败", "请放入手指", "该指纹不存在", "选中的指纹不存在", "选中的指纹不为空",
    "请等待....", "无存储指纹", "指纹存储已满", "该指纹已存在", "指纹图像质量不好", "指纹操作超时",
    "取消指纹操作", "识别指纹成功", "注册指纹成功", "删除单个指纹成功", "删除所有指纹成功", "请离开手指",
    "指纹模块通讯错误",
};
// Ties the clear list to its expected count of 56, so adding a keyword means updating this check.
static_assert(sizeof(kClearedKeywords) / sizeof(kClearedKeywords[0]) == 56);

// Next to the filter's own keyword, the standard one that desktops translate for their user.
void setStandardReason(unsigned code) {
    // Codes with no standard reason give null and add nothing.
    if (const char* reason = printchain::standardReasonOfCode(code))
        statusLine("STATE: +%s", reason);
}

// A response code is read from at most four digits. A segment is cut to 255 characters plus the
// terminator.
constexpr std::size_t kCodeDigits = 4;
constexpr std::size_t kSegmentSize = 256;

}  // namespace

void Response_status(unsigned code) {
    // Code 1 prints nothing when Flag_Lock is neither 0 nor 1.
    if (code == kCodeMaybePrinting) {
        if (Flag_Lock == 0)
            statusLine("%s", kReadyLine);
        else if (Flag_Lock == 1)
            statusLine("%s", kPrintingLine);
        return;
    }
    if (code == kCodeConnectionFailed) {
        // The INFO line appears only in the net build. The STATE line and the standard reason are
        // always set.
        if (kNetBuild)
            statusLine("INFO: 打印机连接失败");
        statusLine("STATE: +打印机连接失败");
        setStandardReason(code);
        return;
    }
    // Linear search that stops at the first matching row. Several codes share the same lines, for
    // example 3020 and 3079.
    for (const CodeLines& row : kCodeLines) {
        if (row.code != code)
            continue;
        // Skips the null second entry of one-line rows.
        for (const char* line : row.lines)
            if (line)
                statusLine("%s", line);
        setStandardReason(code);
        return;
    }
    // An unknown code sets only this STATE line, with no INFO line and no standard reason.
    statusLine("%s", kUnknownLine);
}

StatusLevel Response_status_lever(unsigned code) {
    // 3038 falls between the two error ranges so it can be reported as MemoryFull instead. For
    // example, 3037 and 3039 are Error, 4002 is Other, and code 1 is Other.
    if ((code >= 3000 && code <= 3037) || (code >= 3039 && code <= 4001) || code == 6002)
        return StatusLevel::Error;
    if (code == 2)
        return StatusLevel::Printing;
    if (code == 3)
        return StatusLevel::Ready;
    if (code == 4)
        return StatusLevel::JobDeleted;
    if (code == 3038)
        return StatusLevel::MemoryFull;
    return StatusLevel::Other;
}

void ClearStatus() {
    statusLine("DEBUG[pagefeed]:ClearStatus() Entry.");
    // Removes every keyword the report can set, whether or not it was set.
    for (const char* keyword : kClearedKeywords)
        statusLine("STATE: -%s", keyword);
    const auto reasons = printchain::standardReasons();
    for (auto row = reasons.begin(); row != reasons.end(); ++row) {
        // A reason is removed only at its first row. A reason that also appears in an earlier row
        // is skipped, so each reason is cleared once.
        const auto first = std::find_if(reasons.begin(), row, [&](const auto& r) { return std::strcmp(r.reason, row->reason) == 0; });
        if (first == row)
            statusLine("STATE: -%s", row->reason);
    }
}

unsigned responseCode(const char* answer) {
    // Skips leading whitespace, then reads up to four digits. For example, "  3038;" gives 3038
    // and "12345" gives 1234. An answer that is empty or starts with a non-digit gives 0.
    const char* p = answer;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    unsigned code = 0;
    for (std::size_t i = 0; i < kCodeDigits && std::isdigit(static_cast<unsigned char>(p[i])); ++i)
        code = code * 10 + static_cast<unsigned>(p[i] - '0');
    return code;
}

// Only segments ending in ';' are read, and any text after the last ';' is ignored. The result is
// the highest code found, or 0 when there is no ';'. For example, "3;3038;2" gives 3038.
int splitCmds(const char* text) {
    int highest = 0;
    std::size_t start = 0;
    const std::size_t length = std::strlen(text);
    for (std::size_t p = 0; p < length; ++p) {
        if (text[p] != ';')
            continue;
        // Zero-filled, so the copied bytes are always terminated.
        char segment[kSegmentSize] = {};
        std::size_t n = p - start < kSegmentSize - 1 ? p - start : kSegmentSize - 1;
        std::memcpy(segment, text + start, n);
        statusLine("%sTKL_Response_strs(LockPrinter?)find str = %s", debuginfo, lineSafe(segment).c_str());
        start = p + 1;
        const int code = static_cast<int>(responseCode(segment));
        if (code > highest)
            highest = code;
    }
    return highest;
}
