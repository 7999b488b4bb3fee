// The two figures of the "draw limit" of a run: how many words the run draws from the generator,
// and the best time per word of that generator in a tight loop. Runs the program's instance loop on
// podaci.txt with the given options, in-process, output to standard output as the program writes
// it; the figures go to standard error as "draws N" and "ns_per_draw X". The count is that of the
// last instance, since every instance reseeds the generator.
//
//   knapsack_draw_limit [program options] >/dev/null
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>

#include "app/runAllInstances.h"
#include "app/runInstance.h"
#include "random/eoRng.h"

namespace {

// Nanoseconds per nextWord, the fastest of several rounds, so that a busy moment of the machine
// does not count.
double bestNanosecondsPerDraw() {
    constexpr std::uint64_t drawsPerRound = std::uint64_t(1) << 26;
    constexpr int rounds = 7;
    eoRng generator(1);
    std::uint32_t sink = 0;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < drawsPerRound; ++i) sink ^= generator.nextWord();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(drawsPerRound));
    }
    // The sink keeps the loop from being removed.
    if (sink == 0x9E3779B9u) std::cerr << "";
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's whole run, words, parameter file and podaci.txt included.
    solveInstanceFile(argc, argv, answerHelpRequest, runInstance);
    std::cout.flush();
    const std::uint64_t draws = rng.wordsDrawn();
    std::cerr << "draws " << draws << '\n' << "ns_per_draw " << bestNanosecondsPerDraw() << '\n';
    return 0;
}
