// pagepack entry: one build per queue, differing only in the spool directory and in where the
// watermark tool of that queue leaves its results.
#include "pagepack.h"

int main(int argc, char** argv)
{
    return pagepack::run(argc, argv, PAGEPACK_SPOOL_DIR, {PAGEPACK_WATERMARK_DIR, PAGEPACK_WATERMARK_SUFFIX});
}
