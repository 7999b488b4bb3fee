# Thin wrapper over CMake for the two everyday commands.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: build run test asan bench clean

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
