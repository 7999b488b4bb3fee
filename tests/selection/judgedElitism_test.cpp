// The elite under a comparison rule against a replacement worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "selection/eoJudgedElitism.h"

namespace {

using Bits = eoBit<double>;

// A member's genes name its score: the first gene whether it fits, the others its objective (or
// violation) in binary.
eoConstrainedScore scoreOf(const Bits& member) {
    double number = 0;
    for (std::size_t i = 1; i < member.size(); ++i) number = 2 * number + member[i];
    return member[0] ? eoConstrainedScore{number, 0} : eoConstrainedScore{100, number};
}

Bits memberOf(const std::string& genes) {
    Bits member;
    for (char c : genes) member.push_back(c == '1');
    member.setFitness(0);
    return member;
}

eoPop<Bits> popOf(const std::vector<std::string>& genes) {
    eoPop<Bits> pop;
    for (const std::string& g : genes) pop.push_back(memberOf(g));
    return pop;
}

std::vector<std::string> genesOf(const eoPop<Bits>& pop) {
    std::vector<std::string> genes;
    for (const Bits& member : pop) {
        std::string g;
        for (bool b : member) g += b ? '1' : '0';
        genes.push_back(g);
    }
    return genes;
}

// Parents: fits 5, fits 6, violates by 1, violates by 3; offspring: fits 2, violates by 2,
// violates by 7, fits 4. Under Deb's rules the two best parents (6, then 5) join, and of the six
// the two worst (violations 7 and 2) leave: best first, 6, 5, 4, 2.
TEST(JudgedElitism, KeepsTheBestParentsAndCutsTheWorstUnderTheRule) {
    eoConstraintJudge judge(eoComparisonRule::feasibility, 0.45, 10);
    eoJudgedElitism<Bits> elitism(judge, scoreOf, 2);
    eoPop<Bits> parents = popOf({"1101", "1110", "0001", "0011"});
    eoPop<Bits> offspring = popOf({"1010", "0010", "0111", "1100"});
    elitism(parents, offspring);
    EXPECT_EQ((std::vector<std::string>{"1110", "1101", "1100", "1010"}), genesOf(parents));
}

// An elite of the whole population keeps the parents when every child is worse.
TEST(JudgedElitism, AWholeEliteOfBetterParentsKeepsThem) {
    eoConstraintJudge judge(eoComparisonRule::feasibility, 0.45, 10);
    eoJudgedElitism<Bits> elitism(judge, scoreOf, 2);
    eoPop<Bits> parents = popOf({"1101", "1110"});
    eoPop<Bits> offspring = popOf({"0001", "1001"});
    elitism(parents, offspring);
    EXPECT_EQ((std::vector<std::string>{"1110", "1101"}), genesOf(parents));
}

}  // namespace
