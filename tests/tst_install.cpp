// Installing and packaging: the files `cmake --install` puts in place, checked as a literal list,
// the desktop entry and metainfo through their validators, the manual pages against the
// programs' own --help and through man, the compressed files' headers, the copyright file
// against LICENSE, the Debian package's contents, fields and extracted program, lintian on the
// package, and the Debian source package's fields against the quick package's. Nothing is
// installed on the machine itself: everything goes to temporary folders.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kInstalled{
    "bin/zelqor",
    "bin/zelqor-summary",
    "share/applications/org.zelqor.zelqor.desktop",
    "share/doc/zelqor/README.md",
    "share/doc/zelqor/changelog.gz",
    "share/doc/zelqor/copyright",
    "share/doc/zelqor/docs/architecture.md",
    "share/doc/zelqor/docs/design-example.csv",
    "share/doc/zelqor/docs/design-forced-choice.csv",
    "share/doc/zelqor/docs/example-results.csv",
    "share/doc/zelqor/docs/fits.md",
    "share/doc/zelqor/docs/forced-choice-fits.png",
    "share/doc/zelqor/docs/forced-choice-tracks.png",
    "share/doc/zelqor/docs/forced-choice.md",
    "share/doc/zelqor/docs/observer-en.png",
    "share/doc/zelqor/docs/observer.png",
    "share/doc/zelqor/docs/packaging.md",
    "share/doc/zelqor/docs/performance.md",
    "share/doc/zelqor/docs/progress-en.png",
    "share/doc/zelqor/docs/progress.png",
    "share/doc/zelqor/docs/record-notes.md",
    "share/doc/zelqor/docs/start-dialog-en.png",
    "share/doc/zelqor/docs/start-dialog.png",
    "share/doc/zelqor/docs/statistics.md",
    "share/doc/zelqor/docs/study-P01.png",
    "share/doc/zelqor/docs/study-across-deg.png",
    "share/doc/zelqor/docs/study-across.png",
    "share/doc/zelqor/docs/study-across.svg",
    "share/doc/zelqor/docs/study-example/design.csv",
    "share/doc/zelqor/docs/study-example/instructions.txt",
    "share/doc/zelqor/docs/study-example/study.ini",
    "share/doc/zelqor/docs/study-report-across.png",
    "share/doc/zelqor/docs/study-report.md",
    "share/doc/zelqor/docs/study.md",
    "share/doc/zelqor/docs/study/P01_1.csv",
    "share/doc/zelqor/docs/study/P02_1.csv",
    "share/doc/zelqor/docs/study/P03_1.csv",
    "share/doc/zelqor/docs/study/P04_1.csv",
    "share/doc/zelqor/docs/summary-notes.md",
    "share/doc/zelqor/docs/summary-plot.png",
    "share/doc/zelqor/docs/tests.md",
    "share/doc/zelqor/docs/window-design-en.png",
    "share/doc/zelqor/docs/window-design.png",
    "share/doc/zelqor/docs/window-en.png",
    "share/doc/zelqor/docs/window.png",
    "share/icons/hicolor/256x256/apps/org.zelqor.zelqor.png",
    "share/icons/hicolor/48x48/apps/org.zelqor.zelqor.png",
    "share/icons/hicolor/scalable/apps/org.zelqor.zelqor.svg",
    "share/man/man1/zelqor-summary.1.gz",
    "share/man/man1/zelqor.1.gz",
    "share/metainfo/org.zelqor.zelqor.metainfo.xml",
};

struct Result
{
    int exitCode = -1;
    QString out;
    QString err; // empty when merged into out
};

enum class Channels { Merged, Separate };

Result run(const QString &program, const QStringList &args, Channels channels = Channels::Merged,
           const QStringList &environment = {})
{
    QProcess p;
    p.setProcessChannelMode(channels == Channels::Merged ? QProcess::MergedChannels : QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString &setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    if (channels == Channels::Separate)
        r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QString tool(const char *name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        qWarning("%s is not installed (scripts/install-deps.sh installs it)", name);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The long options a program's --help lists: its option lines start with two spaces, their
// wrapped descriptions with many.
QStringList helpOptions(const QString &help)
{
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?--([a-z][a-z0-9-]*)"),
                                           QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = option.globalMatch(help); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// The text of one section of a manual page's source, from its .SH line to the next.
QString manSection(const QString &page, const QString &name)
{
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH %1\n").arg(name));
    if (start < 0)
        return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installedFiles();
    void desktopEntryAndMetainfo();
    void installedProgramsRun();
    void programNeedsOnlyQtAndTheRuntime();
    void compressedFiles_data();
    void compressedFiles();
    void manualPages_data();
    void manualPages();
    void examplesUnderFiles();
    void copyrightIsTheLicence();
    void versionEverywhere();
    void debianPackage();
    void debianSourceMatchesThePackage();
    void lintianFindsNothing();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    // Builds the package on first use; empty with the reason in *error when it cannot.
    QString package(QString *error);

    QTemporaryDir m_prefix;
    QTemporaryDir m_packageDir;
    QString m_package;
    QString m_packageError;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid() && m_packageDir.isValid());
    const Result install =
        run(QStringLiteral(CMAKE_COMMAND), {"--install", ZELQOR_BUILD_DIR, "--prefix", m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out));
}

void TestInstall::installedFiles()
{
    QCOMPARE(filesUnder(m_prefix.path()), kInstalled);
}

void TestInstall::desktopEntryAndMetainfo()
{
    const QString desktopValidate = tool("desktop-file-validate");
    const QString appstream = tool("appstreamcli");
    QVERIFY(!desktopValidate.isEmpty() && !appstream.isEmpty());
    // Hints (such as two main categories) exit 0 too: any output is a finding.
    const Result desktop = run(desktopValidate, {installed("share/applications/org.zelqor.zelqor.desktop")});
    QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out));
    // Pedantic notes exit 0 too, each on a line of its own ("P: id:line: tag ..."). The developer
    // is named as AppStream 1.0 names it (Debian 13), which AppStream 0.16 (Debian 12) notes as
    // an unknown tag, and the only note allowed.
    const Result metainfo = run(
        appstream, {"validate", "--pedantic", "--no-net", installed("share/metainfo/org.zelqor.zelqor.metainfo.xml")});
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.out));
    QString notes = metainfo.out;
    notes.remove(QRegularExpression(QStringLiteral("^I: org\\.zelqor\\.zelqor:\\d+: unknown-tag developer\n"),
                                    QRegularExpression::MultilineOption));
    QVERIFY2(!notes.contains(QRegularExpression(QStringLiteral("^[EWIP]: "), QRegularExpression::MultilineOption)),
             qPrintable(metainfo.out));
}

void TestInstall::installedProgramsRun()
{
    const Result version = run(installed("bin/zelqor"), {"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("zelqor %1\n").arg(ZELQOR_VERSION));
    const Result summaryVersion = run(installed("bin/zelqor-summary"), {"--version"});
    QCOMPARE(summaryVersion.exitCode, 0);
    QVERIFY2(summaryVersion.out.contains(ZELQOR_VERSION), qPrintable(summaryVersion.out));
}

// The libraries the program names itself, in the order the dynamic linker searches them for every
// symbol at start-up: Qt's, the maths library (the forced-choice procedures' model) and the C++
// and C runtimes'. The X library is opened at run time.
void TestInstall::programNeedsOnlyQtAndTheRuntime()
{
#ifdef ZELQOR_SANITIZED
    QSKIP("the sanitizers' runtimes bring libm and their own libraries");
#endif
    const QString readelf = tool("readelf");
    QVERIFY(!readelf.isEmpty());
    const Result dynamic = run(readelf, {"-d", installed("bin/zelqor")});
    QCOMPARE(dynamic.exitCode, 0);
    QStringList needed;
    const QRegularExpression library(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (auto match = library.globalMatch(dynamic.out); match.hasNext();)
        needed << match.next().captured(1);
    QCOMPARE(needed, QStringList({"libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6", "libstdc++.so.6",
                                  "libm.so.6", "libgcc_s.so.1", "libc.so.6"}));
}

void TestInstall::compressedFiles_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file :
         {"share/man/man1/zelqor.1.gz", "share/man/man1/zelqor-summary.1.gz", "share/doc/zelqor/changelog.gz"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

// gzip -9n, as Debian's policy and a reproducible build want: the header (RFC 1952) carries no
// file name and no time, and says the compression was the best.
void TestInstall::compressedFiles()
{
    QFETCH(QString, file);
    const QByteArray bytes = readAll(installed(file));
    QVERIFY(bytes.size() > 10);
    QCOMPARE(bytes.left(3), QByteArray("\x1f\x8b\x08"));
    const auto flags = static_cast<unsigned char>(bytes[3]);
    QVERIFY2(!(flags & 0x08), "the header holds the file's name");
    QCOMPARE(bytes.mid(4, 4), QByteArray(4, '\0'));
    QCOMPARE(int(bytes[8]), 2);
}

void TestInstall::manualPages_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("zelqor") << QStringLiteral("zelqor");
    QTest::newRow("zelqor-summary") << QStringLiteral("zelqor-summary");
}

// The pages are written by hand, so a new option can be forgotten: every option the program's
// --help lists must be an item of the page's OPTIONS. And man must render the page as installed
// without a warning from groff.
void TestInstall::manualPages()
{
    QFETCH(QString, program);
    const QString pagePath = installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program));
    const Result unpacked = run(QStringLiteral("gzip"), {"-dc", pagePath}, Channels::Separate);
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
    const QString page = unpacked.out;

    for (const char *section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
        QVERIFY2(!manSection(page, QLatin1String(section)).isEmpty(), section);

    const Result help = run(installed(QStringLiteral("bin/") + program), {"--help"});
    QCOMPARE(help.exitCode, 0);
    const QStringList options = helpOptions(help.out);
    QVERIFY2(options.contains(QStringLiteral("help")) && options.contains(QStringLiteral("version")),
             qPrintable(help.out));
    const QString optionsSection = manSection(page, QStringLiteral("OPTIONS"));
    for (const QString &name : options) {
        QString roff = name;
        roff.replace(u'-', QStringLiteral("\\-"));
        const QRegularExpression item(QStringLiteral("^\\.TP\\n\\.B[IR]? [^\\n]*%1(?![a-z0-9]|\\\\-)")
                                          .arg(QRegularExpression::escape(QStringLiteral("\\-\\-") + roff)),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(optionsSection.contains(item), qPrintable(QStringLiteral("--%1 has no item under OPTIONS").arg(name)));
    }

    // In a plain C locale man renders only ASCII: every item must still name something there,
    // so a control named in Japanese has its English name beside it.
    static const QRegularExpression tag(QStringLiteral("^\\.TP\\n([^\\n]*)"), QRegularExpression::MultilineOption);
    static const QRegularExpression readable(QStringLiteral("[A-Za-z0-9]|\\\\\\("));
    for (auto match = tag.globalMatch(page); match.hasNext();) {
        const QString line = match.next().captured(1);
        QVERIFY2(line.section(u' ', 1).contains(readable) || (!line.startsWith(u'.') && line.contains(readable)),
                 qPrintable(QStringLiteral("an item that reads as nothing in ASCII: ") + line));
    }

    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed (scripts/install-deps.sh installs man-db): the rendering is not checked");
    const Result rendered = run(man, {"--warnings", "-l", pagePath}, Channels::Separate,
                                {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("MANWIDTH=80")});
    QVERIFY2(rendered.exitCode == 0 && rendered.err.isEmpty(), qPrintable(rendered.err));
    QVERIFY2(rendered.out.contains(QStringLiteral("EXIT STATUS")), qPrintable(rendered.out));
}

// Every example file the package installs is named, by its installed path, under FILES of one of
// the manual pages.
void TestInstall::examplesUnderFiles()
{
    QString files;
    for (const char *page : {"share/man/man1/zelqor.1.gz", "share/man/man1/zelqor-summary.1.gz"}) {
        const Result text = run(QStringLiteral("gzip"), {"-dc", installed(QLatin1String(page))});
        QCOMPARE(text.exitCode, 0);
        files += manSection(text.out, QStringLiteral("FILES"));
    }
    files.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString docs = QStringLiteral("share/doc/zelqor/docs/");
    int examples = 0;
    for (const QString &file : kInstalled) {
        if (!file.startsWith(docs) || !file.endsWith(QStringLiteral(".csv")))
            continue;
        ++examples;
        // A folder's files may share one item: the first with its path, the others by name.
        const QString path = QStringLiteral("/usr/") + file;
        const QString name = QFileInfo(file).fileName();
        const QString folder = QStringLiteral("/usr/") + QFileInfo(file).path() + u'/';
        QVERIFY2(files.contains(QRegularExpression(QRegularExpression::escape(path) + QStringLiteral("(?![\\w.])"))) ||
                     (files.contains(folder) &&
                      files.contains(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(name) +
                                                        QStringLiteral("(?![\\w.])")))),
                 qPrintable(path + QStringLiteral(" is not under FILES")));
    }
    QVERIFY(examples > 0);
}

// Debian's machine-readable copyright file, whose License field holds LICENSE's permission text.
void TestInstall::copyrightIsTheLicence()
{
    const QString copyright = QString::fromUtf8(readAll(installed("share/doc/zelqor/copyright")));
    QVERIFY(copyright.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    const QString field = QStringLiteral("\nLicense: Expat\n");
    const qsizetype start = copyright.indexOf(field);
    QVERIFY2(start >= 0, qPrintable(copyright));
    QStringList body;
    for (const QString &line : copyright.mid(start + field.size()).split(u'\n', Qt::SkipEmptyParts)) {
        QVERIFY2(line.startsWith(u' ') && !line.startsWith(QStringLiteral("  ")), qPrintable(line));
        body << (line == QStringLiteral(" .") ? QString() : line.mid(1));
    }
    const QString licence = QString::fromUtf8(readAll(QStringLiteral(ZELQOR_SOURCE_DIR "/LICENSE")));
    const qsizetype permission = licence.indexOf(QStringLiteral("Permission is hereby granted"));
    QVERIFY(permission > 0);
    QCOMPARE(body.join(u'\n'), licence.mid(permission).trimmed());
    const auto holder = QRegularExpression(QStringLiteral("\nCopyright \\(c\\) ([^\n]+)\n")).match(licence);
    QVERIFY(holder.hasMatch());
    QVERIFY2(copyright.contains(QStringLiteral("\nCopyright: %1\n").arg(holder.captured(1))), qPrintable(copyright));
}

// The version is written by hand in the changelog, the metainfo and the manual pages.
void TestInstall::versionEverywhere()
{
    const Result changelog = run(QStringLiteral("gzip"), {"-dc", installed("share/doc/zelqor/changelog.gz")});
    QCOMPARE(changelog.exitCode, 0);
    QVERIFY2(changelog.out.startsWith(QStringLiteral("zelqor (%1) unstable; ").arg(ZELQOR_VERSION)),
             qPrintable(changelog.out.section(u'\n', 0, 0)));

    const QString metainfo = QString::fromUtf8(readAll(installed("share/metainfo/org.zelqor.zelqor.metainfo.xml")));
    const auto release = QRegularExpression(QStringLiteral("<release version=\"([^\"]*)\"")).match(metainfo);
    QVERIFY(release.hasMatch());
    QCOMPARE(release.captured(1), QStringLiteral(ZELQOR_VERSION));

    for (const char *page : {"share/man/man1/zelqor.1.gz", "share/man/man1/zelqor-summary.1.gz"}) {
        const Result text = run(QStringLiteral("gzip"), {"-dc", installed(QLatin1String(page))});
        QVERIFY2(text.out.contains(QStringLiteral("\n.TH ")), page);
        const QString title = text.out.section(QStringLiteral("\n.TH "), 1).section(u'\n', 0, 0);
        QVERIFY2(title.contains(QStringLiteral("\"zelqor %1\"").arg(ZELQOR_VERSION)), qPrintable(title));
    }
}

QString TestInstall::package(QString *error)
{
    if (m_package.isEmpty() && m_packageError.isEmpty()) {
        const QString cpack = tool("cpack");
        if (cpack.isEmpty()) {
            m_packageError = QStringLiteral("cpack is not installed");
        } else {
            const Result build =
                run(cpack, {"-G", "DEB", "-B", m_packageDir.path(), "--config", ZELQOR_BUILD_DIR "/CPackConfig.cmake"});
            const QStringList debs = QDir(m_packageDir.path()).entryList({"*.deb"}, QDir::Files);
            if (build.exitCode != 0 || debs.size() != 1)
                m_packageError = build.out + debs.join(u' ');
            else
                m_package = m_packageDir.filePath(debs.first());
        }
    }
    *error = m_packageError;
    return m_package;
}

void TestInstall::debianPackage()
{
    const QString dpkgDeb = tool("dpkg-deb");
    QVERIFY(!dpkgDeb.isEmpty());
    QString error;
    const QString deb = package(&error);
    QVERIFY2(!deb.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(deb).fileName(), QStringLiteral("zelqor_%1_amd64.deb").arg(ZELQOR_VERSION));

    // The same files as an install, under /usr.
    const Result contents = run(dpkgDeb, {"-c", deb});
    QCOMPARE(contents.exitCode, 0);
    QStringList files;
    for (const QString &line : contents.out.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'd'))
            files << line.section(u' ', -1).mid(QStringLiteral("./usr/").size());
    files.sort();
    QCOMPARE(files, kInstalled);

    // Dependencies: the libraries dpkg-shlibdeps found, the font, Qt's platform plugins and
    // translations. Debian 13 renamed the libraries whose interface holds a time_t (Qt's among
    // them) with a t64 ending.
    const QString depends = run(dpkgDeb, {"-f", deb, "Depends"}).out.trimmed();
    for (const char *package : {"fonts-ipafont-gothic", "qt6-qpa-plugins", "qt6-translations-l10n", "libqt6widgets6",
                                "libqt6gui6", "libqt6core6", "libc6", "libstdc++6", "libxcb1"})
        QVERIFY2(depends.split(QStringLiteral(", "))
                         .filter(QRegularExpression(
                             QStringLiteral("^%1(t64)?( |$)").arg(QRegularExpression::escape(QLatin1String(package)))))
                         .size() == 1,
                 qPrintable(QStringLiteral("%1 not in: %2").arg(package, depends)));

    // The extended description as Debian folds it: each line one space in, at most 80
    // characters, and no stray list separator from CMake.
    const QStringList description = run(dpkgDeb, {"-f", deb, "Description"}).out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(description.size() > 2, qPrintable(description.join(u'\n')));
    for (const QString &line : description.mid(1))
        QVERIFY2(line.size() <= 80 && QRegularExpression(QStringLiteral("^ [^ ;]")).match(line).hasMatch(),
                 qPrintable(line));
    // No web site, and a contact address that cannot reach anyone.
    QCOMPARE(run(dpkgDeb, {"-f", deb, "Homepage"}).out.trimmed(), QString());
    QCOMPARE(run(dpkgDeb, {"-f", deb, "Maintainer"}).out.trimmed(),
             QStringLiteral("The Zelqor developers <zelqor@zelqor.invalid>"));

    // Unpacked into a folder, the program runs from there.
    QTemporaryDir root;
    QCOMPARE(run(dpkgDeb, {"-x", deb, root.path()}).exitCode, 0);
    const Result version = run(root.filePath("usr/bin/zelqor"), {"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("zelqor %1\n").arg(ZELQOR_VERSION));
}

namespace {

// A field of a debian/control stanza, its continuation lines joined and comment lines left out.
QString controlField(const QString &stanza, const QString &name)
{
    QStringList value;
    bool inField = false;
    for (const QString &line : stanza.split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u' ')) {
            if (inField)
                value << line;
            continue;
        }
        inField = line.startsWith(name + u':');
        if (inField)
            value << line.mid(name.size() + 1);
    }
    return value.join(u'\n').trimmed();
}

QStringList listField(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(u',', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

} // namespace

// debian/ builds the same package as make deb: the same maintainer and description, and beside
// the libraries that dh_shlibdeps finds, the same packages loaded at run time.
void TestInstall::debianSourceMatchesThePackage()
{
    const QString control = QString::fromUtf8(readAll(QStringLiteral(ZELQOR_SOURCE_DIR "/debian/control")));
    const QStringList stanzas = control.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    QCOMPARE(stanzas.size(), 2);
    const QString source = stanzas[0], binary = stanzas[1];
    QCOMPARE(controlField(source, QStringLiteral("Source")), QStringLiteral("zelqor"));
    QCOMPARE(controlField(binary, QStringLiteral("Package")), QStringLiteral("zelqor"));
    QVERIFY(listField(controlField(source, QStringLiteral("Build-Depends")))
                .contains(QStringLiteral("debhelper-compat (= 13)")));

    QStringList extra = listField(controlField(binary, QStringLiteral("Depends")));
    QCOMPARE(extra.filter(QRegularExpression(QStringLiteral("^\\$\\{"))),
             QStringList({"${shlibs:Depends}", "${misc:Depends}"}));
    extra.removeIf([](const QString &item) { return item.startsWith(u'$'); });
    QCOMPARE(extra, listField(QStringLiteral(ZELQOR_PACKAGE_DEPENDS)));

    const QString dpkgDeb = tool("dpkg-deb");
    QVERIFY(!dpkgDeb.isEmpty());
    QString error;
    const QString deb = package(&error);
    QVERIFY2(!deb.isEmpty(), qPrintable(error));
    for (const char *field : {"Maintainer", "Section", "Description"})
        QCOMPARE(
            controlField(controlField(binary, QLatin1String(field)).isEmpty() ? source : binary, QLatin1String(field)),
            run(dpkgDeb, {"-f", deb, field}).out.trimmed());
}

// Errors and warnings at the pedantic level fail; info and pedantic notes are printed only.
void TestInstall::lintianFindsNothing()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed (scripts/install-deps.sh installs it): the package is not checked");
    QString error;
    const QString deb = package(&error);
    QVERIFY2(!deb.isEmpty(), qPrintable(error));
    const Result check =
        run(lintian, {"--pedantic", "--fail-on", "error,warning", "--tag-display-limit", "0", deb}, Channels::Separate);
    qInfo("lintian --pedantic:\n%s", qPrintable(check.out));
    const QRegularExpression finding(QStringLiteral("^[EW]: "), QRegularExpression::MultilineOption);
    QVERIFY2(check.exitCode == 0 && !check.out.contains(finding), qPrintable(check.out + check.err));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
