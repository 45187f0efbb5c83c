// The window fixture every widget suite uses: the real experiment window with a scripted start
// choice and an error reporter that records instead of opening a box.
#pragma once

#include "app/errorbox.h"
#include "app/experimentwindow.h"
#include "app/spinedit.h"
#include "app/stimuluspanel.h"
#include "core/startchoice.h"

#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// What the doubles saw; shared because the window owns the doubles themselves.
struct Script
{
    QList<int> choices; // handed out in order; 0 once used up
    int seedCalls = 0;
    int seedsBeforeFirstChoice = -1;
    QStringList errorTitles;
    QStringList errorTexts;
};

class ScriptedChoice : public StartChoice
{
public:
    explicit ScriptedChoice(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void seedFromClock() override { ++m_script->seedCalls; }
    int next() override
    {
        if (m_script->seedsBeforeFirstChoice < 0)
            m_script->seedsBeforeFirstChoice = m_script->seedCalls;
        return m_script->choices.isEmpty() ? 0 : m_script->choices.takeFirst();
    }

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

private:
    std::shared_ptr<Script> m_script;
};

// The window, built with the scripted choices for its first trial and later ones.
struct WindowFixture
{
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<ExperimentWindow> window;

    explicit WindowFixture(QList<int> choices = {0})
    {
        script->choices = std::move(choices);
        window = std::make_unique<ExperimentWindow>(std::make_unique<ScriptedChoice>(script),
                                                    std::make_unique<RecordingReporter>(script));
    }

    template <typename T = QWidget> T *get(const char *designName) const
    {
        return window->findChild<T *>(QLatin1String(designName));
    }
    QLineEdit *field(const char *designName) const { return get<QLineEdit>(designName); }
    SpinEdit *adjustment() const { return get<SpinEdit>("SpinEdit1"); }
    QImage testRaster() const { return get<StimulusPanel>("Image1")->raster(); }
    QImage comparisonRaster() const { return get<StimulusPanel>("Image2")->raster(); }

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
