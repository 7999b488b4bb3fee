"""What a run costs in fitness evaluations.

The program does not print its count, and the count cannot be read off what it prints: a member
of the offspring is evaluated only when a crossover or a mutation changed it, and a crossover of
equal parents, a one-point site of 0 or a bit mutation that flipped no gene leaves a member with
its valid fitness. knapsack-lab with -I runs the very same generations in the same clock second
and shows the counter after each of them (and the best value that fitted so far); its lines, the
two columns cut off, must be the run's own, or the count belongs to another run and is not used.

An evaluation budget becomes a generation limit here, for the experiment's --evaluations and for
any tool that wants settings of equal cost. `generation_limit` estimates it from the options
alone. The count of a run is random, so the experiment measures it instead: the counting runs go
first, with room for more generations; a run's limit only decides where it stops, so each counting
run shows after which generation its run would reach the budget, and each setting gets the
generations that all of its runs need (`calibrated_limit`). Every run then has at least the budget,
and the fixed-budget values compare them all at it."""

import hashlib
import math
from typing import NamedTuple

COUNT_OPTION = "-I"  # knapsack-lab: the count columns on every generation line
COUNTER = "_counter"  # the lab among a study's programs: no --program name begins with '_'
COUNT_PREFIX = "_count."  # the counting runs' settings; a run's own name + COUNT_SUFFIX
COUNT_SUFFIX = ".count"

# The program's defaults of the options a budget depends on.
DEFAULT_POPULATION, DEFAULT_CROSSOVER, DEFAULT_MUTATION = 10, 0.6, 0.2
_OPTION = {"P": "velicina_populacije", "C": "vjerojatnost_pojave_krizanja",
           "D": "vjerojatnost_mutacije", "E": "max_generacija"}


class Point(NamedTuple):
    """The best value that fitted after `evaluations`, reached by the end of `generation`."""

    generation: int
    evaluations: int
    value: int | None  # None while nothing evaluated fitted


class Mismatch(Exception):
    """The counting run's generations are not the run's: its counts are of another run."""


def option_value(words, letter):
    """The value the words give an option as the program reads them, or None: the last letter
    form, which wins over the long name, else the last long name."""
    name = _OPTION[letter]
    short = [w[2:] for w in words if w.startswith(f"-{letter}") and not w.startswith("--")]
    long = [w.partition("=")[2] for w in words if w.startswith(f"--{name}=")]
    return (short or long or [None])[-1]


def _number(words, letter, kind, default):
    text = option_value(words, letter)
    try:
        return default if text is None else kind(text)
    except ValueError:
        return default  # the program keeps the default of a value it cannot read


def varied_share(crossover, mutation):
    """The share of offspring a generation evaluates when every crossover and mutation changes
    its members: a pair is crossed with the crossover chance, then every member mutated with the
    mutation chance."""
    crossover, mutation = (min(max(p, 0.0), 1.0) for p in (crossover, mutation))
    return 1.0 - (1.0 - crossover) * (1.0 - mutation)


def generation_limit(budget, population, crossover=DEFAULT_CROSSOVER, mutation=DEFAULT_MUTATION):
    """The generations after which a run has spent about `budget` evaluations: the start's
    `population`, then per generation its varied share. Operators that change nothing make a
    run spend less; at least one generation always runs."""
    if budget < 1 or population < 1:
        raise ValueError("the budget and the population are positive")
    per_generation = population * varied_share(crossover, mutation)
    if per_generation == 0:
        return 1
    return max(1, math.floor((budget - population) / per_generation))


def budget_words(words, budget):
    """The option words with the generation limit that spends `budget`, given last so it wins;
    the population and the chances are those the words give, else the program's defaults."""
    population = _number(words, "P", int, DEFAULT_POPULATION)
    crossover = _number(words, "C", float, DEFAULT_CROSSOVER)
    mutation = _number(words, "D", float, DEFAULT_MUTATION)
    limit = generation_limit(budget, max(population, 1), crossover, mutation)
    return [*words, f"-E{limit}"], limit


def counting_words(words, budget=None):
    """The counting run's words; with a budget, room to reach it: a generation limit as if each
    generation cost a single evaluation (never below the estimate)."""
    if budget is None:
        return [*words, COUNT_OPTION]
    population = max(_number(words, "P", int, DEFAULT_POPULATION), 1)
    _, estimate = budget_words(words, budget)
    return [*words, f"-E{max(estimate, budget - population)}", COUNT_OPTION]


def reaching(block, budget):
    """The generation after which a counting run has spent `budget`, or its last one."""
    for generation in block.generations:
        if generation.evaluations is not None and generation.evaluations >= budget:
            return generation.number
    return block.generations[-1].number if block.generations else 1


def calibrated_limit(blocks, budget):
    """The generation limit of a setting whose counting runs are `blocks`: the generations that
    every one of its runs needs to spend the budget (or to end on its own), at least one."""
    return max([1] + [reaching(block, budget) for block in blocks])


def counting_label(label):
    return COUNT_PREFIX + label


def program_of(study, label):
    """The program a job of the study runs: the lab for a counting run."""
    if label.startswith(COUNT_PREFIX):
        return COUNTER
    return study.setting(label)["program"]


def counting_jobs(study, job_type):
    """A counting run beside every run, in the same second, but those of the lab's settings,
    which show their own counts."""
    if not getattr(study, "counted", False):
        return []
    itself = set(getattr(study, "self_counted", []))
    return [job_type(job.name + COUNT_SUFFIX, job.second, job.file_number, job.repetition,
                     counting_label(job.setting)) for job in study.jobs
            if job.setting not in itself]


def start_value(block, instance):
    """The best value that fitted in the start population: bit strings decoded, an ordering's
    printed value (its packing always fits)."""
    strings = [len(m.genes) == len(instance.items) and set(m.genes) <= {"0", "1"}
               for m in block.initial]
    decoded = iter(instance.decode_each([m.genes for m, bits in zip(block.initial, strings)
                                         if bits]))
    best = None
    for member, bits in zip(block.initial, strings):
        if bits:
            value, weight = next(decoded)
            fits = weight <= instance.capacity
        else:
            value, fits = int(float(member.fitness)), True
        if fits and (best is None or value > best):
            best = value
    return best


class Course(NamedTuple):
    """What a course is made of, of one instance's output."""

    population: str | None  # a digest of the start population's genes; None: none was read
    size: int  # of the start population
    start: int | None  # its best value that fitted
    generations: list  # output.Generation


def course(block, instance):
    if block.initial is None:
        return Course(None, 0, None, block.generations)
    genes = "\n".join(m.genes for m in block.initial)
    digest = hashlib.blake2b(f"{len(block.initial)}\n{genes}".encode(), digest_size=16)
    return Course(digest.hexdigest(), len(block.initial), start_value(block, instance),
                  block.generations)


def trajectory(block, counted, instance):
    """The run's best value that fitted after each generation, with the evaluations so far, from
    its own block and the counting run's; raises Mismatch where they are not one run."""
    return course_points(course(block, instance),
                         None if counted is None else course(counted, instance))


def course_points(own, counted):
    """trajectory of the courses of the run's block and the counting run's."""
    # A counting run with room for more generations goes on where the run ended at its limit.
    if counted is None or len(counted.generations) < len(own.generations) or (
            counted.population != own.population):
        raise Mismatch()
    start = own.start
    points = [Point(0, own.size, start)]
    for mine, count in zip(own.generations, counted.generations):
        if (mine.number, mine.best, mine.average, mine.deviation) != (
                count.number, count.best, count.average, count.deviation):
            raise Mismatch()
        if count.evaluations is None:
            raise Mismatch()
        value = count.feasible
        if start is not None and (value is None or value < start):
            value = start  # the lab's answer begins with the start population too
        points.append(Point(count.number, count.evaluations, value))
    return points


def changes(points):
    """The first point, every point whose value differs from the one before and the last: all a
    course's first hits, values within a budget, improvements and end read of it."""
    return [point for place, point in enumerate(points)
            if place in (0, len(points) - 1) or point.value != points[place - 1].value]


def improvements(points):
    """The start and every point where the best value that fitted rose."""
    kept = []
    for point in points:
        if not kept or (point.value is not None and (kept[-1].value is None
                                                     or point.value > kept[-1].value)):
            kept.append(point)
    return kept
