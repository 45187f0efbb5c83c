// Installing and packaging: the files `cmake --install` puts in place, checked as a literal list,
// the desktop entry and metainfo through their validators, the installed program's --version,
// and the Debian package's contents, dependencies and extracted program. Nothing is installed on
// the machine itself: everything goes to temporary folders.
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kInstalled{
    "bin/zelqor",
    "bin/zelqor-summary",
    "share/applications/org.zelqor.Zelqor.desktop",
    "share/doc/zelqor/LICENSE",
    "share/doc/zelqor/README.md",
    "share/doc/zelqor/copyright",
    "share/icons/hicolor/256x256/apps/org.zelqor.Zelqor.png",
    "share/icons/hicolor/48x48/apps/org.zelqor.Zelqor.png",
    "share/icons/hicolor/scalable/apps/org.zelqor.Zelqor.svg",
    "share/man/man1/zelqor-summary.1",
    "share/man/man1/zelqor.1",
    "share/metainfo/org.zelqor.Zelqor.metainfo.xml",
};

struct Result
{
    int exitCode = -1;
    QString out;
};

Result run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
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

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void installIntoAPrefix();
    void debianPackage();
};

void TestInstall::installIntoAPrefix()
{
    QTemporaryDir prefix;
    const Result install =
        run(QStringLiteral(CMAKE_COMMAND), {"--install", ZELQOR_BUILD_DIR, "--prefix", prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out));
    QCOMPARE(filesUnder(prefix.path()), kInstalled);

    const QString desktopValidate = tool("desktop-file-validate");
    const QString appstream = tool("appstreamcli");
    QVERIFY(!desktopValidate.isEmpty() && !appstream.isEmpty());
    const Result desktop = run(desktopValidate, {prefix.filePath("share/applications/org.zelqor.Zelqor.desktop")});
    QVERIFY2(desktop.exitCode == 0, qPrintable(desktop.out));
    const Result metainfo =
        run(appstream, {"validate", "--no-net", prefix.filePath("share/metainfo/org.zelqor.Zelqor.metainfo.xml")});
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.out));

    const Result version = run(prefix.filePath("bin/zelqor"), {"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("zelqor %1\n").arg(ZELQOR_VERSION));
    const Result summaryVersion = run(prefix.filePath("bin/zelqor-summary"), {"--version"});
    QCOMPARE(summaryVersion.exitCode, 0);
    QVERIFY2(summaryVersion.out.contains(ZELQOR_VERSION), qPrintable(summaryVersion.out));
    // The manual page is the program's own help.
    QFile page(prefix.filePath("share/man/man1/zelqor.1"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("key\\-repeat"));
}

void TestInstall::debianPackage()
{
    const QString cpack = tool("cpack");
    const QString dpkgDeb = tool("dpkg-deb");
    QVERIFY(!cpack.isEmpty() && !dpkgDeb.isEmpty());
    QTemporaryDir out;
    const Result build = run(cpack, {"-G", "DEB", "-B", out.path(), "--config", ZELQOR_BUILD_DIR "/CPackConfig.cmake"});
    QVERIFY2(build.exitCode == 0, qPrintable(build.out));
    const QStringList debs = QDir(out.path()).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(debs, QStringList{QStringLiteral("zelqor_%1_amd64.deb").arg(ZELQOR_VERSION)});
    const QString deb = out.filePath(debs.first());

    // The same files as an install, under /usr.
    const Result contents = run(dpkgDeb, {"-c", deb});
    QCOMPARE(contents.exitCode, 0);
    QStringList files;
    for (const QString &line : contents.out.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'd'))
            files << line.section(u' ', -1).mid(QStringLiteral("./usr/").size());
    files.sort();
    QCOMPARE(files, kInstalled);

    // Dependencies: the libraries dpkg-shlibdeps found, the font and Qt's platform plugins.
    const QString depends = run(dpkgDeb, {"-f", deb, "Depends"}).out.trimmed();
    for (const char *package : {"fonts-ipafont-gothic", "qt6-qpa-plugins", "libqt6widgets6", "libqt6gui6",
                                "libqt6core6", "libc6", "libstdc++6", "libxcb1"})
        QVERIFY2(depends.split(QStringLiteral(", "))
                         .filter(QRegularExpression(
                             QStringLiteral("^%1( |$)").arg(QRegularExpression::escape(QLatin1String(package)))))
                         .size() == 1,
                 qPrintable(QStringLiteral("%1 not in: %2").arg(package, depends)));

    // Unpacked into a folder, the program runs from there.
    QTemporaryDir root;
    QCOMPARE(run(dpkgDeb, {"-x", deb, root.path()}).exitCode, 0);
    const Result version = run(root.filePath("usr/bin/zelqor"), {"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("zelqor %1\n").arg(ZELQOR_VERSION));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
