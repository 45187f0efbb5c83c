// Appends rows to a results file under a file-size limit, as a session does on a nearly full
// disk, then lifts the limit and writes one more row.
// Usage: results_fsize_probe LIMIT_BYTES PATH ROWS. Each row's participant holds a quote mark and
// a comma, so that every row has quoted fields. Prints "under the limit: W written, Q queued, N
// bytes" (N: the file's size then) and "after: W written, Q queued" on standard output. Exit code
// 0, or 100 and up for a bad start.
#include "proberow.h"
#include "record/results.h"

#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 100;
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return 101;
    // Without this the first write past the limit kills the process instead of failing.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = std::strtoull(argv[1], nullptr, 10);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0)
        return 102;

    ResultsFile file;
    QString error;
    if (!file.open(QString::fromLocal8Bit(argv[2]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 103;
    }
    RowQueue rows(&file);
    const int count = std::atoi(argv[3]);
    int written = 0;
    for (int trial = 1; trial <= count; ++trial)
        written += rows.write(probeRow(trial), &error) ? 1 : 0;
    // What the file holds while the limit stands: all a session ended now would leave.
    std::printf("under the limit: %d written, %d queued, %lld bytes\n", written, int(rows.unwritten().size()),
                static_cast<long long>(QFileInfo(file.path()).size()));

    if (setrlimit(RLIMIT_FSIZE, &saved) != 0)
        return 104;
    const bool after = rows.write(probeRow(count + 1), &error);
    std::printf("after: %d written, %d queued\n", after ? 1 : 0, int(rows.unwritten().size()));
    return 0;
}
