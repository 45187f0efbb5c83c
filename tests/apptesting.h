// Shared test doubles for the window: a scripted start choice and a recording error reporter.
#pragma once

#include "app/errorbox.h"
#include "core/startchoice.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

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
