#!/usr/bin/env python3
"""Writes the worked example's synthetic results files: four participants run through
docs/design-example.csv (test side 30, inducing sides 30 to 150, four repeats, three blocks, two
practice trials), one file each in the layout zelqor records, with plausible adjusted sizes.

The same files come out on every machine: the numbers come from a generator of our own
(splitmix64 with Box-Muller), not from Python's, and nothing reads the clock. The order of the
trials is shuffled by that generator too, so it is not the order zelqor would give for a seed;
the summary does not depend on the order.

    python3 scripts/make-study-example.py [OUTPUT_FOLDER]   (default docs/study)
"""

import csv
import datetime
import math
import os
import sys

COLUMNS = [
    "participant", "session", "run_started", "trial", "trial_started", "start_field", "start_size",
    "test_side", "inducing_side", "adjusted_size", "difference", "trial_ms", "first_change_ms",
    "last_change_ms", "steps_up", "steps_down", "reversals", "edited", "ended_by", "seed",
    "scale_factor", "px_per_mm", "viewing_distance_mm", "version", "display", "condition", "block",
    "practice", "test_position",
]

BLOCKS = 3
PRACTICE = 2
STARTS = (10, 60)
# The illusion as a fraction of the test side, by inducing side: growing with the inducing
# squares and levelling off, as size-contrast illusions of this kind are reported to do.
ILLUSION = {30: 0.02, 60: 0.07, 90: 0.11, 120: 0.13, 150: 0.12}
# Each participant's susceptibility (a factor on the illusion), bias of stopping early from each
# side, in pixels, and spread of the settings.
PARTICIPANTS = [
    ("P01", 0.8, 1.0, 1.1),
    ("P02", 1.0, 1.4, 1.3),
    ("P03", 1.25, 0.8, 1.0),
    ("P04", 0.95, 1.2, 1.5),
]
CLOSED_BY = "P03"  # closes the window during the last trial, far from a match
PX_PER_MM = "3.78"
DISTANCE_MM = "573"


class Generator:
    """splitmix64: a fixed sequence of 64-bit numbers for a seed, on any machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def uniform(self):
        return ((self.next() >> 11) + 0.5) / float(1 << 53)  # never 0: log() below needs that

    def below(self, n):
        return self.next() % n

    def normal(self):
        return math.sqrt(-2.0 * math.log(self.uniform())) * math.cos(2.0 * math.pi * self.uniform())

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


def read_design(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [
            {
                "name": row["condition"],
                "test": int(row["test_side"]),
                "inducing": int(row["inducing_side"]),
                "starts": (int(row["start_1"]), int(row["start_2"])),
                "repeats": int(row["repeats"]),
            }
            for row in csv.DictReader(f)
        ]


def plan(design, rng):
    """The practice trials, then each block's trials shuffled: (condition, start field, block)."""
    trials = [(design[rng.below(len(design))], 1 + rng.below(2), 0) for _ in range(PRACTICE)]
    for block in range(1, BLOCKS + 1):
        order = []
        for condition in design:
            half = condition["repeats"] // 2
            order += [(condition, 1, block)] * half + [(condition, 2, block)] * half
        rng.shuffle(order)
        trials += order
    return trials


def iso(time):
    return time.isoformat(timespec="milliseconds")  # 2026-12-14T10:00:00.000+01:00, as zelqor writes


def session_rows(participant, susceptibility, bias, spread, design, seed, started):
    rng = Generator(seed)
    rows = []
    now = started
    trials = plan(design, rng)
    for number, (condition, field, block) in enumerate(trials, start=1):
        test, start = condition["test"], condition["starts"][field - 1]
        true_size = test * (1 + susceptibility * ILLUSION[condition["inducing"]])
        # Coming up from the small start the observer stops short, coming down from the large one
        # too: the two biases that the mean of the two starting sizes cancels.
        toward = -bias if start < true_size else bias
        adjusted = int(round(true_size + toward + spread * rng.normal()))
        ended_by = "next"
        if participant == CLOSED_BY and number == len(trials):
            adjusted = int(round(start + (true_size - start) * 0.4))  # still on the way
            ended_by = "close"
        overshoot = rng.below(3)  # steps past the match and back
        steps = abs(adjusted - start)
        up, down = (steps + overshoot, overshoot) if adjusted >= start else (overshoot, steps + overshoot)
        first_change = 350 + rng.below(600)
        last_change = first_change + 40 * (up + down) + rng.below(2500)
        trial_ms = last_change + 300 + rng.below(1200)
        rows.append({
            "participant": participant, "session": "1", "run_started": iso(started), "trial": str(number),
            "trial_started": iso(now), "start_field": str(field), "start_size": str(start),
            "test_side": str(test), "inducing_side": str(condition["inducing"]),
            "adjusted_size": str(adjusted), "difference": str(adjusted - test), "trial_ms": str(trial_ms),
            "first_change_ms": str(first_change), "last_change_ms": str(last_change), "steps_up": str(up),
            "steps_down": str(down), "reversals": str(2 * overshoot if overshoot else 0), "edited": "0",
            "ended_by": ended_by, "seed": str(seed), "scale_factor": "1", "px_per_mm": PX_PER_MM,
            "viewing_distance_mm": DISTANCE_MM, "version": "1.1.0", "display": "observer",
            "condition": condition["name"], "block": str(block), "practice": "1" if block == 0 else "0",
            "test_position": "left",
        })
        now += datetime.timedelta(milliseconds=trial_ms + 500)
    return rows


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "docs", "study")
    design = read_design(os.path.join(root, "docs", "design-example.csv"))
    os.makedirs(out, exist_ok=True)
    zone = datetime.timezone(datetime.timedelta(hours=1))
    for k, (participant, susceptibility, bias, spread) in enumerate(PARTICIPANTS):
        started = datetime.datetime(2026, 12, 14 + k, 10, 0, 0, tzinfo=zone)
        rows = session_rows(participant, susceptibility, bias, spread, design, 20261214 + k, started)
        path = os.path.join(out, f"{participant}_1.csv")
        with open(path, "w", newline="", encoding="utf-8") as f:
            writer = csv.DictWriter(f, fieldnames=COLUMNS, lineterminator="\r\n")
            writer.writeheader()
            writer.writerows(rows)
        print(f"{path}: {len(rows)} trials")


if __name__ == "__main__":
    main()
