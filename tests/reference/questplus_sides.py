#!/usr/bin/python3
"""The sides QUEST+ chooses for fixed answers, computed with Debian's python3-questplus, for the
literal tables of tests/tst_questplus.cpp (their output is kept beside this file, as
questplus_sides.out).

The model is the package's norm_cdf, psi = lapse_rate + (1 - lower_asymptote - lapse_rate) *
Phi((x - mean) / sd), with lower_asymptote = lapse_rate = lambda: lambda + (1 - 2 lambda) Phi,
the probability of "the comparison looks larger" (the outcome 'Yes'). The grid: the integer sides
MIN..MAX, mean from MIN to MAX in steps of 0.5, sd in {0.5, 1, 2, 3, 4, 6, 8, 12}, a uniform prior;
the next side by min_entropy, the estimate the posterior mean.

Run: /usr/bin/python3 tests/reference/questplus_sides.py > tests/reference/questplus_sides.out
"""
import numpy as np
from questplus.qp import QuestPlus

SDS = [0.5, 1, 2, 3, 4, 6, 8, 12]


def run(name, low, high, lapse, trials, answer):
    q = QuestPlus(stim_domain=dict(intensity=np.arange(low, high + 1)),
                  param_domain=dict(mean=np.arange(2 * (high - low) + 1) * 0.5 + low,
                                    sd=np.array(SDS),
                                    lower_asymptote=np.array([lapse]),
                                    lapse_rate=np.array([lapse])),
                  outcome_domain=dict(response=['Yes', 'No']),
                  func='norm_cdf', stim_scale='linear',
                  stim_selection_method='min_entropy', param_estimation_method='mean')
    sides, answers = [], []
    for k in range(trials):
        side = int(q.next_stim['intensity'])
        larger = answer(k, side)
        sides.append(side)
        answers.append('L' if larger else 'S')
        q.update(stim=dict(intensity=side), outcome=dict(response='Yes' if larger else 'No'))
    estimate = q.param_estimate
    print(f'case {name}')
    print(f'grid {low}:{high} lapse {lapse!r}')
    print('answers ' + ''.join(answers))
    print('sides ' + ' '.join(str(s) for s in sides))
    print(f'next {int(q.next_stim["intensity"])}')
    print(f'estimate mean {estimate["mean"]!r} sd {estimate["sd"]!r}')
    print()


def fixed(text):
    return lambda k, side: text[k] == 'L'


run('an observer who calls every side above 33 larger', 10, 60, 0.02, 16, lambda k, side: side > 33)
run('alternating answers', 10, 60, 0.02, 12, fixed('LSLSLSLSLSLS'))
run('always larger', 10, 60, 0.02, 10, fixed('LLLLLLLLLL'))
run('a narrow grid with lapse 0.05, an observer at 27', 20, 40, 0.05, 20, lambda k, side: side >= 27)
run('a wide lapse of 0.1 and mixed answers', 5, 25, 0.1, 14, fixed('SSLSLLSLSSLLLS'))
run('the widest grid a design allows', 1, 201, 0.02, 6, fixed('LSSLSL'))
run('an even number of sides: the two middle ones tie at first', 10, 61, 0.02, 8, fixed('SLSLLSLS'))
run('no lapse: answers of probability 0 at some grid points', 20, 41, 0.0, 12, lambda k, side: side >= 30)
