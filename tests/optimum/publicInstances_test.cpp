// Every public instance against the optimum its folder's README lists; the folder lies beside the
// project (CI has it there).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/instanceFile.h"
#include "app/knapsackProblem.h"
#include "optimum/solveKnapsack.h"
#include "support/loadedInstance.h"
#include "support/selectionTotals.h"

namespace {

namespace fs = std::filesystem;

// One README row. The item count and capacity are matched against the parsed file, so a row and a
// file that do not belong together fail before anything is solved.
struct Listed {
    std::string file;
    std::size_t items;
    std::int32_t capacity;
    std::int64_t optimum;
};

// Rows like "| `low-dim/f3.txt` | 4 | 20 | 35 | ...".
std::vector<Listed> listedOptima(const fs::path& readme) {
    std::ifstream in(readme);
    // Anchored at the start of the line only: columns after the optimum are ignored, and headings
    // and separator rows fail for want of a backquoted .txt name.
    const std::regex row(R"(^\| `([^`]+\.txt)` \| (\d+) \| (\d+) \| (\d+) \|)");
    std::vector<Listed> listed;
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, row))
            listed.push_back({m[1], std::stoul(m[2]), std::stoi(m[3]), std::stoll(m[4])});
    return listed;
}

TEST(PublicInstances, OptimaEqualTheListedOnes) {
    const fs::path folder = PUBLIC_INSTANCES_DIR;
    if (!fs::exists(folder / "README.md"))
        GTEST_SKIP() << "no public instances at " << folder << " beside the project";
    const std::vector<Listed> listed = listedOptima(folder / "README.md");
    // If the README's layout no longer matched the pattern, few or no rows would come back and the
    // loop would pass having checked nothing.
    ASSERT_EQ(40u, listed.size());

    const InstanceGuard guard;
    for (const Listed& instance : listed) {
        SCOPED_TRACE(instance.file);
        std::ifstream in(folder / instance.file);
        InstanceFile file(in);
        ASSERT_EQ(InstanceFile::Status::instance, file.readNext()) << file.problem();
        ASSERT_EQ(instance.items, itemCount);
        ASSERT_EQ(instance.capacity, capacity);
        // Reading leaves the instance in globals, and only the first itemCount entries of
        // itemTable are this instance's.
        const std::vector<KnapsackItem> items(itemTable.begin(), itemTable.begin() + itemCount);
        const KnapsackSolution s = solveKnapsack(items, capacity, SolverLimits{});
        EXPECT_EQ(KnapsackSolution::Status::optimal, s.status);
        EXPECT_EQ(instance.optimum, s.value);
        EXPECT_EQ(instance.optimum, s.upperBound);
        // Totals taken afresh from the items, so a right optimum reported with a wrong selection
        // still fails.
        const SelectionTotals<> packed = selectionTotals(items, s.selection);
        EXPECT_EQ(s.value, packed.value);
        EXPECT_EQ(s.weight, packed.weight);
        EXPECT_LE(packed.weight, capacity);
    }
}

}  // namespace
