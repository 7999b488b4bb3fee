// knapsack-optimum on the public instances beside the project, one benchmark per group: the whole
// set is to be solved exactly within 10 s on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/instanceFile.h"
#include "app/knapsackProblem.h"
#include "optimum/solveKnapsack.h"

namespace {

namespace fs = std::filesystem;

// Holds its own copy of the items, since reading the next file reuses the global tables.
struct Instance {
    std::vector<KnapsackItem> items;
    std::int32_t capacity;
};

// A missing folder gives an empty list, which solveGroup reports instead of timing nothing.
std::vector<Instance> group(const std::string& name) {
    std::vector<Instance> instances;
    const fs::path folder = fs::path(PUBLIC_INSTANCES_DIR) / name;
    if (!fs::is_directory(folder)) return instances;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        std::ifstream in(file.path());
        InstanceFile reader(in);
        // Takes the first instance of a file and passes over files that do not yield one.
        if (reader.readNext() != InstanceFile::Status::instance) continue;
        // The reader leaves its result in the globals; the first itemCount entries are the
        // instance.
        instances.push_back({{itemTable.begin(), itemTable.begin() + itemCount}, capacity});
    }
    return instances;
}

void solveGroup(benchmark::State& state, const std::string& name) {
    const std::vector<Instance> instances = group(name);
    if (instances.empty()) {
        state.SkipWithError("no public instances beside the project");
        return;
    }
    // Files were read before the clock starts. One iteration solves the whole group, so the
    // reported time is the group's total, not a mean per instance.
    for (auto _ : state) {
        for (const Instance& instance : instances) {
            KnapsackSolution s = solveKnapsack(instance.items, instance.capacity, SolverLimits{});
            if (s.status != KnapsackSolution::Status::optimal) state.SkipWithError("not proven");
            benchmark::DoNotOptimize(s);
        }
    }
    state.counters["instances"] = static_cast<double>(instances.size());
}

}  // namespace

// The second argument is just the label in the report; the string names the folder under
// PUBLIC_INSTANCES_DIR.
BENCHMARK_CAPTURE(solveGroup, low_dim, std::string("low-dim"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solveGroup, kreher_stinson, std::string("kreher-stinson"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solveGroup, pisinger, std::string("pisinger"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solveGroup, large, std::string("large"))->Unit(benchmark::kMillisecond);
