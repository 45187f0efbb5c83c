// Runs the built zelqor-summary (ZELQOR_SUMMARY, the path the build gives the suite), or another of
// the built programs, in a folder, with a guard against a program that hangs.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

// The guard against a program that hangs: a run that has not ended by then fails the test. A
// bootstrap of many groups under the sanitizers takes tens of seconds.
constexpr int kToolGuardMs = 60000;

inline ToolRun runProgram(const QString &program, const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    ToolRun run;
    if (!p.waitForFinished(kToolGuardMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

inline ToolRun runTool(const QStringList &args, const QString &workDir)
{
    return runProgram(QStringLiteral(ZELQOR_SUMMARY), args, workDir);
}
