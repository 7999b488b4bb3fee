"""Proven optima checked against the runs: a run that finished with a selection that fits and
is worth more than the optimum proves the optimum wrong (a fake or broken solver, a stale table),
and gaps against it would be nonsense."""


def wrong_optima(rows):
    """Per (file, instance) whose optimum a finished feasible run beats: (optimum, that run's row
    of the largest value)."""
    wrong = {}
    for row in rows:
        if row.get("status") != "ok" or row.get("feasible") != "yes" or row.get("optimum") in (
                None, ""):
            continue
        key, value = (row["file"], row["instance"]), int(row["best_value"])
        beaten = key in wrong and int(wrong[key][1]["best_value"]) >= value
        if value > int(row["optimum"]) and not beaten:
            wrong[key] = (int(row["optimum"]), row)
    return wrong


def drop_wrong_optima(rows, wrong):
    """The rows without the optimum and gap of each instance whose optimum is wrong."""
    for row in rows:
        if (row.get("file"), row.get("instance")) in wrong:
            row["optimum"] = row["gap_percent"] = ""
