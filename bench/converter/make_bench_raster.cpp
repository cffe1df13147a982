// Writes the benchmark's job: N colour A4 pages at 600 dpi as compressed CUPS raster.
#include "raster_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_bench_raster OUTPUT PAGES\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd == -1) {
        std::perror(argv[1]);
        return 1;
    }
    const int pages = std::atoi(argv[2]);
    std::vector<rasterfixture::Page> job(static_cast<std::size_t>(pages), rasterfixture::paperPage("A4", 600, 600));
    const bool ok = rasterfixture::writeRaster(fd, job, true);
    close(fd);
    return ok ? 0 : 1;
}
