"""The structure of one instance's output that the tables rely on, checked before a run counts:
output with a line too many, too few or out of place is a corrupted run, not a result."""


def first_inconsistency(block):
    """The first way a complete block (STOP line and final population read) departs from what
    the program prints, or ""."""
    if not block.generations:
        return "no generation line before the STOP line"
    for place, generation in enumerate(block.generations, 1):
        if generation.number != place:
            return f"generation line {place} is numbered {generation.number}"
    if not block.stop_reason:
        return f"the STOP line names no stopping criterion of the program: {block.stop}"
    if len(block.final) != len(block.initial):
        return (f"the final population has {len(block.final)} members, the first "
                f"{len(block.initial)}")
    for name, members in (("first", block.initial), ("final", block.final)):
        fitness = [float(member.fitness) for member in members]
        if any(later > earlier for earlier, later in zip(fitness, fitness[1:])):
            return f"the {name} population is not in order of decreasing fitness"
    last = block.generations[-1]
    if float(block.final[0].fitness) != last.best:
        return (f"the best final member's fitness {block.final[0].fitness} is not the best "
                f"{last.best:g} of the last generation line")
    return ""
