"""The report page's part for the anytime measures: the ECDF areas ranked, the ERT with its
intervals and the values at fixed budgets, read from the tables the experiment wrote."""

from pathlib import Path

from .statistics import read_table

ECDF_SHOWN = ["group", "rank", "setting", "area", "pairs", "hit", "budget"]
ERT_SHOWN = ["setting", "file", "instance", "target", "target_value", "runs", "hits",
             "success_rate", "success_low", "success_high", "ert", "ert_low", "ert_high"]
BUDGET_SHOWN = ["budget", "setting", "file", "instance", "runs", "value_median", "value_low",
                "value_high", "gap_median", "gap_low", "gap_high"]

READING = {
    "ecdf": "The share of (run, instance, target) triples a setting has hit after so many "
            "evaluations; its area over log evaluations from 1 to the budget is one anytime score "
            "(1: all hit at once, 0: none hit). It weighs early hits more and says nothing of "
            "how close a missed target came.",
    "ert": "ERT: the evaluations of all runs, those that hit the target and those that did not, "
           "over the runs that hit it; 'inf' when none did. The intervals are 95 %: the ERT's a "
           "percentile bootstrap over the runs, the success rate's Wilson's.",
    "budget": "The best value that fitted within each budget, its median over the runs with a "
              "95 % distribution-free interval (order statistics; with few runs the whole range). "
              "A run that ended before a budget keeps its last value.",
}


def section(result_dir, table):
    """The anytime part of the page, or "" when the study's runs were not counted."""
    result_dir = Path(result_dir)
    if not (result_dir / "ert.csv").is_file():
        return ""
    parts = ["<h2 id=anytime>Anytime measures</h2>\n<p class=note>The runs were counted: the "
             "ranking and the comparisons are of the best value that fitted within the largest "
             "budget common to every setting (the budget column below); the summaries are of "
             "the runs as they ended.</p>"]
    for name, title, columns, key in (
            ("ecdf.csv", "ECDF areas, ranked", ECDF_SHOWN, "ecdf"),
            ("ert.csv", "Expected running time to each target", ERT_SHOWN, "ert"),
            ("fixed_budget.csv", "Values at fixed budgets", BUDGET_SHOWN, "budget")):
        _, rows = read_table(result_dir / name)
        parts.append(f"<h3 id=anytime-{key}>{title}</h3>\n<p class=note>{READING[key]}</p>")
        parts.append(table(columns, [[row.get(c, "") for c in columns] for row in rows],
                           f"{key}-table", numeric=set(columns) - {"setting", "file", "group",
                                                                 "target"}))
    return "\n".join(parts)


def contents(instances, anchor, anytime, ranked=True):
    """The table of contents: the study's parts, then every instance."""
    links = [("command", "Command line"), ("settings", "Settings")]
    if ranked:
        links.append(("ranking", "Overall ranking"))
    if anytime:
        links.append(("anytime", "Anytime measures"))
    items = "".join(f'<li><a href="#{ident}">{title}</a></li>' for ident, title in links)
    entries = "".join(f'<li><a href="#{anchor(number)}">{title}</a></li>'
                      for number, title in enumerate(instances, 1))
    return (f"<nav id=contents><h2>Contents</h2><ul>{items}"
            f"<li>Instances<ul>{entries}</ul></li></ul></nav>")


def instance_navigation(number, count, anchor):
    """Links to the instance before, the contents and the instance after."""
    links = []
    if number > 1:
        links.append(f'<a href="#{anchor(number - 1)}">previous instance</a>')
    links.append('<a href="#contents">contents</a>')
    if number < count:
        links.append(f'<a href="#{anchor(number + 1)}">next instance</a>')
    return f"<p class=note>{' · '.join(links)}</p>"
