// Records a few trials through the real window, then waits to be killed.
// Usage: record_probe RESULTS TRIALS. Prints "ready" once TRIALS trials have ended by the
// Next-trial button (their rows written), with trial TRIALS + 1 in progress.
#include "app/experimentwindow.h"
#include "record/results.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 100;
    ResultsFile file;
    QString error;
    if (!file.open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 101;
    }
    SessionSetup setup;
    setup.run.participant = QStringLiteral("probe");
    setup.run.runStarted = QDateTime::currentDateTime();
    setup.results = &file;
    ExperimentWindow window(std::move(setup));
    window.show();
    auto *next = window.findChild<QPushButton *>(QStringLiteral("Button1"));
    for (int k = 0; k < std::atoi(argv[2]); ++k)
        next->click();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
