"""Anytime measures of a study, from each run's evaluations to its first hits and its course:
the expected running time to a target (ERT) with a bootstrap interval, the success rate with
Wilson's interval, the ECDF of (instance, target) pairs over evaluations with its area on a log
axis, and the best value at fixed budgets with an interval of the median."""

import math
import warnings
from typing import NamedTuple

import numpy
from scipy import stats

CONFIDENCE = 0.95
BOOTSTRAP_RESAMPLES = 2000
BOOTSTRAP_SEED = 27  # the same study gives the same intervals


class Attempt(NamedTuple):
    """One run on one (instance, target): the evaluations to its first hit, or all it spent."""

    evaluations: int
    hit: bool


def ert(attempts):
    """Evaluations of all attempts, hit or not, over the hits; infinite without a hit."""
    hits = sum(a.hit for a in attempts)
    return math.inf if hits == 0 else sum(a.evaluations for a in attempts) / hits


def ert_interval(attempts, confidence=CONFIDENCE):
    """A percentile bootstrap interval of the ERT, runs resampled whole; None with fewer than two
    attempts. A resample without a hit has an infinite ERT, so a rarely hit target may get an
    infinite upper end."""
    if len(attempts) < 2:
        return None
    evaluations = numpy.array([a.evaluations for a in attempts], dtype=float)
    hits = numpy.array([a.hit for a in attempts], dtype=float)
    if hits.sum() == 0:
        return (math.inf, math.inf)
    if len(set(zip(evaluations, hits))) == 1:
        return (ert(attempts),) * 2  # every resample is the sample itself

    def statistic(spent, hit, axis=-1):
        found = hit.sum(axis=axis)
        with numpy.errstate(divide="ignore", invalid="ignore"):
            return numpy.where(found > 0, spent.sum(axis=axis) / found, numpy.inf)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        result = stats.bootstrap((evaluations, hits), statistic, paired=True, vectorized=True,
                                 n_resamples=BOOTSTRAP_RESAMPLES, confidence_level=confidence,
                                 method="percentile",
                                 random_state=numpy.random.default_rng(BOOTSTRAP_SEED))
    low, high = result.confidence_interval
    return (float(low), float(high))


def wilson(successes, trials, confidence=CONFIDENCE):
    """Wilson's score interval of a success rate; None without trials."""
    if trials == 0:
        return None
    z = stats.norm.ppf(0.5 + confidence / 2)
    rate = successes / trials
    middle = (rate + z * z / (2 * trials)) / (1 + z * z / trials)
    half = z / (1 + z * z / trials) * math.sqrt(rate * (1 - rate) / trials
                                                 + z * z / (4 * trials * trials))
    return (max(0.0, middle - half), min(1.0, middle + half))


def ecdf(hit_evaluations, total):
    """The steps of the ECDF: (evaluations, share of the `total` (run, instance, target) triples
    hit by then), one step per distinct count; a triple never hit is in the total only."""
    steps, done = [], 0
    for value in sorted(hit_evaluations):
        done += 1
        if steps and steps[-1][0] == value:
            steps[-1] = (value, done / total)
        else:
            steps.append((value, done / total))
    return steps


def ecdf_area(hit_evaluations, total, budget):
    """The area under the ECDF over log evaluations from 1 to `budget`, as a share of the whole
    (1: every triple hit at the first evaluation; 0: none hit within the budget). A hit after e
    evaluations adds (log budget - log e) / log budget / total."""
    if total == 0 or budget <= 1:
        return 0.0
    span = math.log(budget)
    return sum((span - math.log(max(e, 1))) / span for e in hit_evaluations if e <= budget) / total


def value_at(points, budget):
    """A run's best value that fitted within `budget` evaluations (None if none fitted, or if the
    budget is below the start's cost); a run that ended before keeps its last value."""
    within = [p for p in points if p.evaluations <= budget]
    return within[-1].value if within else None


def median_interval(values, confidence=CONFIDENCE):
    """The median and a distribution-free interval of it from order statistics: the k-th
    smallest and k-th largest values, k the largest with P(Binomial(n, 1/2) < k) <= (1 - c)/2.
    With too few values for the confidence the interval is the whole range."""
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        return None, None
    middle = (ordered[(n - 1) // 2] + ordered[n // 2]) / 2
    k = 0
    while stats.binom.cdf(k, n, 0.5) <= (1 - confidence) / 2:
        k += 1
    k = max(k, 1)  # k values at or below the lower end: the k-th smallest
    return middle, (ordered[k - 1], ordered[n - k])


def ranked_areas(areas):
    """Settings by area, largest first (equal ones by label); equal areas share the mean of their
    places."""
    ordered = sorted(areas.items(), key=lambda item: (-item[1], item[0]))
    ranks = {}
    place = 0
    while place < len(ordered):
        last = place
        while last + 1 < len(ordered) and ordered[last + 1][1] == ordered[place][1]:
            last += 1
        for label, _ in ordered[place:last + 1]:
            ranks[label] = (place + last) / 2 + 1
        place = last + 1
    return [(label, area, ranks[label]) for label, area in ordered]
