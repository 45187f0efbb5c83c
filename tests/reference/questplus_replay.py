#!/usr/bin/python3
"""QUEST+'s posterior replayed from a recorded session, computed with Debian's python3-questplus,
for the expected numbers of tests/tst_summaryfits.cpp (questReplayedAsPython). Its output is kept
beside this file, as questplus_replay.out.

The session is questplus_session.csv, written by the program's simulated observer:
    build/zelqor --simulate 33,3,0.02 --design tests/reference/questplus_design.csv --blocks 2 \\
                 --practice 3 --seed 11 --results tests/reference/questplus_session.csv
For each quest condition of questplus_design.csv its answered trials beyond practice, in the order
run, go through QUEST+ on the condition's grid (the model and grid of questplus_sides.py: norm_cdf
with lower_asymptote = lapse_rate = the lapse column, mean from MIN to MAX in steps of 0.5, sd in
{0.5, 1, 2, 3, 4, 6, 8, 12}, a uniform prior, min_entropy); every recorded side must be the one
the package chooses there, and the estimate is the posterior mean.

Run: /usr/bin/python3 tests/reference/questplus_replay.py > tests/reference/questplus_replay.out
"""
import csv
import os

import numpy as np
from questplus.qp import QuestPlus

SDS = [0.5, 1, 2, 3, 4, 6, 8, 12]
HERE = os.path.dirname(os.path.abspath(__file__))


def quest(low, high, lapse):
    return QuestPlus(stim_domain=dict(intensity=np.arange(low, high + 1)),
                     param_domain=dict(mean=np.arange(2 * (high - low) + 1) * 0.5 + low,
                                       sd=np.array(SDS),
                                       lower_asymptote=np.array([lapse]),
                                       lapse_rate=np.array([lapse])),
                     outcome_domain=dict(response=['Yes', 'No']),
                     func='norm_cdf', stim_scale='linear',
                     stim_selection_method='min_entropy', param_estimation_method='mean')


with open(os.path.join(HERE, 'questplus_design.csv'), newline='') as f:
    design = [row for row in csv.DictReader(f) if row['method'] == 'quest']
with open(os.path.join(HERE, 'questplus_session.csv'), newline='') as f:
    rows = list(csv.DictReader(f))

for condition in design:
    low, high = (int(v) for v in condition['levels'].split(':'))
    lapse = float(condition['lapse']) if condition['lapse'] else 0.02
    q = quest(low, high, lapse)
    answers = sorted((int(r['trial']), int(r['comparison_size']), r['comparison_larger'] == '1')
                     for r in rows
                     if r['condition'] == condition['condition'] and r['practice'] == '0'
                     and r['comparison_larger'] != '')
    for trial, side, larger in answers:
        chosen = int(q.next_stim['intensity'])
        if chosen != side:
            raise SystemExit(f'{condition["condition"]}: trial {trial} shows {side}, QUEST+ chooses {chosen}')
        q.update(stim=dict(intensity=side), outcome=dict(response='Yes' if larger else 'No'))
    estimate = q.param_estimate
    print(f'condition {condition["condition"]} grid {low}:{high} lapse {lapse!r}: '
          f'{len(answers)} answers, every side as QUEST+ chooses it')
    print(f'estimate mean {estimate["mean"]!r} sd {estimate["sd"]!r}')
