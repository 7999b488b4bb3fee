def write_page(output, state, elites, runs):
    return output / "report.html"
