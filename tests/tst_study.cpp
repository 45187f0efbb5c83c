// The study file: good files read as what they say, every bad line named with its number, and
// the study's values merged under the command line's. Each test works in a folder of its own
// with a design and an instruction file beside the study file.
#include "session/plan.h"
#include "session/study.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a study file gave, key by key in a fixed order, with paths relative to `folder`.
QString summary(const StudyFile &s, const QDir &folder)
{
    // Only what the study sets is listed, in the order of the checks below rather than the order
    // of the file's keys, so an expected line also shows that nothing else was set.
    QStringList parts;
    auto add = [&](const char *key, const QString &value) { parts << QLatin1String(key) + u'=' + value; };
    if (!s.name.isEmpty())
        add("name", s.name);
    // The count in brackets is the number of conditions read, so "design.csv (3)" shows that the
    // design's rows arrived and not just its path.
    if (!s.designPath.isEmpty())
        add("design", folder.relativeFilePath(s.designPath) + QStringLiteral(" (%1)").arg(s.conditions.size()));
    // Optional values are tested for presence, not for truth: "practice = 0" must still print
    // "practice=0".
    if (s.blocks)
        add("blocks", QString::number(*s.blocks));
    if (s.practice)
        add("practice", QString::number(*s.practice));
    // The outer test asks whether a display was named, the inner one which. An unset display
    // prints nothing, while a named window prints "display=window".
    if (s.observer)
        add("display", *s.observer ? QStringLiteral("observer") : QStringLiteral("window"));
    if (!s.screen.isEmpty())
        add("screen", s.screen);
    if (s.separationPx)
        add("separation_px", QString::number(*s.separationPx));
    if (s.itiMs)
        add("iti_ms", QString::number(*s.itiMs));
    if (s.keyRepeat)
        add("key_repeat", QStringLiteral("%1,%2").arg(s.keyRepeat->delayMs).arg(s.keyRepeat->intervalMs));
    if (s.exposureMs)
        add("exposure_ms", QString::number(*s.exposureMs));
    if (!s.instructionsPath.isEmpty())
        add("instructions", folder.relativeFilePath(s.instructionsPath));
    if (!s.language.isEmpty())
        add("language", s.language);
    // Both forms of calibration print under the same key. A parser that set both would yield two
    // "calibration=" parts and fail the comparison.
    if (s.storedCalibration)
        add("calibration", QStringLiteral("stored"));
    // The distance is optional beside the scale: ".5" alone prints "0.5", and "3.7757,573" prints
    // both numbers with a comma.
    if (s.pxPerMm)
        add("calibration", QString::number(*s.pxPerMm) +
                               (s.viewingDistanceMm ? u',' + QString::number(*s.viewingDistanceMm) : QString()));
    // The data folder is printed without a check because the parser fills it in by itself: an
    // empty study still gives "data=data".
    add("data", folder.relativeFilePath(s.dataFolder));
    // The factors keep the order in which the study lists them; the expected lines depend on that
    // order.
    QStringList factors;
    for (BalancedFactor f : s.counterbalance)
        factors << balancedFactorName(f);
    if (!factors.isEmpty())
        add("counterbalance", factors.join(u','));
    return parts.join(QStringLiteral("; "));
}

// The options that a study can set, in one line.
QString summary(const Options &o, const QDir &folder)
{
    // Chained arg() calls fill the lowest-numbered marker left, so the calls must stay in the
    // order %1 to %12 and the values must hold no marker of their own. Unset paths and optionals
    // print as nothing after the equals sign, and the observer flag prints as 1 or 0.
    return QStringLiteral("design=%1 blocks=%2 practice=%3 observer=%4 screen=%5 separation=%6 iti=%7 repeat=%8 "
                          "instructions=%9 language=%10 px=%11 distance=%12")
        .arg(o.designPath.isEmpty() ? QString() : folder.relativeFilePath(o.designPath))
        .arg(o.blocks)
        .arg(o.practice)
        .arg(o.observer)
        .arg(o.screen)
        .arg(o.separationPx ? QString::number(*o.separationPx) : QString())
        .arg(o.itiMs)
        .arg(o.keyRepeat ? QStringLiteral("%1,%2").arg(o.keyRepeat->delayMs).arg(o.keyRepeat->intervalMs) : QString())
        .arg(o.instructionsPath.isEmpty() ? QString() : folder.relativeFilePath(o.instructionsPath))
        .arg(o.language)
        .arg(o.pxPerMm ? QString::number(*o.pxPerMm) : QString())
        .arg(o.viewingDistanceMm ? QString::number(*o.viewingDistanceMm) : QString());
}

// Three conditions that differ in inducing side alone (60, 90, 120). The "(3)" in the expected
// lines is this row count, so a row added here changes those lines too.
const QByteArray kDesign = "condition,test_side,inducing_side,start_1,start_2,repeats\n"
                           "a,30,60,10,60,2\nb,30,90,10,60,2\nc,30,120,10,60,2\n";

} // namespace

// Qt Test calls init() before each test function and before each of its data rows, so no row sees
// another's files. goodFiles() and badFiles() hand bytes straight to parseStudy(), the other tests
// read a real file through readStudyFile(), and commandLineWins() goes on to applyStudy().
class TestStudy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void goodFiles_data();
    void goodFiles();
    void badFiles_data();
    void badFiles();
    void asQSettingsWritesIt();
    void commandLineWins_data();
    void commandLineWins();
    void workedExample();

private:
    // Held by pointer so that init() can replace it. Assigning a new folder destroys the old
    // object, which removes its folder from the disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // For parseStudy() the file need not exist: the path gives the folder that relative paths
    // start from and the name that messages begin with.
    QString studyPath() const { return m_dir->filePath(QStringLiteral("study.ini")); }
};

// The name is fixed by Qt Test, which looks for a slot called init. When a check in it fails, the
// test function is not run for that row.
void TestStudy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir dir(m_dir->path());
    // "folder.csv" is a folder with a file's name: it exists, so the row that uses it as a design
    // must be refused for its kind and not for its absence.
    QVERIFY(dir.mkpath(QStringLiteral("sub")) && dir.mkpath(QStringLiteral("folder.csv")));
    QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("design.csv")), kDesign));
    // One condition only, for the "(1)" in goodFiles_data() and for the rule that a block order
    // needs two or more conditions.
    QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("sub/one.csv")),
                           "condition,test_side,inducing_side,start_1,start_2,repeats\nonly,30,90,10,60,4\n"));
    QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("bad-design.csv")),
                           "condition,test_side,inducing_side,start_1,start_2,repeats\na,30,0,10,60,2\n"));
    QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("instructions.txt")), "Adjust until they look the same.\n"));
    // The bytes F6 and DF are ö and ß in Latin-1 and do not form UTF-8. The literal is split
    // before the "e" because a hex escape takes all the hex digits that follow it: unsplit,
    // "\xdfe" would be one escape.
    QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("latin1.txt")), "Gr\xf6\xdf"
                                                                       "e\n"));
}

// Expected texts are in the order of summary(), not of the file: the QSettings row gives blocks
// before design and expects design first.
void TestStudy::goodFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    // No key is required. With no text at all the data folder still gets its default beside the
    // study file.
    QTest::newRow("empty: data/ beside it") << QByteArray() << "data=data";
    // The zeros for practice and iti_ms are accepted values, not "unset". The spaces after the
    // commas in counterbalance are dropped. No "results" folder is made by init(), so a data
    // folder may be missing, unlike a design or an instruction file.
    QTest::newRow("every key") << QByteArray("name = Surround 2027\ndesign = design.csv\nblocks = 3\npractice = 0\n"
                                             "display = observer\nscreen = HDMI-1\nseparation_px = 500\n"
                                             "iti_ms = 0\nkey_repeat = 250,50\nexposure_ms = 200\n"
                                             "instructions = instructions.txt\nlanguage = en\n"
                                             "calibration = 3.7757,573\ndata = results\n"
                                             "counterbalance = block_order, test_position, start_order\n")
                               << "name=Surround 2027; design=design.csv (3); blocks=3; practice=0; display=observer; "
                                  "screen=HDMI-1; separation_px=500; iti_ms=0; key_repeat=250,50; exposure_ms=200; "
                                  "instructions=instructions.txt; language=en; calibration=3.7757,573; data=results; "
                                  "counterbalance=block_order,test_position,start_order";
    // The byte order mark comes before the section line and must not become part of it, nor may a
    // carriage return stay at the end of a value, where "2\r" would not be a number.
    QTest::newRow("as QSettings writes it: [General], CRLF, a byte order mark")
        << QByteArray("\xef\xbb\xbf[General]\r\nblocks=2\r\ndesign=design.csv\r\n")
        << "design=design.csv (3); blocks=2; data=data";
    // A comment may follow a value on its own line: "1 ; the left one" reads as "1", with the
    // space before the semicolon gone.
    QTest::newRow("comments, blank lines and spaces")
        << QByteArray("; the lab's pilot\n# another comment\n\n   display   =   window   \nscreen = 1 ; the left one\n")
        << "display=window; screen=1; data=data";
    // Inside quotes a semicolon starts no comment and a backslash escapes a quote mark. After the
    // closing quote a comment may still follow, whereas other text there is refused in
    // badFiles_data().
    QTest::newRow("a quoted name keeps its semicolon, comma and quotes")
        << QByteArray("name = \"Lab; room 2, \\\"A\\\"\" ; comment\n") << "name=Lab; room 2, \"A\"; data=data";
    QTest::newRow("a Japanese name") << QByteArray("name = 錯視の研究 2027\n") << "name=錯視の研究 2027; data=data";
    // Relative paths start at the study file's folder and may leave it: "../elsewhere" is accepted
    // although this test makes no such folder.
    QTest::newRow("paths from the study file's folder")
        << QByteArray("design = sub/../sub/one.csv\ndata = ../elsewhere\n")
        << "design=sub/one.csv (1); data=../elsewhere";
    // A number may start with its decimal point. 0.5 is accepted here, and 0.4 is refused in
    // badFiles_data().
    QTest::newRow("calibration without a distance") << QByteArray("calibration = .5\n") << "calibration=0.5; data=data";
    QTest::newRow("calibration stored") << QByteArray("calibration = stored\n") << "calibration=stored; data=data";
    // "none" is a word of its own that leaves the list of factors empty, so it prints like a study
    // without the key.
    QTest::newRow("nothing balanced") << QByteArray("counterbalance = none\n") << "data=data";
    // Leaving the display out does not conflict with this factor. Naming the window does, as the
    // last row of badFiles_data() shows.
    QTest::newRow("test position balanced without a display key")
        << QByteArray("counterbalance = test_position\n") << "data=data; counterbalance=test_position";
}

void TestStudy::goodFiles()
{
    QFETCH(QByteArray, text);
    StudyFile study;
    QString error;
    // The parser gets the bytes directly, so this test checks parsing alone. On failure its own
    // message is what the log shows.
    QVERIFY2(parseStudy(studyPath(), text, &study, &error), qPrintable(error));
    // QTEST fetches the "expected" column itself, which is why that column has no QFETCH above.
    QTEST(summary(study, QDir(m_dir->path())), "expected");
    // Without a name, the study is shown under its file's name less the extension: "study" for
    // study.ini.
    QCOMPARE(study.displayName(), study.name.isEmpty() ? QStringLiteral("study") : study.name);
}

// A row gives the file and line that the message must begin with and a fragment that it must
// contain, so wording around the fragment can change without touching the table.
void TestStudy::badFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("file"); // the file the message names
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");
    const QString s = QStringLiteral("study.ini");
    QTest::newRow("unknown key") << QByteArray("blocks = 2\nblock = 2\n") << s << 2 << "unknown key 'block'";
    QTest::newRow("a key in capitals is another key") << QByteArray("Blocks = 2\n") << s << 1 << "unknown key 'Blocks'";
    QTest::newRow("a key given twice") << QByteArray("display = window\n\ndisplay = observer\n") << s << 3
                                       << "display is given again (first on line 1)";
    QTest::newRow("another section") << QByteArray("name = x\n[Study]\n") << s << 2 << "unknown section [Study]";
    QTest::newRow("a line without =") << QByteArray("design.csv\n") << s << 1 << "not a key = value line";
    // An empty value is an error rather than a way to unset a key.
    QTest::newRow("a key without a value") << QByteArray("screen =\n") << s << 1 << "screen has no value";
    QTest::newRow("an open quote") << QByteArray("name = \"Lab\n") << s << 1 << "closing quote";
    QTest::newRow("text after the closing quote") << QByteArray("name = \"Lab\" 2\n") << s << 1 << "closing quote";
    // The bad bytes are on the third line, after a valid key and a comment, so the line must be
    // found by counting and not taken from the last key read.
    QTest::newRow("not UTF-8") << QByteArray("name = a\n# comment\n\xff\xfe = 1\n") << s << 3 << "not UTF-8 text";
    QTest::newRow("a control character in the name") << QByteArray("name = a\tb\n") << s << 1 << "control character";
    // One character past the limit of 100. The plus signs bind tighter than the stream operator,
    // so the whole line is built before it is added to the row.
    QTest::newRow("a name of 101 characters") << "name = " + QByteArray(101, 'n') + '\n' << s << 1 << "longer than 100";
    QTest::newRow("blocks 0") << QByteArray("design = design.csv\nblocks = 0\n") << s << 2
                              << "blocks: '0' is not a whole number from 1 to 1000";
    QTest::newRow("blocks in words") << QByteArray("blocks = two\n") << s << 1 << "blocks: 'two' is not a whole number";
    QTest::newRow("negative practice") << QByteArray("practice = -1\n") << s << 1 << "practice: '-1'";
    QTest::newRow("display full") << QByteArray("display = full\n") << s << 1 << "neither observer nor window";
    QTest::newRow("separation 399") << QByteArray("separation_px = 399\n") << s << 1 << "from 400 to 100000";
    QTest::newRow("ITI over a minute") << QByteArray("iti_ms = 60001\n") << s << 1 << "from 0 to 60000";
    QTest::newRow("key repeat without an interval") << QByteArray("key_repeat = 250\n") << s << 1 << "DELAY,INTERVAL";
    QTest::newRow("exposure 0") << QByteArray("exposure_ms = 0\n") << s << 1 << "exposure_ms: '0'";
    QTest::newRow("language fr") << QByteArray("language = fr\n") << s << 1 << "neither ja nor en";
    // The calibration rows share one message because it names both accepted forms: the word
    // "stored", or the numbers.
    QTest::newRow("calibration too small") << QByteArray("calibration = 0.4\n") << s << 1 << "neither stored nor";
    QTest::newRow("viewing distance too short") << QByteArray("calibration = 3.7,49\n") << s << 1 << "neither stored";
    QTest::newRow("three calibration values") << QByteArray("calibration = 3.7,573,1\n") << s << 1 << "neither stored";
    QTest::newRow("calibration in words") << QByteArray("calibration = kept\n") << s << 1 << "neither stored";
    QTest::newRow("an unknown factor") << QByteArray("counterbalance = test_position, order\n") << s << 1
                                       << "unknown factor 'order'";
    QTest::newRow("a factor twice") << QByteArray("counterbalance = start_order,start_order\n") << s << 1
                                    << "start_order is listed twice";
    // %DIR% stands for the test's folder. Qt Test builds the row table before init() makes that
    // folder, so its path cannot be written here; badFiles() puts it in.
    QTest::newRow("a missing design") << QByteArray("name = x\ndesign = nothing.csv\n") << s << 2
                                      << "design: %DIR%/nothing.csv does not exist";
    QTest::newRow("a design that is a folder")
        << QByteArray("design = folder.csv\n") << s << 1 << "is not a regular file";
    // A fault inside the design is reported at the design's own file and line, where the user has
    // to correct it, and not at the study's "design =" line.
    QTest::newRow("a bad design: its own line")
        << QByteArray("design = bad-design.csv\n") << "bad-design.csv" << 2 << "inducing_side '0'";
    QTest::newRow("a data folder that is a file") << QByteArray("data = design.csv\n") << s << 1 << "is not a folder";
    QTest::newRow("missing instructions") << QByteArray("\ninstructions = none.txt\n") << s << 2 << "does not exist";
    // The instruction file's fault is placed at the study's line, and the text after it names
    // latin1.txt.
    QTest::newRow("instructions not UTF-8")
        << QByteArray("instructions = latin1.txt\n") << s << 1 << "latin1.txt: not UTF-8 text";
    // From here on each key is valid by itself and the combination is refused. The blamed line is
    // that of the key that depends on something else.
    QTest::newRow("blocks without a design") << QByteArray("blocks = 2\n") << s << 1 << "blocks is for a design";
    QTest::newRow("practice without a design") << QByteArray("practice = 2\n") << s << 1 << "practice is for a design";
    QTest::newRow("separation with the window") << QByteArray("display = window\nseparation_px = 500\n") << s << 2
                                                << "separation_px is for the observer's display";
    QTest::newRow("instructions with the window") << QByteArray("instructions = instructions.txt\ndisplay = window\n")
                                                  << s << 1 << "instructions is for the observer's display";
    QTest::newRow("block order without a design")
        << QByteArray("counterbalance = block_order\n") << s << 1 << "two or more conditions";
    QTest::newRow("block order of one condition")
        << QByteArray("design = sub/one.csv\ncounterbalance = block_order\n") << s << 2 << "two or more conditions";
    QTest::newRow("test position with the window")
        << QByteArray("counterbalance = test_position\ndisplay = window\n") << s << 1 << "needs display = observer";
}

void TestStudy::badFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, what);
    StudyFile study;
    // A value from before the call, so that the last check can tell a study that was cleared from
    // one that was merely not filled.
    study.name = QStringLiteral("left over");
    QString error;
    QVERIFY(!parseStudy(studyPath(), text, &study, &error));
    // The place must open the message exactly, as full path, colon, line, colon and space, the
    // form that the design's own errors use as well.
    const QString where = m_dir->filePath(file) + u':' + QString::number(line) + QStringLiteral(": ");
    QVERIFY2(error.startsWith(where), qPrintable(error));
    // A missing file is named by its full path.
    QVERIFY2(error.contains(what.replace(QStringLiteral("%DIR%"), m_dir->path())), qPrintable(error));
    // After a refusal the caller holds no name from an earlier study or from lines read before the
    // fault.
    QCOMPARE(study.name, QString());
}

// The file as QSettings writes it, quoting and all, reads as what was written.
void TestStudy::asQSettingsWritesIt()
{
    {
        // The inner block ends the QSettings object's life before the file is read. sync() writes
        // the file out, and status() is asked after it because that is when a failed write shows.
        QSettings settings(studyPath(), QSettings::IniFormat);
        // Non-ASCII letters, a semicolon, a comma and quote marks in one value: QSettings has to
        // quote and escape it, and the study reader has to undo that.
        settings.setValue("name", QStringLiteral("錯視; room 2, \"A\""));
        settings.setValue("design", QStringLiteral("design.csv"));
        settings.setValue("blocks", 3);
        settings.setValue("display", QStringLiteral("observer"));
        // A string with a comma is written in quotes, while the string list for counterbalance
        // below is written as bare items with commas between them. The reader has to accept both
        // shapes.
        settings.setValue("key_repeat", QStringLiteral("250,50"));
        settings.setValue("calibration", QStringLiteral("3.5,600"));
        settings.setValue("counterbalance", QStringList{"start_order", "test_position"});
        settings.setValue("data", QStringLiteral("rows of 2027"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    StudyFile study;
    QString error;
    // On failure the log also shows the file's text, since what QSettings wrote is otherwise gone
    // with the temporary folder.
    QVERIFY2(readStudyFile(studyPath(), &study, &error), qPrintable(error + "\n" + readFileBytes(studyPath())));
    QCOMPARE(summary(study, QDir(m_dir->path())),
             QStringLiteral("name=錯視; room 2, \"A\"; design=design.csv (3); blocks=3; display=observer; "
                            "key_repeat=250,50; calibration=3.5,600; data=rows of 2027; "
                            "counterbalance=start_order,test_position"));
}

// Each row gives arguments and the merged options. Values that no argument names must remain the
// study's, so the expected lines are written out in full.
void TestStudy::commandLineWins_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // empty: refused
    // These are the values in the study file that commandLineWins() writes; the two must be
    // changed together.
    const QString study = QStringLiteral("design=design.csv blocks=2 practice=1 observer=1 screen=1 separation=500 "
                                         "iti=700 repeat=250,50 instructions=instructions.txt language=en px=3.5 "
                                         "distance=600");
    QTest::newRow("nothing given: the study's") << QStringList{} << study;
    QTest::newRow("a participant changes nothing") << QStringList{"--participant=P01"} << study;
    QTest::newRow("the command line's blocks, language and screen")
        << QStringList{"--design=sub/one.csv", "--blocks=5", "--language=ja", "--screen=HDMI-1"}
        << "design=sub/one.csv blocks=5 practice=1 observer=1 screen=HDMI-1 separation=500 iti=700 repeat=250,50 "
           "instructions=instructions.txt language=ja px=3.5 distance=600";
    // The study gives scale and distance in one key, but they are merged one by one: 4 comes from
    // the command line and 600 stays from the study.
    QTest::newRow("its px per mm, the study's distance")
        << QStringList{"--px-per-mm=4"}
        << "design=design.csv blocks=2 practice=1 observer=1 screen=1 separation=500 iti=700 repeat=250,50 "
           "instructions=instructions.txt language=en px=4 distance=600";
    // The 0 for --iti-ms must win over the study's 700: a zero that was typed counts as given.
    // sub/one.csv serves here as a path that differs from the study's.
    QTest::newRow("observer options of its own")
        << QStringList{"--observer", "--iti-ms=0", "--separation-px=900", "--key-repeat=100,20",
                       "--instructions=sub/one.csv"}
        << "design=design.csv blocks=2 practice=1 observer=1 screen=1 separation=900 iti=0 repeat=100,20 "
           "instructions=sub/one.csv language=en px=3.5 distance=600";
    // This option and --schedule cannot be combined with a study that has a design. An empty
    // expected text marks the refusal.
    QTest::newRow("--trials with the study's design") << QStringList{"--trials=4"} << QString();
    QTest::newRow("--schedule with the study's design") << QStringList{"--schedule=balanced"} << QString();
}

void TestStudy::commandLineWins()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const QDir folder(m_dir->path());
    QVERIFY(writeFileBytes(studyPath(), "design = design.csv\nblocks = 2\npractice = 1\ndisplay = observer\n"
                                        "screen = 1\nseparation_px = 500\niti_ms = 700\nkey_repeat = 250,50\n"
                                        "instructions = instructions.txt\nlanguage = en\ncalibration = 3.5,600\n"
                                        "counterbalance = test_position\n"));
    StudyFile study;
    QString error;
    QVERIFY2(readStudyFile(studyPath(), &study, &error), qPrintable(error));
    // Paths on the command line are the user's, from where the program starts: here the folder.
    QStringList absolute;
    // The names of the options that were typed, without dashes or values. applyStudy() needs them
    // because Options also holds defaults, and a default looks the same as a typed value.
    QStringList given;
    for (const QString &argument : std::as_const(arguments)) {
        // "--iti-ms=0" becomes "iti-ms". An option without an equals sign, such as "--observer",
        // is returned whole by section() and becomes "observer".
        const QString name = argument.section(u'=', 0, 0).mid(2);
        given << name;
        const bool isPath = name == u"design" || name == u"instructions";
        // The value is everything after the first equals sign, so a further one in a path would be
        // kept. Both markers are filled in one call, which leaves a percent sign in the path
        // alone.
        absolute << (isPath ? QStringLiteral("--%1=%2").arg(name, folder.filePath(argument.section(u'=', 1)))
                            : argument);
    }
    const CommandLine line = parseCommandLine(QStringList{"zelqor"} + absolute, QStringLiteral("1"));
    // The rows that end in a refusal must pass here too: parsed alone, their arguments are valid,
    // and it is applyStudy() that turns them down.
    QVERIFY2(line.action == CommandAction::Run, qPrintable(line.text));
    Options options = line.options;
    const bool applied = applyStudy(study, given, &options, &error);
    QCOMPARE(applied, !expected.isEmpty());
    // When refused, the message has to begin with the offending option and a space, such as
    // "--trials ". It is taken from the first argument, so a refused row must put that option
    // first.
    if (applied)
        QCOMPARE(summary(options, folder), expected);
    else
        QVERIFY2(error.startsWith(QStringLiteral("--") + given.first() + u' '), qPrintable(error));
}

// The folder in docs/ that the manual describes runs as it is: it reads, its design plans the
// trials the manual says (2 practice, then 2 blocks of 4 conditions twice each), and its rows go
// to data/ beside it.
void TestStudy::workedExample()
{
    // This test reads the example in the source tree, through a path set at build time, and not
    // the folder from init(). An edit to the example can therefore break the counts below.
    const QString path = QStringLiteral(ZELQOR_SOURCE_DIR "/docs/study-example/study.ini");
    StudyFile study;
    QString error;
    QVERIFY2(readStudyFile(path, &study, &error), qPrintable(error));
    QCOMPARE(study.conditions.size(), 4);
    // Both optionals are read without a check, so the example has to give blocks and practice.
    Design design{study.conditions, *study.blocks, *study.practice};
    // 2 practice trials and 2 × 4 × 2 = 16 others make 18.
    QCOMPARE(plannedTrialCount(design), 2 + 2 * 4 * 2);
    QCOMPARE(study.dataFolder,
             QFileInfo(QStringLiteral(ZELQOR_SOURCE_DIR "/docs/study-example/data")).absoluteFilePath());
    QCOMPARE(counterbalanceCells(study.scheme()), 4);
    // A study that leaves the display out fails here as well, since an unset value counts as
    // false.
    QVERIFY(study.observer.value_or(false));
    QString text;
    QVERIFY2(loadInstructions(study.instructionsPath, &text, &error), qPrintable(error));
}

// No window or font is used in these tests, so the main function without a GUI is enough and no
// display is needed. The .moc file must be included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestStudy)
#include "tst_study.moc"
