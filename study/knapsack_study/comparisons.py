"""Multiple comparisons whose family-wise error rate is the one stated.

Per instance: every pair of settings with runs, tested two-sided (Wilcoxon's signed-rank test
where the runs pair up by clock second, as with common seconds, else Mann-Whitney's U), with
Holm's correction over all k(k-1)/2 pairs, or over the k-1 pairs with a control the user named.
Over the instances: Friedman's test and Iman and Davenport's F on the complete blocks, followed by
Nemenyi's test on the average ranks (all pairs, the critical difference the diagram draws), or by
z-tests of each setting against the control with Holm's correction (Demšar 2006; García and
Herrera 2008)."""

import bisect
import gc
import math
import warnings
from fractions import Fraction
from typing import NamedTuple

ALPHA = 0.05


class PairTest(NamedTuple):
    first: str  # setting labels
    second: str
    statistic: float  # U of the first, or the signed-rank statistic W
    p: float
    a12: Fraction  # the chance a run of the first ends better than one of the second
    note: str
    paired: bool = False  # the signed-rank test: its statistic is the same either way round


def holm(p_values):
    """Holm's step-down adjustment, in the order given (statsmodels' multipletests)."""
    if not p_values:
        return []
    from statsmodels.stats.multitest import multipletests

    # multipletests collects garbage on every call, which walks every object alive: what is
    # alive now (the study's runs, the libraries) is frozen out of that walk.
    gc.freeze()

    return [float(p) for p in multipletests(p_values, alpha=ALPHA, method="holm")[1]]


def better_share(mine, theirs, smaller_is_better):
    """A12: the share of pairs in which mine is better, ties counting half (by bisection in the
    sorted other sample: a study of 100 runs a setting has 10,000 pairs per test)."""
    ordered = sorted(theirs)
    below = sum(bisect.bisect_left(ordered, a) for a in mine)
    ties = sum(bisect.bisect_right(ordered, a) for a in mine) - below
    above = len(mine) * len(theirs) - below - ties
    wins = above if smaller_is_better else below
    return Fraction(2 * wins + ties, 2 * len(mine) * len(theirs))


def pairing(first, second):
    """The two samples as pairs of the same clock second, or None when they do not pair up:
    first and second map clock -> measure."""
    if first.keys() != second.keys() or not first:
        return None
    return [(first[c], second[c]) for c in sorted(first)]


def pair_test(first, second, measure):
    """first and second: (label, {clock: measure}) of two settings with finished runs."""
    (a, mine), (b, theirs) = first, second
    share = better_share(list(mine.values()), list(theirs.values()), measure == "gap")
    paired = pairing(mine, theirs)
    if paired is not None:
        statistic, p = signed_rank([float(x) - float(y) for x, y in paired])
        return PairTest(a, b, statistic, p, share, "Wilcoxon signed-rank, paired by clock second",
                        True)
    from scipy.stats import mannwhitneyu

    x, y = [float(v) for v in mine.values()], [float(v) for v in theirs.values()]
    exact = min(len(x), len(y)) <= 8 and len(set(x + y)) == len(x + y)
    result = mannwhitneyu(x, y, alternative="two-sided", method="exact" if exact else "asymptotic")
    return PairTest(a, b, float(result.statistic), float(result.pvalue), share,
                    "exact p" if exact else "normal approximation")


def signed_rank(differences):
    if not any(differences):
        return 0.0, 1.0  # every pair ties: no difference to test
    from scipy.stats import wilcoxon

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # small samples: the normal approximation, said in note
        result = wilcoxon(differences, zero_method="zsplit")
    return float(result.statistic), float(result.pvalue)


def instance_pairs(samples, measure, control=None):
    """Tests of the pairs of settings with finished runs, each with its Holm-adjusted p:
    [(PairTest, p_holm)]. samples: [(label, {clock: measure})] in rank order."""
    if control is not None and any(label == control for label, _ in samples):
        chosen = next(s for s in samples if s[0] == control)
        pairs = [(chosen, other) for other in samples if other[0] != control]
    else:
        pairs = [(samples[i], samples[j]) for i in range(len(samples))
                 for j in range(i + 1, len(samples))]
    scale = common_denominator(value for _, sample in samples for value in sample.values())
    tests = [pair_test(*(whole(s, scale) for s in (a, b)), measure) for a, b in pairs]
    return list(zip(tests, holm([t.p for t in tests])))


def common_denominator(values):
    scale = 1
    for value in values:
        scale = math.lcm(scale, Fraction(value).denominator)
    return scale


def whole(sample, scale):
    """The sample with every measure times the common denominator: whole numbers in the same
    order, which compare as fast as numbers do and as exactly as the fractions."""
    label, measures = sample
    return label, {key: int(Fraction(value) * scale) for key, value in measures.items()}


class Overall(NamedTuple):
    blocks: int  # complete blocks used
    dropped: int  # instances left out for lack of a rank of some setting
    chi2: float | None
    p: float | None
    f: float | None  # Iman and Davenport's F
    f_p: float | None
    critical_difference: float | None  # Nemenyi's, at ALPHA
    pairs: list  # (first, second, rank difference, p adjusted, significant, procedure)
    note: str


def nemenyi_critical_difference(k, n):
    from scipy.stats import studentized_range

    return studentized_range.ppf(1 - ALPHA, k, math.inf) / math.sqrt(2) * rank_error(k, n)


def rank_error(k, n):
    return math.sqrt(k * (k + 1) / (6 * n))


def across_instances(labels, blocks, dropped, control=None):
    """Friedman's test on the complete blocks (each a dict label -> rank), Iman and Davenport's
    F, and the post-hoc: Nemenyi's all pairs, or against the control with Holm."""
    k, n = len(labels), len(blocks)
    said = f"{dropped} instance(s) without a rank for every setting left out" if dropped else ""

    def without_test(why):
        return Overall(n, dropped, None, None, None, None, None, [], "; ".join(filter(None, [
            why, said])))

    if k == 1:
        return without_test("one setting: nothing to compare")
    if k < 3 or n < 2:
        return without_test(f"Friedman's test needs at least 3 settings and 2 complete blocks "
                            f"(instances where every setting has finished runs): {n} here")
    if all(len({block[label] for label in labels}) == 1 for block in blocks):
        return without_test("every setting ties on every instance: no test")
    from scipy.stats import f as f_distribution
    from scipy.stats import friedmanchisquare

    result = friedmanchisquare(*([float(block[label]) for block in blocks] for label in labels))
    chi2, p = float(result.statistic), float(result.pvalue)
    denominator = n * (k - 1) - chi2
    f = (n - 1) * chi2 / denominator if denominator > 0 else math.inf
    f_p = float(f_distribution.sf(f, k - 1, (k - 1) * (n - 1))) if math.isfinite(f) else 0.0
    average = {label: sum(Fraction(block[label]) for block in blocks) / n for label in labels}
    pairs = post_hoc(labels, average, k, n, control)
    critical = nemenyi_critical_difference(k, n)
    how = (f"Holm's z-tests against the control {control}" if control in labels
           else f"Nemenyi's test, critical difference {critical:.3f} at alpha {ALPHA}")
    note = "; ".join(filter(None, [
        f"Friedman's test over {k} settings and {n} complete block(s), then {how}", said]))
    return Overall(n, dropped, chi2, p, f, f_p, critical, pairs, note)


def post_hoc(labels, average, k, n, control):
    from scipy.stats import norm, studentized_range

    error = rank_error(k, n)
    if control in labels:
        others = [label for label in labels if label != control]
        differences = [float(average[label] - average[control]) for label in others]
        raw = [float(2 * norm.sf(abs(d) / error)) for d in differences]
        return [(control, label, d, p, p < ALPHA, "Holm, against the control")
                for label, d, p in zip(others, differences, holm(raw))]
    pairs = []
    for i, a in enumerate(labels):
        for b in labels[i + 1:]:
            d = float(average[a] - average[b])
            p = float(studentized_range.sf(abs(d) * math.sqrt(2) / error, k, math.inf))
            pairs.append((a, b, d, min(1.0, p), p < ALPHA, "Nemenyi"))
    return pairs
