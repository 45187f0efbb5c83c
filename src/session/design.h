// A study's design: conditions read from a CSV file, run in blocks with practice trials first,
// and the order of every trial, fixed by the run's seed.
//
// The order, so that another program can reproduce it: a std::mt19937_64 seeded with the seed;
// draw(n) takes outputs x until x < 2^64 - (2^64 mod n) and gives x mod n; a coin is the top bit
// of the next output. First the K practice trials, each a condition draw(C) (C conditions, in
// file order) and a start coin (0: start_1, 1: start_2). Then each block in turn: for each
// condition in file order, its `repeats` trials, half of them with start_1 and half with start_2
// (an odd count gives one more by a coin, placed last); the block's trials, in that order, are
// shuffled by Fisher-Yates from the last place down, place i swapping with place draw(i + 1).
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

struct Design
{
    QList<Condition> conditions;
    int blocks = 1;
    int practice = 0;
};

// One trial of the plan.
struct PlannedTrial
{
    int condition = 0;  // index into Design::conditions
    int startField = 1; // 1: the condition's first starting size, 2: its second
    int block = 1;      // 1 to B; 0 for a practice trial
    bool practice = false;
};

// Reads a design file's conditions. On failure `error` is "FILE:LINE: what is wrong".
bool parseDesign(const QString &path, const QByteArray &data, QList<Condition> *conditions, QString *error);
bool readDesignFile(const QString &path, QList<Condition> *conditions, QString *error);

// Every trial of the run in order.
QList<PlannedTrial> planTrials(const Design &design, std::uint64_t seed);
