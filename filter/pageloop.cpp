// The page loop: each page's header, planes, end of plane and of page, status polls, and the
// cancellation and memory-full repeat between pages. The filter and the printer application
// share it; only where the pages come from differs (see PageSource).
#include <cstdio>
#include <initializer_list>
#include <string>

#include "pagefeed.h"

namespace {

PagePlanes pagePlanes(const std::string& folder, std::uint32_t page) {
    const std::string number = std::to_string(page);
    return {folder + kBlackPlaneName + number + kPlaneSuffix, folder + kRedPlaneName + number + kPlaneSuffix};
}

void removePageFiles(const PagePlanes& page) {
    for (const std::string* path : {&page.black, &page.red}) {
        std::remove(path->c_str());
        debugLog("remove(%s);", path->c_str());
    }
}

}  // namespace

LoopExit runPageLoop(PageSource& pages) {
    bool repeating = false;
    for (PageInc = 1;; ++PageInc) {
        // A page repeated after a memory-full report needs its header again, page 1 included.
        if (PageInc > 1 || repeating)
            StartPageHeader(Copies, size->name);
        const PagePlanes page = pagePlanes(pages.folder(), PageInc);
        debugBanner("start send page data;");
        debugLog("fnin=%s;", page.black.c_str());
        debugLog("(red)fRednin=%s;", page.red.c_str());

        // Each page comes once: a repeated page is sent from its files at once.
        if (!repeating && !pages.next(page))
            return LoopExit::EndOfJob;
        repeating = false;

        const int blackResult = sendPlane(page.black.c_str(), Plane::Black);
        if (blackResult == -1)
            debugLog("(black)can not open file %s, goto loopendPage;", page.black.c_str());
        if (blackResult != 0)
            return LoopExit::EndOfJob;
        CheckEndofPlane();
        if (Flag_CancelJob == 1)
            return LoopExit::Unlock;
        CheckStatus();
        if (Flag_CancelJob == 1)
            return LoopExit::Unlock;
        ++printPage;
        if (sendPlane(page.red.c_str(), Plane::Red) != 0)
            return LoopExit::EndOfJob;

        CheckEndOfPage();
        if (kNetBuild)
            linkPause(kOneSecond);
        if (Flag_CancelJob == 0)
            CheckStatus();
        if (kNetBuild)
            linkPause(kOneSecond);

        if (Flag_CancelJob == 1) {
            Flag_CancelJob = 0;
            debugLog("canceljob flag=%d;", Flag_CancelJob);
            statusLine("STATE: +正在删除临时文件");
            removePageFiles(page);
            statusLine("STATE: -正在删除临时文件");
            debugLog("Job Cancelled,JBIG files have been removed;");
            CheckStatus();
            debugLog("JobCancelled!");
            return LoopExit::EndOfJob;
        }
        if (Flag_OOM == 1) {
            debugLog("Flag-OOM=1;");
            Flag_OOM = 0;
            --PageInc;
            debugLog("Flag_OOM=%d,PageInc=%u", Flag_OOM, PageInc);
            repeating = true;
        } else {
            removePageFiles(page);
        }
        debugLog("PageInc=%u;", PageInc);
    }
}
