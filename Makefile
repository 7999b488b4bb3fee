# Thin wrapper over CMake for the two everyday commands.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 10

.PHONY: build run test asan bench bench-workloads fuzz clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program reads podaci.txt from its working directory and exits with status 1 after the last instance.
run: build
	cd examples && ../$(BUILD)/knapsack; status=$$?; test $$status -eq 1

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKNAPSACK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# BENCH_ARGS passes options to Google Benchmark, e.g. BENCH_ARGS=--benchmark_filter=Generation
bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKNAPSACK_BENCHMARKS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target knapsack_bench
	$(BUILD)/bench/knapsack_bench $(BENCH_ARGS)

# Whole runs side by side with the shared kit's floor, interleaved and pinned; prints the tables.
# Settings (KIT, RUNS, CPU, WORKLOADS, SCALING, QUICK) are described in bench/workloads.sh.
bench-workloads: build
	bench/workloads.sh

# Every reader under libFuzzer (Clang, with address and undefined sanitizers), FUZZ_SECONDS each.
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKNAPSACK_SANITIZE=ON \
		-DKNAPSACK_TESTS=OFF -DKNAPSACK_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	for reader in instanceFile parser individualText rngText; do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$reader; \
		$(FUZZ_BUILD)/fuzz/fuzz_$$reader -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
			$(FUZZ_BUILD)/corpus/$$reader > $(FUZZ_BUILD)/$$reader.log 2>&1 \
			|| { tail -n 40 $(FUZZ_BUILD)/$$reader.log; exit 1; }; \
		echo "$$reader: $$(tail -n 1 $(FUZZ_BUILD)/$$reader.log)"; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
