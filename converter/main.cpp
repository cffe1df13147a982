// pagepack entry: one build per queue, differing only in the spool directory and in where the
// watermark tool of that queue leaves its results.
#include "pagepack.h"
#include "printchain/paths.h"

int main(int argc, char** argv)
{
    const printchain::paths::Queue& queue = printchain::paths::queue(VELQOR_NET_BUILD != 0);
    return pagepack::run(argc, argv, queue.spoolDir, {queue.watermarkDir, queue.watermarkSuffix});
}
