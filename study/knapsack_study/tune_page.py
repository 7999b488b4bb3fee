"""The page of a tuning: the configuration found and how it differs from the defaults, the race's
history, the validation's ranking and tests on the test instances with the runs' ECDF, and the
training and test results side by side. One self-contained HTML file like the study's page, with
the validation studies' own pages beside it."""

import csv
import io
import shlex
from fractions import Fraction
from pathlib import Path

from . import report, statistics
from .output import InputError

PAGE = "report.html"


def read_csv(path):
    try:
        with open(path, newline="") as stream:
            return list(csv.DictReader(stream))
    except OSError:
        return []


def write_page(output, state, elites, runs):
    """Writes DIR/report.html (and each validation study's page); returns its path."""
    sets = {}
    for which in ("test", "train"):
        folder = output / "validation" / which
        if (folder / "runs.csv").exists():
            try:
                report.write_report(folder)
            except (InputError, OSError):
                pass  # the tuning's page still shows the tables
            sets[which] = folder
    parts = [
        "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>",
        f'<meta http-equiv="Content-Security-Policy" content="{report.POLICY}">',
        '<link rel="icon" href="data:,">',
        f"<title>Tuning: {report.e(output.name)}</title><style>{report.STYLE}</style></head>"
        "<body>", f"<h1>Tuning: {report.e(output.name)}</h1>",
        report.command_section(output),
        tuned_section(output, state, elites, runs),
        race_section(output),
        validation_section(sets.get("test")),
        side_by_side_section(sets),
        failures_section(runs),
        f"<script>{report.SORT_SCRIPT}</script></body></html>\n",
    ]
    path = output / PAGE
    temporary = output / (PAGE + ".part")
    temporary.write_text("\n".join(part for part in parts if part), encoding="utf-8")
    temporary.replace(path)
    return path


def tuned_section(output, state, elites, runs):
    from .tune_runner import words_for  # the words the runs had

    best_id, best_words = elites[0]
    parameters = parameter_defaults(output)
    tuned = dict(word_values(best_words, parameters))
    rows = [[name, default, tuned.get(name, "(inactive)"),
             "" if tuned.get(name) == default else "changed"]
            for name, (_, default) in parameters.items()]
    costs = {}
    for run in runs:
        if run["cost"] is not None:
            costs.setdefault(run["configuration"], []).append(run["cost"])
    elite_rows = [[rank, ident, len(costs.get(ident, [])),
                   f"{sum(costs[ident]) / len(costs[ident]):.6g}" if costs.get(ident) else "",
                   shlex.join(words_for(state, words))]
                  for rank, (ident, words) in enumerate(elites, 1)]
    budget = (f"every run {state['evaluations']} evaluations at most (the generation limit "
              "follows the population)" if state["evaluations"] else
              "the stop options tuned too (runs at unequal cost)")
    return ("<h2>The tuned configuration</h2>\n"
            f"<pre id=tuned>{report.e(shlex.join(words_for(state, best_words)))}</pre>\n"
            f"<p class=note>Configuration {best_id}, the best of irace's elites; {budget}; "
            f"{len(runs)} training runs in all. The same words are in elites.txt.</p>\n"
            + report.table(["option", "default", "tuned", ""], rows, "options")
            + "<h3>Elites</h3>\n"
            + report.table(["rank", "configuration", "training runs", "mean cost", "words"],
                           elite_rows, "elites", {"rank", "configuration", "training runs",
                                                  "mean cost"}))


def parameter_defaults(output):
    """The space's options (name -> (word before the value, default)); defaults from the
    first configuration irace was given, where there was one."""
    names = {}
    for line in (output / "parameters.txt").read_text().splitlines():
        fields = shlex.split(line, comments=True)
        if len(fields) >= 2:
            names[fields[0]] = (fields[1], "")
    defaults = output / "defaults.txt"
    if defaults.exists():
        header, values = (defaults.read_text().splitlines() + ["", ""])[:2]
        for name, value in zip(header.split(), values.split()):
            if name in names:
                names[name] = (names[name][0], "(inactive)" if value == "NA" else value)
    return names


def word_values(words, parameters):
    switches = sorted(((switch, name) for name, (switch, _) in parameters.items()),
                      key=lambda pair: -len(pair[0]))
    for word in words:
        for switch, name in switches:
            if word.startswith(switch):
                yield name, word[len(switch):]
                break


def race_section(output):
    race = read_csv(output / "irace" / "race.csv")
    iterations = {}
    for row in race:
        steps = iterations.setdefault(int(row["iteration"]), {})
        steps.setdefault(int(row["instance"]), set()).add(row["configuration"])
    rows = []
    for iteration, steps in sorted(iterations.items()):
        alive = [len(configurations) for configurations in steps.values()]
        raced = set().union(*steps.values())
        rows.append([iteration, len(raced), sum(alive), len(steps), " ".join(map(str, alive))])
    picture = race_picture(iterations)
    return ("<h2>The race</h2>\n<p class=note>Per iteration of irace: the configurations it "
            "raced (the elites of the iteration before among them), its runs, the instances "
            "it ran them on, and the configurations run on each of those instances in the race's "
            "order: those alive after the elimination tests so far (an elite is not run again on "
            "an instance it has seen in an earlier iteration, so it counts only where it runs)."
            "</p>\n"
            + report.table(["iteration", "configurations", "runs", "instances",
                            "alive per instance"], rows, "race",
                           {"iteration", "configurations", "runs", "instances"})
            + picture)


def race_picture(iterations):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return ""
    figure, axes = plt.subplots(figsize=(7, 3.5))
    for iteration, steps in sorted(iterations.items()):
        alive = [len(configurations) for configurations in steps.values()]
        axes.plot(range(1, len(alive) + 1), alive, marker="o", label=f"iteration {iteration}")
    axes.set_xlabel("instance of the race (in order)")
    axes.set_ylabel("configurations alive")
    axes.legend(fontsize="small", ncol=2)
    return figure_html(figure, "configurations alive per instance of each iteration")


def figure_html(figure, caption):
    import base64

    import matplotlib.pyplot as plt

    buffer = io.BytesIO()
    figure.tight_layout()
    figure.savefig(buffer, format="png", dpi=90)
    plt.close(figure)
    uri = "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode("ascii")
    return (f'<figure><img src="{uri}" alt="{report.e(caption)}">'
            f"<figcaption>{report.e(caption)}</figcaption></figure>\n")


def setting_names(folder):
    return {row["setting"]: row.get("name") or row["program"]
            for row in read_csv(folder / "settings.csv")}


def validation_section(folder):
    if folder is None:
        return "<h2>Validation</h2>\n<p>The validation has not run.</p>\n"
    names = setting_names(folder)
    comparison = read_csv(folder / "comparison.csv")
    overall = [[names.get(r["setting"], r["setting"]), r["rank"], r["friedman_chi2"],
                r["friedman_p"], r["blocks"]] for r in comparison if r["scope"] == "overall"]
    against = [[names.get(r["versus"], r["versus"]), r["rank"], r["p_holm"], r["significant"]]
               for r in comparison if r["scope"] == "overall pair"]
    tests = [[Path(r["file"]).name, r["instance"], names.get(r["setting"], r["setting"]),
              r["rank"], r["median"], r["success_rate"], r["p_holm"], r["a12"], r["note"]]
             for r in comparison if r["scope"] == "instance"]
    return ("<h2>Validation on the test instances</h2>\n<p class=note>knapsack-experiment's "
            "study of the tuned configuration, the defaults and the baselines on instances the "
            "tuning never saw (its own page: <code>validation/test/report.html</code>), every "
            "setting with the same clock seconds for a file and repetition, so that runs pair up "
            "(common random numbers). The tuned configuration is the control: per instance every "
            "other setting is tested against it (Wilcoxon's signed-rank test on the paired runs, "
            "Holm's correction); A12 is the chance that a run of the setting ends better than "
            "the tuned configuration's run.</p>\n<h3>Ranking</h3>\n"
            + report.table(["setting", "average rank", "Friedman chi2", "Friedman p",
                            "complete blocks"], overall, "validation-ranking",
                           {"average rank", "Friedman chi2", "Friedman p", "complete blocks"})
            + "<h3>Against the tuned configuration over the instances</h3>\n"
            + "<p class=note>Each setting's average rank against the tuned one's: the "
              "difference and the z-test's p after Holm's correction.</p>\n"
            + report.table(["setting", "rank difference", "p (Holm)", "significant"], against,
                           "validation-against", {"rank difference", "p (Holm)"})
            + "<h3>Per instance</h3>\n"
            + report.table(["file", "instance", "setting", "rank", "median", "success rate",
                            "p (Holm)", "A12", "note"], tests, "validation-tests",
                           {"instance", "rank", "median", "success rate", "p (Holm)", "A12"})
            + ecdf_picture(folder, names))


def finished_measures(folder, names):
    """Per setting the gap (or, with no optimum, the negated value) of every finished run."""
    found = {}
    for row in read_csv(folder / "runs.csv"):
        if row["status"] != "ok":
            continue
        if row.get("lp_gap_percent"):  # MKP files: no optimum, the gap to the LP bound
            measure = float(row["lp_gap_percent"])
        elif row["gap_percent"] != "":
            measure = float(row["gap_percent"])
        else:
            measure = -float(row["best_value"] or 0) if row["feasible"] == "yes" else 0.0
        found.setdefault(names.get(row["setting"], row["setting"]), []).append(measure)
    return found


def ecdf_picture(folder, names):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return ""
    measures = finished_measures(folder, names)
    if not measures:
        return ""
    figure, axes = plt.subplots(figsize=(7, 3.5))
    for name, values in sorted(measures.items()):
        ordered = sorted(values)
        axes.step(ordered, [(k + 1) / len(ordered) for k in range(len(ordered))], where="post",
                  label=name)
    axes.set_xlabel("final gap to the optimum, % (to the LP bound on MKP files; negated value "
                    "where none is proven)")
    axes.set_ylabel("share of the test runs")
    axes.legend(fontsize="small")
    return figure_html(figure, "ECDF of the test runs' final gaps per setting")


def side_by_side_section(sets):
    if not sets:
        return ""
    measures = {which: finished_measures(folder, setting_names(folder))
                for which, folder in sets.items()}
    names = list(dict.fromkeys(n for found in measures.values() for n in found))
    rows = []
    for name in names:
        row = [name]
        for which in ("train", "test"):
            values = measures.get(which, {}).get(name, [])
            row += [len(values), summary(values, statistics.median),
                    summary(values, lambda v: sum(v) / len(v))]
        rows.append(row)
    return ("<h2>Training and test side by side</h2>\n<p class=note>The same settings run "
            "by the validation's studies on the training instances and on the test instances, "
            "with fresh seconds: a configuration much better on the training instances than on "
            "the test ones is fitted to the training set.</p>\n"
            + report.table(["setting", "training runs", "training median", "training mean",
                            "test runs", "test median", "test mean"], rows, "side-by-side",
                           {"training runs", "training median", "training mean", "test runs",
                            "test median", "test mean"}))


def summary(values, function):
    return f"{float(function([Fraction(v) for v in values])):.6f}" if values else ""


def failures_section(runs):
    failed = [[r["configuration"], Path(r["file"]).name, r["number"], r["second"], r["problem"]]
              for r in runs if r["status"] == "failed"]
    if not failed:
        return "<h2>Failed runs of the tuning</h2>\n<p id=failures>None failed.</p>\n"
    return ("<h2>Failed runs of the tuning</h2>\n<p class=note>irace dropped these "
            "configurations at once (failures.csv).</p>\n"
            + report.table(["configuration", "file", "instance", "second", "problem"], failed,
                           "failures", {"configuration", "instance", "second"}))
