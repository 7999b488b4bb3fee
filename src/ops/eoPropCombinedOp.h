#pragma once

#include <cstddef>
#include <iostream>
#include <ostream>
#include <vector>

#include "ops/weightedWordChoice.h"
#include "random/eoRng.h"

// What the unary and the two-parent mixtures share: the operators with their rates, the rate
// table and the weighted choice. `Op` is the operator interface mixed (eoMonOp or eoQuadOp).
template <class Op>
class eoPropCombinedOp : public Op {
  public:
    eoPropCombinedOp(Op& first, double rate) { append(first, rate); }

    virtual void addOperator(Op& op, double rate, bool verbose) {
        append(op, rate);
        if (verbose) printRates(std::cout);
    }

    // A zero total prints whatever 0 / 0 gives; the table is informative only.
    virtual void printRates(std::ostream& os) const {
        os << "In " << this->typeName() << "\n";
        for (std::size_t i = 0; i < operatorList.size(); ++i)
            os << operatorList[i]->typeName() << " with rate " << 100.0 * rateList[i] / rateTotal
               << " %\n";
    }

  protected:
    // The choice costs exactly one uniform draw; the generator always answers with an index
    // inside the list, even when all rates are 0. The tabled choice gives the generator's answer
    // for the same word without its walk, whose exit the predictor misses on every other call.
    Op& chosenOperator() const {
        if (choice.tabled()) return *operatorList[choice.indexFor(rng.nextWord())];
        return *operatorList[rng.weightedIndex(rateList, rateTotal)];
    }

  private:
    // The total grows in list order, so it is the very sum the generator would take.
    void append(Op& op, double rate) {
        operatorList.push_back(&op);
        rateList.push_back(rate);
        rateTotal += rate;
        choice.table(rateList, rateTotal);
    }

    std::vector<Op*> operatorList;
    std::vector<double> rateList;
    double rateTotal = 0.0;
    WeightedWordChoice choice;
};
