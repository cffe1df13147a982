// pagepack entry: one build per queue, differing only in the spool directory.
#include "pagepack.h"

int main(int argc, char** argv)
{
    return pagepack::run(argc, argv, PAGEPACK_SPOOL_DIR);
}
