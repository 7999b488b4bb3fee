/*
 * Checks tournament selection and share-based population selection by replay instead of stored
 * results. The code under test draws from the shared generator `rng`; most tests seed it, seed a
 * twin or reseed for a second route, and require the same members from both. A closing comparison
 * of the next word shows that both routes used up the same number of draws. The order is therefore
 * fixed: seed, run the code, replay, and only then read the next word. Helpers build populations
 * whose members can be told apart even when their fitnesses tie.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bitWords.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "random/eoRng.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoSelectOne.h"
#include "selection/eoSelectPerc.h"

namespace {

using Bits = eoBit<double>;

// Results are compared between equally seeded generators, so no expected winner is tied to this
// value. The failing cases do depend on it: their tournaments must happen to draw an invalid
// member under this seed.
constexpr std::uint32_t seed = 20240611u;
// Compared as a whole with the captured output, so the line breaks, including the last one, count
// too.
const std::string warning = "Warning, Tournament size should be >= 2\nAdjusted to 2\n";

// Member i has i + 1 genes, so copies can be traced back to their origin.
eoPop<Bits> traceablePopulation(const std::vector<double>& fitnesses) {
    eoPop<Bits> pop;
    for (std::size_t i = 0; i < fitnesses.size(); ++i) {
        pop.emplace_back(static_cast<unsigned>(i + 1));
        pop.back().setFitness(fitnesses[i]);
    }
    return pop;
}

// Replays one tournament on a twin generator: strictly fitter contestants win, ties keep the first.
std::size_t expectedWinner(const std::vector<double>& fitnesses, unsigned size, eoRng& twin) {
    // Needs at least one fitness. A `size` of 0 or 1 draws a single contestant here, so callers
    // testing adjusted sizes must pass 2 themselves.
    const auto count = static_cast<std::uint32_t>(fitnesses.size());
    std::size_t best = twin.indexBelow(count);
    for (unsigned i = 1; i < size; ++i) {
        const std::size_t contestant = twin.indexBelow(count);
        // With fitnesses {3, 1, 4} and draws 0, 2, 0, best goes from 0 to 2 since 3 < 4, then
        // stays since 4 < 3 is false. A comparison with not-a-number is false on either side, so
        // such a contestant never displaces the best, but one drawn first is kept. The two signed
        // zeros compare as equal and count as a tie.
        if (fitnesses[best] < fitnesses[contestant]) best = contestant;
    }
    return best;
}

// Few distinct values, so that ties are common, with signed zeros, not-a-number and infinities.
std::vector<double> mixedFitnesses(std::size_t count) {
    const double values[] = {3.0,       -1.0, 0.0,   -0.0,     7.5, std::nan(""), 7.5,
                             -HUGE_VAL, 2.0,  1e300, HUGE_VAL, 2.0, 0.5};
    std::vector<double> fitnesses(count);
    // Seeded by the count, so a given length yields the same list on each run, and `rng` is left
    // untouched.
    eoRng generator(count);
    for (double& f : fitnesses) f = values[generator.indexBelow(std::size(values))];
    return fitnesses;
}

// Returns what the constructor prints: the capture ends before `select` is destroyed. GoogleTest
// allows one capture of standard output at a time, so this must not be called while another is
// open.
std::string quietConstruction(unsigned size) {
    testing::internal::CaptureStdout();
    eoDetTournamentSelect<Bits> select(size);
    return testing::internal::GetCapturedStdout();
}

// One tournament setup, run by both parameterised tests below. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores and must be unique; the fitnesses must
// not be empty.
struct TournamentCase {
    const char* name;
    std::vector<double> fitnesses;
    unsigned size;
    unsigned picks;
};

class TournamentTest : public ::testing::TestWithParam<TournamentCase> {};

TEST_P(TournamentTest, WinnersAndDrawsFollowTheReplayedStream) {
    const TournamentCase& c = GetParam();
    const eoPop<Bits> pop = traceablePopulation(c.fitnesses);
    eoDetTournamentSelect<Bits> select(c.size);
    rng.setSeed(seed);
    eoRng twin(seed);
    for (unsigned pick = 0; pick < c.picks; ++pick) {
        const Bits& winner = select(pop);
        // Addresses are compared, not fitnesses: among equal members only the address shows which
        // one was picked, and it also proves that the selector returns a member of `pop` and not a
        // copy.
        EXPECT_EQ(&winner, &pop[expectedWinner(c.fitnesses, c.size, twin)]) << "pick " << pick;
    }
    // One draw too many or too few in the selector would leave the two streams out of step, so
    // this catches extra draws that did not alter a winner.
    EXPECT_EQ(rng.nextWord(), twin.nextWord());
}

// The winners of a whole series, taken from the compact copy of the fitnesses, must be those of
// the same number of single tournaments, with the same draws.
TEST_P(TournamentTest, SeriesOfWinnersMatchesSingleTournaments) {
    const TournamentCase& c = GetParam();
    const eoPop<Bits> pop = traceablePopulation(c.fitnesses);
    eoDetTournamentSelect<Bits> select(c.size);
    // The number of tournaments is passed through the size of this vector, so it has to be sized
    // before the call.
    std::vector<const Bits*> winners(c.picks);
    rng.setSeed(seed);
    select.pickWinners(pop, winners);
    eoRng twin(seed);
    // The twin replays whole tournaments one after another, so a series that handed its draws out
    // in another order, for instance first contestants of several tournaments together, would fail
    // here.
    for (unsigned pick = 0; pick < c.picks; ++pick)
        EXPECT_EQ(winners[pick], &pop[expectedWinner(c.fitnesses, c.size, twin)])
            << "pick " << pick;
    EXPECT_EQ(rng.nextWord(), twin.nextWord());
}

// Contestants are drawn with repetition, so "wholeSize" does not guarantee that the fittest member
// takes part. With all fitnesses equal, the winner must be the first index drawn. The pick counts
// of the long series are odd, so groups of any even size leave a remainder to be handled.
INSTANTIATE_TEST_SUITE_P(
    Cases, TournamentTest,
    ::testing::Values(TournamentCase{"pairs", {3, 1, 4, 1.5, 5, 9, 2}, 2, 40},
                      TournamentCase{"triples", {3, 1, 4, 1.5, 5, 9, 2}, 3, 40},
                      TournamentCase{"wholeSize", {3, 1, 4, 1.5, 5, 9, 2}, 7, 20},
                      TournamentCase{"tiesKeepFirstDrawn", {2, 2, 2, 2, 2}, 3, 40},
                      TournamentCase{"oneMember", {7}, 4, 5},
                      TournamentCase{"notANumberNeverWins", {1, std::nan(""), 3, -2}, 3, 60},
                      TournamentCase{"acrossRefills", {5, 1, 5, 8, 0, 8, 3, 7, 7}, 3, 400},
                      // Long series: groups of tournaments side by side, with runs of the
                      // generator's buffer ending inside groups and inside tournaments.
                      TournamentCase{"pairsSeries", mixedFitnesses(300), 2, 1001},
                      TournamentCase{"triplesSeries", mixedFitnesses(1000), 3, 2003},
                      TournamentCase{"fivesSeries", mixedFitnesses(77), 5, 777},
                      TournamentCase{"tensSeries", mixedFitnesses(4000), 10, 509}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TournamentSizeTest, SizesBelowTwoWarnOnceAndBehaveAsTwo) {
    for (unsigned size : {0u, 1u}) {
        EXPECT_EQ(quietConstruction(size), warning) << "size " << size;

        // This second selector is the one put to use; its warning is captured and dropped, since
        // the text was checked just above.
        testing::internal::CaptureStdout();
        eoDetTournamentSelect<Bits> select(size);
        testing::internal::GetCapturedStdout();
        const std::vector<double> fitnesses{1, 5, 3};
        const eoPop<Bits> pop = traceablePopulation(fitnesses);
        rng.setSeed(seed);
        eoRng twin(seed);
        // The replay uses 2 contestants whatever `size` was, which is what shows the adjustment
        // took effect and was not merely announced.
        EXPECT_EQ(&select(pop), &pop[expectedWinner(fitnesses, 2, twin)]);
        EXPECT_EQ(rng.nextWord(), twin.nextWord());
    }
    // The lower bound itself must stay silent.
    EXPECT_EQ(quietConstruction(2), "");
}

TEST(TournamentFailureTest, EmptyPopulationThrowsWithoutDrawing) {
    eoDetTournamentSelect<Bits> select(3);
    const eoPop<Bits> empty;
    rng.setSeed(seed);
    EXPECT_THROW(select(empty), std::out_of_range);
    // A freshly seeded generator gives its first word, which `rng` can match only if the failed
    // call left the stream where it was.
    EXPECT_EQ(rng.nextWord(), eoRng(seed).nextWord());
}

TEST(TournamentFailureTest, InvalidContestantPropagatesTheFitnessError) {
    eoDetTournamentSelect<Bits> select(2);
    eoPop<Bits> pop = traceablePopulation({1, 2});
    // Both members are invalidated so that the outcome doesn't hang on the draws: whichever
    // indices come up, the comparison reads an invalid fitness.
    pop[1].invalidate();
    pop[0].invalidate();
    try {
        select(pop);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid fitness");
    }
}

// A member without a valid fitness sends the series through the single tournaments, which throw
// at the comparison that reads it, after the draws they made; an empty population throws as one
// tournament does, without drawing.
TEST(TournamentFailureTest, SeriesFailsWhereSingleTournamentsFail) {
    eoDetTournamentSelect<Bits> select(3);
    eoPop<Bits> pop = traceablePopulation({1, 2, 3, 4});
    pop[2].invalidate();
    std::vector<const Bits*> winners(50);
    // Runs the picks from the same seed, expects them to throw, and returns how many words had
    // been drawn by then. Seeding restarts that count, so the results of two calls can be compared
    // directly.
    const auto failingDraws = [&](const std::function<void()>& picks) {
        rng.setSeed(seed);
        EXPECT_THROW(picks(), std::runtime_error);
        return rng.wordsDrawn();
    };
    // The exception ends this loop at the first tournament that reads member 2. With 50
    // tournaments of 3 among 4 members, up to 150 draws, that member is all but certain to come
    // up.
    const std::uint64_t single = failingDraws([&] {
        for (int i = 0; i < 50; ++i) select(pop);
    });
    EXPECT_EQ(single, failingDraws([&] { select.pickWinners(pop, winners); }));

    const eoPop<Bits> empty;
    rng.setSeed(seed);
    EXPECT_THROW(select.pickWinners(empty, winners), std::out_of_range);
    EXPECT_EQ(0u, rng.wordsDrawn());
    std::vector<const Bits*> none;
    // With no winners asked for, no tournament is held, so even an empty population is accepted.
    EXPECT_NO_THROW(select.pickWinners(empty, none));
}

// A source size and share with the count they must yield. The destination starts with
// `destinationSize` members, which the selection has to replace, not extend.
struct PercCase {
    unsigned sourceSize;
    float share;
    std::size_t destinationSize;
    std::size_t expectedCount;
};

class SelectPercTest : public ::testing::TestWithParam<PercCase> {};

TEST_P(SelectPercTest, PicksTheShareAsCopiesOfSuccessiveWinners) {
    const PercCase& c = GetParam();
    constexpr unsigned size = 3;
    std::vector<double> fitnesses;
    // Gives 0, 2, 4, 1, 3 and then repeats, so sources of more than five members contain ties.
    for (unsigned i = 0; i < c.sourceSize; ++i) fitnesses.push_back((i * 7) % 5);
    const eoPop<Bits> source = traceablePopulation(fitnesses);
    // The old members get fitness 100, above the source's highest of 4, so one left behind would
    // show up in the fitness check.
    eoPop<Bits> destination = traceablePopulation(std::vector<double>(c.destinationSize, 100.0));
    eoDetTournamentSelect<Bits> tournament(size);
    eoSelectPerc<Bits> select(tournament, c.share);

    rng.setSeed(seed);
    eoRng twin(seed);
    select(source, destination);

    // Must stop the test on failure, because the loop indexes `destination` up to the expected
    // count.
    ASSERT_EQ(destination.size(), c.expectedCount);
    for (std::size_t i = 0; i < c.expectedCount; ++i) {
        const Bits& origin = source[expectedWinner(fitnesses, size, twin)];
        // The length identifies the origin: members 0 and 5 of a source of six share fitness 0 but
        // have 1 and 6 genes.
        EXPECT_EQ(destination[i].size(), origin.size()) << "member " << i;
        EXPECT_EQ(destination[i].fitness(), origin.fitness()) << "member " << i;
    }
    EXPECT_EQ(rng.nextWord(), twin.nextWord());
}

// Fractions are dropped: 5 at 0.5 gives 2. The 7 for 10 at 0.7f fits a product rounded to float;
// in double it stays just below 7 and would truncate to 6. Negative and not-a-number shares give
// an empty result, as does an empty source.
INSTANTIATE_TEST_SUITE_P(Counts, SelectPercTest,
                         ::testing::Values(PercCase{6, 1.0f, 0, 6}, PercCase{5, 0.5f, 0, 2},
                                           PercCase{5, 0.0f, 3, 0}, PercCase{10, 0.7f, 0, 7},
                                           PercCase{4, 1.0f, 9, 4}, PercCase{4, 1.0f, 2, 4},
                                           PercCase{0, 1.0f, 2, 0}, PercCase{4, -0.5f, 2, 0},
                                           PercCase{4, std::nanf(""), 2, 0}));

// A selector that readies itself for each population (none in the library does) logs when it is
// readied and when it picks, always the first member.
class PreparedSelect : public eoSelectOne<Bits> {
  public:
    void prepare(const eoPop<Bits>& pop) override {
        log.push_back("prepare " + std::to_string(pop.size()));
    }
    // Draws nothing from `rng` and reads no fitness, so it also works on populations with invalid
    // members. The population must not be empty.
    const Bits& operator()(const eoPop<Bits>& pop) override {
        log.push_back("pick");
        return pop.front();
    }

    std::vector<std::string> log;
};

// Two calls on populations of different sizes show that the preparation is repeated for each call
// and not kept from the first, and that it comes ahead of that call's picks.
TEST(SelectPercPrepareTest, ReadiesTheSelectorOncePerCallBeforeTheFirstPick) {
    PreparedSelect prepared;
    eoSelectPerc<Bits> select(prepared, 1.0f);
    eoPop<Bits> destination;
    select(traceablePopulation({1, 2, 3}), destination);
    select(traceablePopulation({4, 5}), destination);
    const std::vector<std::string> expected = {"prepare 3", "pick", "pick", "pick",
                                               "prepare 2", "pick", "pick"};
    EXPECT_EQ(prepared.log, expected);
}

// Members of random genes of the given lengths (one length repeated when a single one is given);
// the fitness repeats every few members, so that ties occur, and the listed members are invalid.
eoPop<Bits> randomPopulation(std::size_t count, std::vector<unsigned> lengths,
                             std::vector<std::size_t> invalid) {
    // `lengths` must hold at least one value, even for a count of 0. Deriving the seed from the
    // arguments makes equal calls build equal genes without touching `rng`.
    eoRng genes(count * 131 + lengths.front());
    eoPop<Bits> pop;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned length = lengths[i % lengths.size()];
        Bits member(length);
        for (unsigned g = 0; g < length; ++g) member[g] = genes.chance(0.5);
        // Runs 0, 7, 3, 10, 6 and so on: since 7 and 11 share no factor, eleven members in a row
        // differ and the twelfth starts over.
        member.setFitness(static_cast<double>((i * 7) % 11));
        pop.push_back(member);
    }
    // Done last, since setting a fitness comes before it; each listed index must be below `count`.
    for (std::size_t i : invalid) pop[i].invalidate();
    return pop;
}

// Puts validity, fitness and genes into one string, so that a single comparison covers a whole
// member and a failure prints it readably. The fitness is read only from a valid member.
std::string described(const Bits& member) {
    std::string text = member.isInvalid() ? "invalid " : std::to_string(member.fitness()) + " ";
    for (bool gene : member) text += gene ? '1' : '0';
    return text;
}

struct InPlaceCase {
    const char* name;
    std::size_t count;
    std::vector<unsigned> lengths;
    std::vector<std::size_t> invalid;
    float share;
    bool tournament;  // or a selector of another kind
    bool inPlace;     // whether the selection can be made in place at all
    bool throws = false;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `InPlaceCase`.
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class SelectInPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

// The population made in place holds what the selection into a second population holds, member by
// member, and the generator has drawn the same words; where it cannot be made in place, nothing is
// drawn or changed.
TEST_P(SelectInPlaceTest, GivesTheMembersOfTheSelectionIntoAnotherPopulation) {
    const InPlaceCase& c = GetParam();
    const eoPop<Bits> parents = randomPopulation(c.count, c.lengths, c.invalid);
    eoDetTournamentSelect<Bits> tournament(3);
    PreparedSelect firstMember;
    // The casts give both branches the common base type; the conditional operator can't find it by
    // itself from two unrelated derived classes.
    eoSelectOne<Bits>& one = c.tournament ? static_cast<eoSelectOne<Bits>&>(tournament)
                                          : static_cast<eoSelectOne<Bits>&>(firstMember);
    eoSelectPerc<Bits> select(one, c.share);

    if (c.throws) {
        // A seed whose tournaments draw the invalid member, both times.
        rng.setSeed(seed);
        eoPop<Bits> expected;
        EXPECT_THROW(select(parents, expected), std::runtime_error) << c.name;
        rng.setSeed(seed);
        eoPop<Bits> inPlace = parents;
        // The exception must leave the population as it was, which the loop below checks member by
        // member against the parents, including which ones are invalid.
        EXPECT_THROW(select.replaceByPicks(inPlace), std::runtime_error) << c.name;
        for (std::size_t i = 0; i < parents.size(); ++i)
            EXPECT_EQ(described(inPlace[i]), described(parents[i])) << c.name << " member " << i;
        return;
    }
    for (std::uint32_t round = 0; round < 3; ++round) {
        rng.setSeed(seed + round);
        eoPop<Bits> expected;
        // When the selection can't be made in place this step is skipped, so the word read next is
        // the first one after seeding, and the later comparison then proves that the refused call
        // drew nothing.
        if (c.inPlace) select(parents, expected);
        const std::uint32_t nextAfterSelection = rng.nextWord();

        rng.setSeed(seed + round);
        eoPop<Bits> inPlace = parents;
        ASSERT_EQ(select.replaceByPicks(inPlace), c.inPlace) << c.name;
        const eoPop<Bits>& wanted = c.inPlace ? expected : parents;
        ASSERT_EQ(inPlace.size(), wanted.size()) << c.name;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            EXPECT_EQ(described(inPlace[i]), described(wanted[i])) << c.name << " member " << i;
        EXPECT_EQ(rng.nextWord(), nextAfterSelection) << c.name;
    }
}

// Only a share of exactly 1 over members of one length is expected to work in place; 0.5, 2, mixed
// lengths and an empty population are refused. "another selector" has an invalid member yet
// doesn't throw, because its picks read no fitness. "no members" still lists a length, which
// `randomPopulation` needs.
INSTANTIATE_TEST_SUITE_P(
    Populations, SelectInPlaceTest,
    ::testing::Values(InPlaceCase{"one member", 1, {7}, {}, 1.0f, true, true},
                      InPlaceCase{"short strings", 50, {100}, {}, 1.0f, true, true},
                      InPlaceCase{"one partial word", 31, {5}, {}, 1.0f, true, true},
                      InPlaceCase{"several words", 40, {130}, {}, 1.0f, true, true},
                      InPlaceCase{"empty strings", 9, {0}, {}, 1.0f, true, true},
                      InPlaceCase{"an invalid contestant", 30, {64}, {4}, 1.0f, true, true, true},
                      InPlaceCase{"another selector", 12, {70}, {3}, 1.0f, false, true},
                      InPlaceCase{"two lengths", 20, {64, 65}, {}, 1.0f, true, false},
                      InPlaceCase{"a smaller share", 20, {64}, {}, 0.5f, true, false},
                      InPlaceCase{"a larger share", 20, {64}, {}, 2.0f, true, false},
                      InPlaceCase{"no members", 0, {8}, {}, 1.0f, true, false}),
    // Named by the case: the parameter's bytes hold addresses, which differ from run to run.
    [](const ::testing::TestParamInfo<InPlaceCase>& info) {
        std::string name = info.param.name;
        // Spaces are not allowed in GoogleTest names. Two case names must not become equal through
        // this replacement.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

std::vector<const void*> geneAddresses(const eoPop<Bits>& pop) {
    std::vector<const void*> addresses;
    for (const Bits& member : pop) addresses.push_back(bitWords::wordAddress(member, 0));
    return addresses;
}

// Looks for a neighbouring pair that is not strictly rising, so equal addresses fail, while an
// empty list or a single address passes. `std::less` orders pointers into separate allocations
// consistently, which the built-in `<` does not promise.
bool ascending(const std::vector<const void*>& addresses) {
    return std::adjacent_find(addresses.begin(), addresses.end(), [](const void* a, const void* b) {
               return !std::less<>()(a, b);
           }) == addresses.end();
}

// Members sorted out of the order their genes were stored in make the selection in place lay the
// genes out afresh, once; the members are the selection's either way, generation after generation.
TEST(SelectInPlaceLayoutTest, GenesOutOfOrderAreLaidOutAgainOnceAndTheMembersStayTheSelections) {
    for (const bool reversed : {false, true}) {
        eoPop<Bits> inPlace = randomPopulation(300, {100}, {});
        if (reversed) std::reverse(inPlace.begin(), inPlace.end());
        // A second copy goes through the same generations by way of a separate destination and
        // serves as the reference for the population changed in place.
        eoPop<Bits> apart = inPlace;
        eoDetTournamentSelect<Bits> tournament(3);
        eoSelectPerc<Bits> inPlaceSelect(tournament, 1.0f), apartSelect(tournament, 1.0f);
        for (std::uint32_t generation = 0; generation < 3; ++generation) {
            SCOPED_TRACE(std::string(reversed ? "reversed" : "as built") + ", generation " +
                         std::to_string(generation));
            const std::vector<const void*> before = geneAddresses(inPlace);
            rng.setSeed(seed + generation);
            eoPop<Bits> selected;
            apartSelect(apart, selected);
            apart.swapMembers(selected);
            // Seeded again so that the in-place selection sees the very draws the reference has
            // just used.
            rng.setSeed(seed + generation);
            ASSERT_TRUE(inPlaceSelect.replaceByPicks(inPlace));
            for (std::size_t i = 0; i < apart.size(); ++i)
                ASSERT_EQ(described(inPlace[i]), described(apart[i])) << "member " << i;
            const bool relaid = geneAddresses(inPlace) != before;
            // The starting order is measured, not assumed, so the test holds whichever way the
            // population was first stored. From the second generation on the addresses must not
            // change at all.
            EXPECT_EQ(relaid, generation == 0 && !ascending(before));
            EXPECT_TRUE(ascending(geneAddresses(inPlace)));
        }
    }
}

// 2 members times 1e30 exceeds any `std::size_t`, and converting such a float to an integer is
// undefined in C++, so the size has to be rejected before the conversion. The destination must
// still be empty afterwards.
TEST(SelectPercLimitTest, ShareBeyondAnyCountIsAStandardErrorNotAConversion) {
    const eoPop<Bits> source = traceablePopulation({1, 2});
    eoPop<Bits> destination;
    eoDetTournamentSelect<Bits> tournament(2);
    eoSelectPerc<Bits> select(tournament, 1e30f);
    EXPECT_THROW(select(source, destination), std::length_error);
    EXPECT_TRUE(destination.empty());
}

}  // namespace
