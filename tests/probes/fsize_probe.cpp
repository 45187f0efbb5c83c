// Saves the default test figure under a file-size limit, as on a nearly full disk.
// Usage: fsize_probe LIMIT_BYTES PATH. Exit code: the SaveResult as a number.
#include "stimulus/bmpwriter.h"
#include "stimulus/canvas.h"
#include "stimulus/figures.h"

#include <QString>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 100;
    const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
    const rlimit fsize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
        return 101;
    // Without this the first write past the limit kills the process instead of failing.
    std::signal(SIGXFSZ, SIG_IGN);

    Canvas canvas(QSize(400, 400));
    drawTestFigure(
        canvas, [] { return 30; }, [] { return 120; });
    return static_cast<int>(saveBmpFile(canvas.raster(), QString::fromLocal8Bit(argv[2])));
}
