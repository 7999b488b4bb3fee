// The two figures of the "draw limit" of a run: how many words the run draws from the generator,
// and the best time per draw of that generator in a tight loop, one call per draw, as a program
// takes a word it needs the value of. Runs the program's instance loop on podaci.txt with the given
// options, in-process, output to standard output as the program writes it; the figures go to
// standard error as "draws N" and "ns_per_draw X". The count is that of the last instance, since
// every instance reseeds the generator. The time per word of the generator's buffered ways
// follows as "ns_per_draw_<way>", for the ratios against them.
//
//   knapsack_draw_limit [program options] >/dev/null
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <vector>

#include "app/runAllInstances.h"
#include "app/runInstance.h"
#include "random/eoRng.h"

namespace {

// About 15 ms a round at one call per word: short enough that the rates are taken at the same
// moment of a shared machine as the run beside them.
constexpr std::uint64_t drawsPerRound = std::uint64_t(1) << 24;

// Nanoseconds per word of one way of drawing, the fastest of several rounds, so that a busy moment
// of the machine does not count. Each round draws drawsPerRound words into a sink that keeps the
// loop from being removed.
template <class DrawRound>
double bestNanosecondsPerWord(DrawRound drawRound) {
    constexpr int rounds = 7;
    eoRng generator(1);
    std::uint64_t sink = 0;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        sink ^= drawRound(generator);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(drawsPerRound));
    }
    if (sink == 0x9E3779B9u) std::cerr << "";
    return best;
}

struct DrawPath {
    const char* name;
    double nanoseconds;
};

// The generator's ways of handing out words: one call per word, runs read from its buffer, and
// coin words compared while the buffer is made (the per-bit mutation's). The first is the draw
// limit's: the buffered ways hand out many words a call and serve only loops that take a series.
std::vector<DrawPath> drawPaths() {
    return {
        {"word_by_word", bestNanosecondsPerWord([](eoRng& g) {
             std::uint64_t sink = 0;
             for (std::uint64_t i = 0; i < drawsPerRound; ++i) sink ^= g.nextWord();
             return sink;
         })},
        {"runs", bestNanosecondsPerWord([](eoRng& g) {
             std::uint64_t sink = 0;
             g.forEachNextRun(drawsPerRound, [&](const std::uint32_t* words, std::size_t n) {
                 for (std::size_t k = 0; k < n; ++k) sink ^= words[k];
             });
             return sink;
         })},
        {"coin_words", bestNanosecondsPerWord([](eoRng& g) {
             std::uint64_t sink = 0;
             g.forEachCoinWord(drawsPerRound, eoRng::chanceThreshold(0.01),
                               [&](std::size_t, std::uint64_t coins) { sink ^= coins; });
             return sink;
         })},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // The program's whole run, words, parameter file and podaci.txt included.
    solveInstanceFile(argc, argv, answerHelpRequest, runInstance);
    std::cout.flush();
    const std::uint64_t draws = rng.wordsDrawn();
    const std::vector<DrawPath> paths = drawPaths();
    std::cerr << "draws " << draws << '\n' << "ns_per_draw " << paths.front().nanoseconds << '\n';
    for (const DrawPath& path : paths)
        std::cerr << "ns_per_draw_" << path.name << ' ' << path.nanoseconds << '\n';
    return 0;
}
