// The command-line parser for any arguments: no crash, and whatever it accepts is within range.
#include "session/options.h"

#include <cstdint>
#include <cstdlib>

// Splits the input at newlines into arguments behind a fixed program name and aborts if the parsed
// result breaks a rule, whether it is an error or a run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStringList args{QStringLiteral("zelqor")};
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // No argument can hold a newline, and empty input still gives one empty argument.
    for (const QByteArray &arg : bytes.split('\n'))
        args << QString::fromUtf8(arg);
    const CommandLine line = parseCommandLine(args, QStringLiteral("0"));
    if (line.action == CommandAction::Error && (line.text.isEmpty() || line.text.contains(u'\n')))
        std::abort(); // an error is one line
    if (line.action != CommandAction::Run)
        return 0;
    const Options &o = line.options;
    // Unset options pass. Written as !(x > 0), the test also catches NaN, which x <= 0 would let
    // through.
    if ((o.trials && *o.trials < 1) || (o.session && *o.session < 1) || (o.pxPerMm && !(*o.pxPerMm > 0)) ||
        (o.viewingDistanceMm && !(*o.viewingDistanceMm > 0)) ||
        (o.keyRepeat && (o.keyRepeat->delayMs < 1 || o.keyRepeat->intervalMs < 1)))
        std::abort();
    if (!o.participant.isEmpty() && !participantProblem(o.participant).isEmpty())
        std::abort();
    return 0;
}
