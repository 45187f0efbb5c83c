// A study's design file: its conditions, one a row, checked whole before a session begins.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct Condition
{
    QString name;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    std::int32_t firstStart = 0;
    std::int32_t secondStart = 0;
    int repeats = 1;
    bool testOnRight = false;
};

// The sizes of a session without a design: the window's fields before anyone changes them, and
// what the observer's display shows.
inline constexpr std::int32_t kDefaultTestSide = 30;
inline constexpr std::int32_t kDefaultInducingSide = 120;
inline constexpr std::int32_t kDefaultFirstStart = 10;
inline constexpr std::int32_t kDefaultSecondStart = 60;

struct Design
{
    QList<Condition> conditions;
    int blocks = 1;
    int practice = 0;
};

// Reads a design file's conditions. On failure `error` is "FILE:LINE: what is wrong".
bool parseDesign(const QString &path, const QByteArray &data, QList<Condition> *conditions, QString *error);
bool readDesignFile(const QString &path, QList<Condition> *conditions, QString *error);
