// The program's own key repeat: a held key steps once on press, again after the delay, then
// once every interval, whatever the desktop's repeat rate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

struct KeyRepeat
{
    int delayMs = 0;
    int intervalMs = 0;
    bool operator==(const KeyRepeat &) const = default;
};

// How many steps a key held for `heldMs` has made, the one on the press included.
inline std::int64_t keyRepeatStepsDue(int delayMs, int intervalMs, std::int64_t heldMs)
{
    if (heldMs < delayMs)
        return 1;
    return 2 + (heldMs - delayMs) / intervalMs;
}

// One held arrow key, by the times of its press and release. The desktop's auto-repeated events
// are ignored by the caller; under a fast desktop repeat X can still deliver a repeat's release
// and press as plain events. Such a pair carries one server time stamp, which no person's release
// and press do: a press stamped as the release before it continues the hold, and any other press
// starts a new one, however soon it comes. Where events carry no time stamp (0), a press of the
// same key within kReleaseGraceMs of its release continues the hold.
class HeldKey
{
public:
    static constexpr int kReleaseGraceMs = 40;

    explicit HeldKey(KeyRepeat repeat) : m_repeat(repeat) {}

    // A press of the key stepping in `direction` (+1 or -1); `stamp` is the event's own time
    // stamp, 0 when it has none.
    void press(int direction, std::int64_t nowMs, std::uint64_t stamp = 0)
    {
        if (direction == m_direction && m_released && continuesHold(nowMs, stamp)) {
            m_released = false; // the release was the desktop's repeat
            return;
        }
        m_released = false;
        m_direction = direction;
        m_sinceMs = nowMs;
        m_steps = 0;
    }
    // A release; false when it is not the held key's (the caller handles it as usual).
    bool release(int direction, std::int64_t nowMs, std::uint64_t stamp = 0)
    {
        if (m_direction == 0 || direction != m_direction)
            return false;
        if (!m_released) {
            m_released = true;
            m_releasedAtMs = nowMs;
            m_releaseStamp = stamp;
        }
        return true;
    }
    void stop()
    {
        m_direction = 0;
        m_released = false;
    }
    int direction() const { return m_direction; } // 0 when no key is held
    bool releasePending() const { return m_released; }

    struct Due
    {
        std::int64_t steps = 0;             // to make now, each in direction()
        std::optional<std::int64_t> waitMs; // when to look again; none: the hold is over
    };
    // What is due by now. A released key steps for the time it was held, not for the grace that
    // follows; once the grace has passed the hold is over.
    Due catchUp(std::int64_t nowMs)
    {
        Due due;
        if (m_direction == 0)
            return due;
        const std::int64_t held = (m_released ? m_releasedAtMs : nowMs) - m_sinceMs;
        const std::int64_t total = keyRepeatStepsDue(m_repeat.delayMs, m_repeat.intervalMs, held);
        due.steps = std::max<std::int64_t>(0, total - m_steps);
        m_steps = std::max(m_steps, total);
        if (m_released) {
            const std::int64_t graceLeft = m_releasedAtMs + kReleaseGraceMs - nowMs;
            if (graceLeft > 0)
                due.waitMs = graceLeft;
            return due; // the caller stops the hold when no wait is left
        }
        // The next step is due at delay + (steps - 1) * interval after the press.
        const std::int64_t nextAt = m_repeat.delayMs + (m_steps - 1) * std::int64_t{m_repeat.intervalMs};
        due.waitMs = std::clamp<std::int64_t>(nextAt - held, 1, std::max(m_repeat.delayMs, m_repeat.intervalMs));
        return due;
    }

private:
    bool continuesHold(std::int64_t nowMs, std::uint64_t stamp) const
    {
        if (stamp != 0 && m_releaseStamp != 0)
            return stamp == m_releaseStamp;
        return nowMs - m_releasedAtMs < kReleaseGraceMs;
    }

    KeyRepeat m_repeat;
    int m_direction = 0;
    std::int64_t m_sinceMs = 0;
    std::int64_t m_steps = 0;
    bool m_released = false; // a release not yet known to be real
    std::int64_t m_releasedAtMs = 0;
    std::uint64_t m_releaseStamp = 0;
};
