# The fuzz targets, each in <name>_fuzz.cpp with its seeds in corpus/<name> and the inputs that
# once failed in regressions/<name>.
set(KNAPSACK_FUZZ_TARGETS instanceFile parser individualText orderingText rngText populationText run)
