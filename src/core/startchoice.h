// Chooses which of the two starting sizes a trial begins with.
#pragma once

#include <random>

class StartChoice
{
public:
    virtual ~StartChoice() = default;
    // Called once per run, when the window is created.
    virtual void seedFromClock() = 0;
    // 0 or 1, each with probability one half.
    virtual int next() = 0;
};

class ClockSeededChoice : public StartChoice
{
public:
    void seedFromClock() override;
    int next() override;

private:
    std::mt19937 m_engine;
};
