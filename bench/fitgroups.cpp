// The fit benchmark's groups for R (scripts/bench-fits.sh): writes them as CSV (group, side, n,
// yes), fits each with the lapse 0 (probit, or logit when asked), and prints the fits' wall
// time in seconds, the best of three runs, on standard output; the fits go to a second CSV
// (group, mu, sigma, loglik, or the reason when none exists) for the comparison with R's.
// Usage: bench_fitgroups GROUPS.csv FITS.csv [probit|logit]
#include "fitgroups.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// A CSV field in quotes, its own quotes doubled (RFC 4180).
std::string csvQuoted(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_fitgroups GROUPS.csv FITS.csv [probit|logit]\n");
        return 2;
    }
    const auto link = linkFromName(argc == 4 ? argv[3] : "probit");
    if (!link) {
        std::fprintf(stderr, "bench_fitgroups: the link must be probit or logit\n");
        return 2;
    }
    const auto all = benchFitGroups();
    FILE *groupsFile = std::fopen(argv[1], "w");
    if (!groupsFile) {
        std::fprintf(stderr, "bench_fitgroups: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(groupsFile, "group,side,n,yes\n");
    for (size_t g = 0; g < all.size(); ++g) {
        for (const SideCount &c : all[g])
            std::fprintf(groupsFile, "%zu,%.17g,%lld,%lld\n", g + 1, c.side, (long long)c.trials, (long long)c.larger);
    }
    if (std::fclose(groupsFile) != 0) {
        std::fprintf(stderr, "bench_fitgroups: cannot write %s\n", argv[1]);
        return 1;
    }

    const PsychometricOptions options{*link, LapseMode::Fixed, 0};
    std::vector<PsychometricFit> fits(all.size());
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t g = 0; g < all.size(); ++g)
            fits[g] = fitPsychometric(all[g], options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = run == 0 ? seconds : std::min(best, seconds);
    }

    FILE *fitsFile = std::fopen(argv[2], "w");
    if (!fitsFile) {
        std::fprintf(stderr, "bench_fitgroups: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(fitsFile, "group,mu,sigma,loglik,failure\n");
    for (size_t g = 0; g < fits.size(); ++g) {
        if (fits[g].exists())
            std::fprintf(fitsFile, "%zu,%.17g,%.17g,%.17g,\n", g + 1, fits[g].estimate->pse, fits[g].estimate->sigma,
                         fits[g].estimate->logLik);
        else
            std::fprintf(fitsFile, "%zu,,,,%s\n", g + 1, csvQuoted(fits[g].failure).c_str());
    }
    if (std::fclose(fitsFile) != 0) {
        std::fprintf(stderr, "bench_fitgroups: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%.6f\n", best);
    return 0;
}
