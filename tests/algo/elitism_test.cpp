// The generational loop keeps its best members with the library's elitist replacement: the
// fittest parents merged into the offspring, the worst of all cut back to the size.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "algo/eoEasyEA.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncPtr.h"
#include "random/eoRng.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoElitism.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoMergeReduce.h"
#include "selection/eoSelectPerc.h"
#include "selection/eoTruncate.h"

namespace {

using Bits = eoBit<double>;
using Pop = eoPop<Bits>;

double ones(const Bits& b) { return static_cast<double>(std::count(b.begin(), b.end(), true)); }

// Every member's genes drawn anew: without elitism the best is lost at once.
class Scramble : public eoTransform<Bits> {
  public:
    void operator()(Pop& pop) override {
        for (Bits& member : pop) {
            for (std::size_t i = 0; i < member.size(); ++i) member[i] = rng.chance(0.5);
            member.invalidate();
        }
    }
};

// Records the sorted fitnesses of each generation's population for a fixed number of them.
class Record : public eoContinue<Bits> {
  public:
    bool operator()(const Pop& pop) override {
        std::vector<double> f;
        for (const Bits& m : pop) f.push_back(m.fitness());
        std::sort(f.rbegin(), f.rend());
        generations.push_back(f);
        return generations.size() < 30;
    }
    std::vector<std::vector<double>> generations;
};

std::vector<std::vector<double>> evolve(eoReplacement<Bits>& replace) {
    rng.setSeed(9);
    Pop pop;
    for (int i = 0; i < 8; ++i) {
        Bits b(24);
        for (std::size_t g = 0; g < b.size(); ++g) b[g] = rng.chance(0.5);
        pop.push_back(b);
    }
    eoEvalFuncPtr<Bits, double, const Bits&> eval(ones);
    eoDetTournamentSelect<Bits> tournament(2);
    eoSelectPerc<Bits> select(tournament, 1.0f);
    Scramble scramble;
    Record record;
    eoEasyEA<Bits> algorithm(record, eval, select, scramble, replace);
    algorithm(pop);
    return record.generations;
}

TEST(Elitism, TheBestKMembersSurviveEveryGenerationOfTheGenerationalLoop) {
    for (unsigned k : {1u, 3u}) {
        eoElitism<Bits> elite(k, false);
        eoTruncate<Bits> truncate;
        eoMergeReduce<Bits> replace(elite, truncate);
        const auto generations = evolve(replace);
        for (std::size_t g = 1; g < generations.size(); ++g) {
            ASSERT_EQ(8u, generations[g].size());
            for (unsigned i = 0; i < k; ++i)
                EXPECT_GE(generations[g][i], generations[g - 1][i]) << "k " << k << " gen " << g;
        }
    }
    // The same loop without the elite loses its best: the check above has something to catch.
    eoGenerationalReplacement<Bits> generational;
    const auto generations = evolve(generational);
    bool lost = false;
    for (std::size_t g = 1; g < generations.size(); ++g)
        lost = lost || generations[g][0] < generations[g - 1][0];
    EXPECT_TRUE(lost);
}

}  // namespace
