# Thin wrapper over CMake for the two everyday commands; CMakePresets.json holds the same options
# (presets release, asan, bench) for `cmake --workflow --preset <name>` and IDEs.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 10

.PHONY: setup configure build run test asan bench bench-workloads fuzz docs pictures clean

# Installs the Debian packages the project uses that the machine lacks (as root; otherwise it
# prints the apt-get line), waiting while another package manager holds the lock.
setup:
	setup/install-packages

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds the program alone, so it needs no GoogleTest. The program reads podaci.txt from its
# working directory and exits with status 1 after the last instance.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target knapsack
	cd examples && ../$(BUILD)/knapsack; status=$$?; test $$status -eq 1

# First what the tests need: installed as root when the machine lacks it, else the apt-get line.
test:
	setup/install-packages --tests
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKNAPSACK_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKNAPSACK_TESTS=ON -DKNAPSACK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# BENCH_ARGS passes options to Google Benchmark, e.g. BENCH_ARGS=--benchmark_filter=Generation
bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKNAPSACK_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target knapsack_bench parallelEval_bench labEvaluation_bench
	$(BUILD)/bench/knapsack_bench $(BENCH_ARGS)
	$(BUILD)/bench/parallelEval_bench $(BENCH_ARGS)
	$(BUILD)/bench/labEvaluation_bench $(BENCH_ARGS)

# Whole runs side by side with the shared kit's floor, interleaved and pinned; prints the tables.
# Settings (KIT, RUNS, CPU, WORKLOADS, SCALING, QUICK) are described in bench/workloads.sh.
# Also builds the draw counter of the draw-limit ratio, which lives with the benchmarks.
bench-workloads:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKNAPSACK_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target knapsack knapsack_draw_limit
	bench/workloads.sh

# Every fuzz target under libFuzzer (Clang, with address and undefined sanitizers), FUZZ_SECONDS
# each, starting from its seeds in fuzz/corpus. Optimised: at -O0 the instrumented string and
# stream code made the parser target four times slower. A failing input is left in $(FUZZ_BUILD);
# add it to fuzz/regressions/<target> once fixed.
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKNAPSACK_SANITIZE=ON \
		-DKNAPSACK_TESTS=OFF -DKNAPSACK_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	for binary in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
		target=$${binary##*/fuzz_}; \
		mkdir -p $(FUZZ_BUILD)/corpus/$$target; \
		$$binary -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=20 \
			-artifact_prefix=$(FUZZ_BUILD)/$$target- \
			$(FUZZ_BUILD)/corpus/$$target fuzz/corpus/$$target > $(FUZZ_BUILD)/$$target.log 2>&1 \
			|| { tail -n 40 $(FUZZ_BUILD)/$$target.log; exit 1; }; \
		echo "$$target: $$(tail -n 1 $(FUZZ_BUILD)/$$target.log)"; \
	done

# The guide (docs/, mkdocs.yml) as a site in $(BUILD)/site; --strict fails on a link or a
# navigation entry to a page that is not there.
docs:
	@command -v mkdocs >/dev/null || { echo "make docs needs MkDocs: apt-get install mkdocs (or make setup)" >&2; exit 1; }
	mkdocs build --strict --site-dir $(BUILD)/site

# The guide's pictures, redrawn by the tools themselves (docs/make-pictures says which).
pictures: build
	docs/make-pictures $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
