// The summary's command line: every option, the defaults, help and version, and what it refuses.
#include "analysis/summaryoptions.h"

#include <QTest>

// Feeds command lines to parseSummaryCommandLine() and checks what it makes of them, one table row
// per case. The data method fills the rows and the test method runs once for each. A row holds the
// arguments, the action they should lead to and one string, whose meaning depends on that action.
// For a run, the parsed options are written back as a line of words and compared with that string,
// so the rows and the code that writes the line must change together.
class TestSummaryOptions : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with commandLine() by the _data suffix; rename one without the other and
    // the test runs without its rows.
    void commandLine_data();
    void commandLine();
};

void TestSummaryOptions::commandLine_data()
{
    // Each row streams its values in the order and types of these columns, and QFETCH finds them
    // again by these names.
    QTest::addColumn<QStringList>("arguments"); // after the program's path
    QTest::addColumn<int>("action");            // SummaryAction
    QTest::addColumn<QString>("expected");      // the options read, the error, or the text's first line

    // The actions travel as int, a type Qt's meta-type system knows already, so the enum needs no
    // registration to be a column.
    const int run = int(SummaryAction::Run), error = int(SummaryAction::Error), help = int(SummaryAction::Help),
              version = int(SummaryAction::Version);
    // Files may stand between options and keep their order: b.csv comes after two options and
    // their values and is still read as the second file.
    QTest::newRow("files and every option")
        << QStringList{"a.csv", "--participant", "P01",   "--csv",       "s.csv",
                       "b.csv", "--plot",        "p.png", "--plot-size", "1200x800"}
        << run << "files a.csv,b.csv participant P01 csv s.csv plot p.png size 1200x800";
    // A lone "-" in the expected line marks an option that was not given.
    QTest::newRow("one file and the defaults")
        << QStringList{"a.csv"} << run << "files a.csv participant - csv - plot - size 900x560";
    // The two spaces after "participant" are meant: the value is present but empty, so it prints
    // as nothing and not as the "-" of an absent one.
    QTest::newRow("an empty participant is one too")
        << QStringList{"--participant", "", "a.csv"} << run << "files a.csv participant  csv - plot - size 900x560";
    // After "--" even a word that looks like an option is a file name, here a file called --csv.
    QTest::newRow("-- ends the options") << QStringList{"--", "--csv"} << run
                                         << "files --csv participant - csv - plot - size 900x560";
    // Both ends of the size range are allowed; 199x150 and 200x149 further down are refused.
    QTest::newRow("smallest plot size") << QStringList{"--plot-size", "200x150", "a.csv"} << run
                                        << "files a.csv participant - csv - plot - size 200x150";
    QTest::newRow("largest plot size") << QStringList{"--plot-size", "10000x10000", "a.csv"} << run
                                       << "files a.csv participant - csv - plot - size 10000x10000";

    QTest::newRow("-h: the usage names zelqor-summary, not the path")
        << QStringList{"-h"} << help << "Usage: zelqor-summary [options] FILE...";
    QTest::newRow("--help with files") << QStringList{"a.csv", "--help"} << help
                                       << "Usage: zelqor-summary [options] FILE...";
    // ZELQOR_VERSION has to be a string literal, because it is joined to the one before it at
    // compile time.
    QTest::newRow("--version") << QStringList{"--version"} << version << "zelqor-summary " ZELQOR_VERSION;

    QTest::newRow("--help-all is not offered") << QStringList{"--help-all"} << error << "unknown option 'help-all'";
    // A single dash starts a cluster of one-letter options, so "platform" falls apart into eight
    // unknown letters.
    QTest::newRow("Qt's -platform is not read")
        << QStringList{"-platform", "xcb", "a.csv"} << error << "unknown options: p, l, a, t, f, o, r, m";
    QTest::newRow("a repeated option") << QStringList{"--csv", "a.csv", "--csv", "b.csv", "c.csv"} << error
                                       << "option --csv is given more than once";
    // Giving an option twice is the error, whether or not the two values agree.
    QTest::newRow("a repeated option with the same value")
        << QStringList{"--participant", "P", "--participant", "P", "c.csv"} << error
        << "option --participant is given more than once";
    // Values are tidied on the way: session "02" reads as 2 and the second P03 is dropped from the
    // exclusions. The words of the expected line follow the order in which commandLine() appends
    // them, not the order of the arguments.
    QTest::newRow("sessions, exclusions, quality, wide table and report")
        << QStringList{"--session",  "02",    "--exclude", "P03,P05,P03", "--quality", "--across",
                       "--csv-wide", "w.csv", "--report",  "r.md",        "a.csv"}
        << run
        << "files a.csv participant - csv - plot - size 900x560 across level 0.95 session 2 exclude P03,P05 quality "
           "wide w.csv report r.md";
    QTest::newRow("a session that is no number")
        << QStringList{"--session", "one", "a.csv"} << error << "--session: 'one' is not a session number";
    // In a regular expression a closing $ also matches just before a final line end, so a pattern
    // anchored that way would let this size through.
    QTest::newRow("a plot size with a final line end")
        << QStringList{"--plot-size", "900x560\n", "a.csv"} << error
        << "--plot-size: '900x560\n' is not WIDTHxHEIGHT from 200x150 to 10000x10000";
    // The word after --session is taken as its value even though it starts with a dash, so the
    // error is about the number and not about an unknown option.
    QTest::newRow("a negative session") << QStringList{"--session", "-1", "a.csv"} << error
                                        << "--session: '-1' is not a session number";
    // The trailing comma leaves an empty second ID. The message quotes the whole list, while
    // --include below quotes just the word at fault.
    QTest::newRow("an empty ID to exclude")
        << QStringList{"--exclude", "P01,", "a.csv"} << error << "--exclude: an empty participant ID in 'P01,'";
    QTest::newRow("--csv-wide without --across")
        << QStringList{"--csv-wide", "w.csv", "a.csv"} << error << "--csv-wide goes with --across";
    QTest::newRow("--report without --across")
        << QStringList{"--report", "r.md", "a.csv"} << error << "--report goes with --across";
    QTest::newRow("a report that is not Markdown")
        << QStringList{"--across", "--report", "r.txt", "a.csv"} << error << "--report: 'r.txt' does not end in .md";
    // s.csv is the value of --csv, which leaves no file to read.
    QTest::newRow("no file") << QStringList{"--csv", "s.csv"} << error << "no results file given";
    QTest::newRow("a missing value") << QStringList{"a.csv", "--plot"} << error << "missing value after '--plot'";
    // Unlike an empty participant, an empty path is refused; commandLine() reads an empty csvPath
    // as "not given".
    QTest::newRow("an empty output name") << QStringList{"--csv", "", "a.csv"} << error << "--csv: not a file name";

    // The words set separate flags, so the order typed is lost and the line lists them as closed,
    // untouched, practice.
    QTest::newRow("--include, any subset in any order")
        << QStringList{"--include", "practice,closed", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 include closed,practice";
    QTest::newRow("--include all three")
        << QStringList{"--include", "untouched,practice,closed", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 include closed,untouched,practice";
    QTest::newRow("--include an unknown word") << QStringList{"--include", "closed,late", "a.csv"} << error
                                               << "--include: 'late' is none of closed, untouched, practice";
    QTest::newRow("--include an empty word") << QStringList{"--include", "closed,", "a.csv"} << error
                                             << "--include: '' is none of closed, untouched, practice";
    QTest::newRow("--across with the default level")
        << QStringList{"--across", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 across level 0.95";
    // The expected level goes through a double and back, as in commandLine(), so "0.90" and ".9"
    // both print as 0.9.
    for (const char *level : {"0.90", ".9", "0.999"})
        QTest::addRow("--level %s", level) << QStringList{"--across", "--level", level, "a.csv"} << run
                                           << "files a.csv participant - csv - plot - size 900x560 across level " +
                                                  QString::number(QString(level).toDouble());
    for (const char *level : {"0", "1", "1.5", "95", "-0.5", "0.9x", "", "nan", "1e-1"})
        QTest::addRow("--level %s", level)
            << QStringList{"--across", "--level", level, "a.csv"} << error
            << QStringLiteral("--level: '%1' is not a number between 0 and 1, such as 0.95").arg(level);
    // Without --across the level goes to the fits, a field of its own, and shows here because 0.9
    // differs from 0.95.
    QTest::newRow("--level without --across: the fits' bootstrap intervals")
        << QStringList{"--level", "0.9", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 fits level 0.9";
    // With no --across and a bootstrap of 0 there is no interval left for the level to apply to,
    // so it is refused rather than ignored.
    QTest::newRow("--level without --across or a bootstrap")
        << QStringList{"--level", "0.9", "--bootstrap", "0", "a.csv"} << error
        << "--level goes with --across or with the fits' bootstrap, which --bootstrap 0 turns off";
    // PNG is the format that prints nothing, so "as svg" appears for SVG alone.
    QTest::newRow("the plot's format by its name: svg")
        << QStringList{"--plot", "out.svg", "a.csv"} << run
        << "files a.csv participant - csv - plot out.svg size 900x560 as svg";
    QTest::newRow("the plot's format by its name: upper-case PNG")
        << QStringList{"--plot", "OUT.PNG", "a.csv"} << run
        << "files a.csv participant - csv - plot OUT.PNG size 900x560";
    // The last suffix decides, so out.png.txt is refused, and "svg" without a dot is a bare name
    // and not a suffix.
    for (const char *name : {"out.jpg", "out", "out.png.txt", "svg"})
        QTest::addRow("--plot %s", name) << QStringList{"--plot", name, "a.csv"} << error
                                         << QStringLiteral("--plot: '%1' ends neither in .png nor in .svg").arg(name);
    QTest::newRow("--plot-y ce-pct")
        << QStringList{"--across", "--plot", "p.svg", "--plot-y", "ce-pct", "a.csv"} << run
        << "files a.csv participant - csv - plot p.svg size 900x560 across level 0.95 as svg y ce-pct";
    // pse is the default and adds no words to the line; the row shows that naming it is accepted.
    QTest::newRow("--plot-y pse") << QStringList{"--across", "--plot", "p.png", "--plot-y", "pse", "a.csv"} << run
                                  << "files a.csv participant - csv - plot p.png size 900x560 across level 0.95";
    QTest::newRow("--plot-y something else") << QStringList{"--across", "--plot", "p.png", "--plot-y", "ce", "a.csv"}
                                             << error << "--plot-y: 'ce' is neither pse nor ce-pct";
    // Either missing partner gives the same message; this row lacks --across and the next lacks
    // --plot.
    QTest::newRow("--plot-y without --across") << QStringList{"--plot", "p.png", "--plot-y", "ce-pct", "a.csv"} << error
                                               << "--plot-y goes with --across and --plot";
    QTest::newRow("--plot-y without --plot")
        << QStringList{"--across", "--plot-y", "ce-pct", "a.csv"} << error << "--plot-y goes with --across and --plot";
    // On paper: the pixels are the millimetres at the resolution, rounded up.
    QTest::newRow("a size on paper, 300 dpi")
        << QStringList{"--plot-size", "85x60mm", "--plot", "p.png", "a.csv"} << run
        << "files a.csv participant - csv - plot p.png size 1004x709 paper 85x60mm 300 dpi";
    // 85.5 mm at 600 dpi is 85.5 * 600 / 25.4 = 2019.7, so 2020 pixels. 60.25 mm gives 1423.2 and
    // still becomes 1424, which tells rounding up from rounding to the nearest.
    QTest::newRow("a size on paper, 600 dpi")
        << QStringList{"--plot-size", "85.5x60.25mm", "--plot-dpi", "600", "--plot", "p.svg", "a.csv"} << run
        << "files a.csv participant - csv - plot p.svg size 2020x1424 paper 85.5x60.25mm 600 dpi as svg";
    QTest::newRow("degrees") << QStringList{"--plot", "p.png", "--plot-units", "deg", "a.csv"} << run
                             << "files a.csv participant - csv - plot p.png size 900x560 deg";
    QTest::newRow("pixels, said") << QStringList{"--plot", "p.png", "--plot-units", "px", "a.csv"} << run
                                  << "files a.csv participant - csv - plot p.png size 900x560";
    // Besides sides under 20 mm or over 1000 mm, this refuses a third decimal, a space before the
    // unit and a missing width. The ending "mm" selects the message about millimetres.
    for (const char *size : {"19x60mm", "85x14mm", "1001x60mm", "85x60.125mm", "85x60 mm", "x60mm"})
        QTest::addRow("plot size %s", size)
            << QStringList{"--plot-size", size, "a.csv"} << error
            << QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHTmm from 20x20mm to 1000x1000mm").arg(size);
    // Both sides are within 1000 mm, but at the default 300 dpi the width is 900 * 300 / 25.4 =
    // 10629.9, rounded up to 10630 and over the pixel limit. The limit therefore has to be checked
    // after the conversion too.
    QTest::newRow("more pixels than a picture has")
        << QStringList{"--plot-size", "900x600mm", "a.csv"} << error
        << "--plot-size 900x600mm at 300 dpi is 10630x7087 pixels, larger than 10000x10000";
    // 300 is also the default, so the refusal depends on the option being typed and not on its
    // value.
    QTest::newRow("--plot-dpi without a size on paper")
        << QStringList{"--plot-size", "900x600", "--plot-dpi", "300", "a.csv"} << error
        << "--plot-dpi goes with a --plot-size in millimetres, such as 85x60mm";
    for (const char *dpi : {"71", "2401", "300.5", "-300", ""})
        QTest::addRow("--plot-dpi %s", dpi)
            << QStringList{"--plot-size", "85x60mm", "--plot-dpi", dpi, "a.csv"} << error
            << QStringLiteral("--plot-dpi: '%1' is not a whole number from 72 to 2400").arg(dpi);
    QTest::newRow("--plot-units without --plot")
        << QStringList{"--plot-units", "deg", "a.csv"} << error << "--plot-units goes with --plot";
    QTest::newRow("--plot-units of another kind") << QStringList{"--plot", "p.png", "--plot-units", "mm", "a.csv"}
                                                  << error << "--plot-units: 'mm' is neither px nor deg";
    // Each option is valid by itself and has the partners it needs; the clash is that a percentage
    // has no size in degrees.
    QTest::newRow("degrees of the illusion in %")
        << QStringList{"--across", "--plot", "p.png", "--plot-y", "ce-pct", "--plot-units", "deg", "a.csv"} << error
        << "--plot-units deg goes with sizes, not with --plot-y ce-pct";
    // One pixel outside each limit tried, then malformed texts: a third number, spaces and a plus
    // sign, which a lenient number conversion could let pass.
    for (const char *size : {"199x150", "200x149", "10001x600", "900x560x2", "900 x 560", "+900x560"})
        QTest::addRow("plot size %s", size)
            << QStringList{"--plot-size", size, "a.csv"} << error
            << QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHT from 200x150 to 10000x10000").arg(size);
}

// Runs once per row. A failed QCOMPARE or QVERIFY returns from the method at once, so the checks
// go from the general to the particular.
void TestSummaryOptions::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, expected);
    // The directories and the space in the path show that the usage is built from the tool's name
    // and not from the first argument as it stands.
    const QString program = QStringLiteral("/opt/lab tools/bin/zelqor-summary");
    // The program's path comes first, as in QCoreApplication::arguments(), and is not counted
    // among the files.
    const SummaryCommandLine line = parseSummaryCommandLine(QStringList{program} + arguments);
    // Compared before the switch, so a row that takes the wrong branch fails here and not on a
    // text meant for another action.
    QCOMPARE(int(line.action), action);
    // Whatever the outcome, the usage names the tool as typed, and offers none of Qt's options.
    QVERIFY2(line.usage.startsWith("Usage: zelqor-summary [options] FILE...\n"), qPrintable(line.usage));
    QVERIFY(!line.usage.contains(program));
    QVERIFY(!line.usage.contains("help-all"));
    QVERIFY(line.usage.contains("--plot-size <WxH>"));
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when SummaryAction gains one.
    switch (line.action) {
    case SummaryAction::Run: {
        const SummaryOptions &o = line.options;
        // One arg() call with all the texts replaces the markers in a single pass, so a file name
        // containing "%2" would not be filled in by a later value.
        QString read = QStringLiteral("files %1 participant %2 csv %3 plot %4 size %5x%6")
                           .arg(o.files.join(u','), o.participant.value_or("-"), o.csvPath.isEmpty() ? "-" : o.csvPath,
                                o.plotPath.isEmpty() ? "-" : o.plotPath, QString::number(o.plotSize.width()),
                                QString::number(o.plotSize.height()));
        // What the options of the summary across participants read, only where not the default.
        QStringList included;
        // The fixed order of the pairs gives the order of the words, whatever order was typed.
        for (const auto &[on, name] :
             {std::pair{o.include.closed, "closed"}, std::pair{o.include.untouched, "untouched"},
              std::pair{o.include.practice, "practice"}})
            if (on)
                included << QLatin1String(name);
        if (!included.isEmpty())
            read += " include " + included.join(u',');
        // With --across the summary's own level is printed and the fits' level is left out.
        // Without it the fits' level shows only when it is not 0.95, which keeps the rows on other
        // options short.
        if (o.across)
            read += " across level " + QString::number(o.level);
        else if (o.fits.level != 0.95)
            read += " fits level " + QString::number(o.fits.level);
        // An empty size in millimetres means the size was given in pixels or left at its default.
        // QString::number() drops trailing zeros, so 85 prints as "85" and 60.25 in full.
        if (!o.plotMillimetres.isEmpty())
            read += QStringLiteral(" paper %1x%2mm %3 dpi")
                        .arg(QString::number(o.plotMillimetres.width()), QString::number(o.plotMillimetres.height()),
                             QString::number(o.plotDpi));
        if (o.plotDegrees)
            read += " deg";
        if (o.plotFormat == PlotFormat::Svg)
            read += " as svg";
        if (o.plotQuantity == PlotQuantity::ConstantErrorPercent)
            read += " y ce-pct";
        if (o.session)
            read += " session " + *o.session;
        if (!o.exclude.isEmpty())
            read += " exclude " + o.exclude.join(u',');
        if (o.quality)
            read += " quality";
        if (!o.csvWidePath.isEmpty())
            read += " wide " + o.csvWidePath;
        if (!o.reportPath.isEmpty())
            read += " report " + o.reportPath;
        // Every option that differs from its default has left a word by now, so one comparison
        // also catches an option that was set without being asked for.
        QCOMPARE(read, expected);
        break;
    }
    case SummaryAction::Error:
        QCOMPARE(line.text, expected);
        break;
    case SummaryAction::Help:
        // The help text is the whole usage; the row holds its first line, which is cut out for the
        // second comparison.
        QCOMPARE(line.text, line.usage);
        QCOMPARE(line.text.section(u'\n', 0, 0), expected);
        break;
    case SummaryAction::Version:
        // The version text ends with a line end, which the rows leave out; the error texts above
        // are compared without one.
        QCOMPARE(line.text, expected + u'\n');
        break;
    }
}

// The Q_OBJECT class is defined in this .cpp and not in a header, so moc's output has to be
// included after it for the slots to be found.
QTEST_MAIN(TestSummaryOptions)
#include "tst_summaryoptions.moc"
