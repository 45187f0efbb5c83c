// A study's design file: its conditions, one a row, checked whole before a session begins.
#pragma once

#include "method.h"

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
    std::int32_t firstStart = 0;  // adjustment: a starting size; staircase: track 1's first side
    std::int32_t secondStart = 0; // adjustment: a starting size; staircase: track 2's first side
    int repeats = 1;              // trials per block: of each level (constant), of each track (staircase)
    bool testOnRight = false;
    // Members of the forced-choice methods; each keeps its default in the rows of other methods.
    Method method = Method::Adjustment;
    QList<std::int32_t> levels = {};   // constant: the comparison sides, in the file's order, distinct
    QList<std::int32_t> steps = {};    // staircase: the step sizes in pixels, the first used first
    std::optional<int> reversals = {}; // staircase: a track ends after this many reversals
    std::int32_t questMin = 0;         // quest: the smallest side it may show
    std::int32_t questMax = 0;         // quest: the largest side it may show
    double lapse = 0.02;               // quest: the model's lapse rate, lambda
};

// The sizes of a session without a design: the window's fields before anyone changes them, and
// what the observer's display shows.
inline constexpr std::int32_t kDefaultTestSide = 30;
inline constexpr std::int32_t kDefaultInducingSide = 120;
inline constexpr std::int32_t kDefaultFirstStart = 10;
inline constexpr std::int32_t kDefaultSecondStart = 60;

// The bounds a design's forced-choice columns are held to.
inline constexpr std::int32_t kMaxDesignSide = 100000;
inline constexpr int kMinLevels = 2;
inline constexpr int kMaxLevels = 50;
inline constexpr int kMaxSteps = 20;
inline constexpr int kMaxReversals = 1000;
inline constexpr std::int32_t kMaxQuestSpan = 200; // MAX - MIN: its grid then holds 401 x 8 points
inline constexpr double kMaxLapse = 0.1;

struct Design
{
    QList<Condition> conditions;
    int blocks = 1;
    int practice = 0;
    // Conditions in blocks of their own: each block holds the one condition at its place in this
    // order (indices into conditions), and the order is run `blocks` times. Empty: every block
    // holds every condition.
    QList<int> blockOrder = {};
};

// Reads a design file's conditions. On failure `error` is "FILE:LINE: what is wrong".
bool parseDesign(const QString &path, const QByteArray &data, QList<Condition> *conditions, QString *error);
bool readDesignFile(const QString &path, QList<Condition> *conditions, QString *error);
