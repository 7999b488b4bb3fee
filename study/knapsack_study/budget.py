"""An evaluation budget turned into the program's stop options, so that every configuration of a
tuning or a study spends the same evaluations whatever its population.

The generational loop evaluates the first population and then at most one population per
generation (members that leave the variation unchanged keep their fitness), so E generations of
P members cost at most P * (E + 1) evaluations: the largest E within the budget is chosen, the
stagnation watch is put past it and the target fitness beyond any instance's optimum."""

from . import space

_POPULATION_WORDS = ("-P", f"--{space.POPULATION}")


def generations(evaluations, population):
    """The generation limit of a run of `population` members within `evaluations`; at least 1."""
    return max(1, evaluations // max(1, population) - 1)


def population_of(words, default):
    """The population size the program takes from its words: the last one given wins."""
    size = default
    for word in words:
        for prefix in _POPULATION_WORDS:
            if word.startswith(prefix):
                text = word[len(prefix):].removeprefix("=")
                if text.isdigit():
                    size = int(text)
    return size


def stop_words(evaluations, population):
    """The words that spend the budget: the generation limit, no stagnation stop before it, no
    target; given before the others, so a word the user gives overrides them."""
    limit = generations(evaluations, population)
    return [f"-E{limit}", f"-F{limit}", f"-G{limit}", f"-H{space.NO_TARGET}"]
