// The one source of chance in a session, so that another program can reproduce every order from
// the run's seed: a std::mt19937_64 seeded with it (the C++ standard fixes its output sequence).
// - draw(n) takes outputs x until x < 2^64 - (2^64 mod n) and gives x mod n, so that every
//   remainder is equally likely;
// - coin() is the top bit of the next output;
// - shuffle() is Fisher-Yates from the last place down, place i swapping with place draw(i + 1);
// - uniform() is (k + 0.5) / 2^53 for k the top 53 bits of the next output: strictly between 0
//   and 1, and the same double on every machine.
#pragma once

#include <cstdint>
#include <random>
#include <utility>

class Draws
{
public:
    explicit Draws(std::uint64_t seed = 0) : m_engine(seed) {}
    void seed(std::uint64_t seed) { m_engine.seed(seed); }

    std::uint64_t draw(std::uint64_t n)
    {
        const std::uint64_t remainder = (0 - n) % n; // 2^64 mod n
        const std::uint64_t limit = 0 - remainder;   // 2^64 - remainder, 0 standing for 2^64
        for (;;) {
            const std::uint64_t x = m_engine();
            if (limit == 0 || x < limit)
                return x % n;
        }
    }
    int coin() { return static_cast<int>(m_engine() >> 63); }
    double uniform() { return (static_cast<double>(m_engine() >> 11) + 0.5) * 0x1p-53; }

    template <typename Container> void shuffle(Container &items)
    {
        for (auto i = items.size(); i-- > 1;)
            std::swap(items[i], items[static_cast<decltype(i)>(draw(static_cast<std::uint64_t>(i) + 1))]);
    }

private:
    std::mt19937_64 m_engine;
};
