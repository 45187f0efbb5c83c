// The window fixture every widget suite uses: the real experiment window with a scripted start
// choice and an error reporter that records instead of opening a box.
#pragma once

#include "app/errorbox.h"
#include "app/experimentwindow.h"
#include "app/spinedit.h"
#include "app/stimuluspanel.h"
#include "session/startchoice.h"
#include "session/trialrecorder.h"

#include <QDateTime>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimeZone>

#include <memory>

// What the doubles saw; shared because the window owns the doubles themselves.
struct Script
{
    QList<int> choices; // handed out in order; 0 once used up
    int seedCalls = 0;
    int seedsBeforeFirstChoice = -1;
    QStringList errorTitles;
    QStringList errorTexts;
    QStringList informationTexts;
    qint64 nowMs = 0; // the injected clock's monotonic time
    QDateTime wallStart = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
};

class ScriptedChoice : public StartChoice
{
public:
    explicit ScriptedChoice(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void seed() override { ++m_script->seedCalls; }
    int next() override
    {
        if (m_script->seedsBeforeFirstChoice < 0)
            m_script->seedsBeforeFirstChoice = m_script->seedCalls;
        return m_script->choices.isEmpty() ? 0 : m_script->choices.takeFirst();
    }
    std::uint64_t seedValue() const override { return 4242; }

private:
    std::shared_ptr<Script> m_script;
};

// A clock that moves only when the test says so; wall time follows the monotonic time.
class ScriptedClock : public Clock
{
public:
    explicit ScriptedClock(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    qint64 monotonicMs() const override { return m_script->nowMs; }
    QDateTime now() const override { return m_script->wallStart.addMSecs(m_script->nowMs); }

private:
    std::shared_ptr<Script> m_script;
};

class RecordingReporter : public ErrorReporter
{
public:
    explicit RecordingReporter(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void show(const QString &title, const QString &text) override
    {
        m_script->errorTitles << title;
        m_script->errorTexts << text;
    }
    void inform(const QString &, const QString &text) override { m_script->informationTexts << text; }

private:
    std::shared_ptr<Script> m_script;
};

// The window, built with the scripted choices for its first trial and later ones.
struct WindowFixture
{
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<ExperimentWindow> window;

    explicit WindowFixture(QList<int> choices = {0}, SessionSetup setup = {})
    {
        script->choices = std::move(choices);
        setup.choice = std::make_unique<ScriptedChoice>(script);
        setup.clock = std::make_unique<ScriptedClock>(script);
        window = std::make_unique<ExperimentWindow>(std::move(setup), std::make_unique<RecordingReporter>(script));
    }

    template <typename T = QWidget> T *get(const char *designName) const
    {
        return window->findChild<T *>(QLatin1String(designName));
    }
    QLineEdit *field(const char *designName) const { return get<QLineEdit>(designName); }
    SpinEdit *adjustment() const { return get<SpinEdit>("SpinEdit1"); }
    QImage testRaster() const { return get<TestPanel>("Image1")->figure(); }
    QImage comparisonRaster() const { return get<ComparisonPanel>("Image2")->figure(); }

    void nextTrial(QList<int> choices)
    {
        script->choices = std::move(choices);
        get<QPushButton>("Button1")->click();
    }
    void save() { get<QPushButton>("Button3")->click(); }
    bool showAndActivate()
    {
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }
};

// The black pixels of one row of a raster, as column numbers.
inline QList<int> blackColumns(const QImage &raster, int y)
{
    QList<int> columns;
    for (int x = 0; x < raster.width(); ++x)
        if ((raster.pixel(x, y) & 0xFFFFFF) == 0)
            columns << x;
    return columns;
}

inline bool isPlainWhite(const QImage &raster)
{
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            if ((raster.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return false;
    return true;
}
