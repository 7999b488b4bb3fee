/*
 * Each call counts one generation and gets the current best from bestSource. Up to the minimum run
 * it only lets the search continue; the first call past it takes that best as the baseline. From
 * then on a strictly greater fitness moves the baseline, and the call returns false once the
 * generations since the last move exceed the limit. The counters persist between calls, so reusing
 * the object for another run needs restart() first.
 */
#pragma once

#include <iostream>
#include <string>

#include "continue/eoBestFitnessSource.h"
#include "continue/eoBestFitnessStat.h"
#include "continue/eoContinue.h"

// Stops once the best fitness has stagnated too long, watching only after a minimum run.
template <class EOT>
class eoSteadyFitContinue : public eoContinue<EOT> {
  public:
    using Fitness = typename EOT::Fitness;

    eoSteadyFitContinue(unsigned int minimum, unsigned int stagnation)
        : minimumRun(minimum), stagnationLimit(stagnation) {}

    eoSteadyFitContinue(unsigned int minimum, unsigned int stagnation,
                        const eoBestFitnessStat<EOT>& best)
        : minimumRun(minimum), stagnationLimit(stagnation), bestSource(best) {}

    bool operator()(const eoPop<EOT>& pop) override {
        ++generationsDone;
        const Fitness bestNow = bestSource(pop);
        if (!watching) {
            // With a minimum of 5, calls 1 to 5 pass unwatched and call 6 sets the baseline.
            if (generationsDone > minimumRun) startWatching(bestNow);
            return true;
        }
        // Written as "greater" so that an unordered comparison never counts as improvement.
        if (bestNow > bestFitnessSeen) {
            recordImprovement(bestNow);
            return true;
        }
        // With a limit of 3 and the last improvement at generation 6, generation 9 continues and
        // 10 stops.
        if (generationsDone - improvementGeneration > stagnationLimit) {
            std::cout << "STOP in eoSteadyFitContinue: Done " << stagnationLimit
                      << " generations without improvement\n";
            return false;
        }
        return true;
    }

    std::string typeName() const override { return "eoSteadyFitContinue"; }

    virtual void setLimits(unsigned int minimum, unsigned int stagnation) {
        minimumRun = minimum;
        stagnationLimit = stagnation;
        restart();
    }

    // The old best and its generation can stay, since startWatching overwrites both before they
    // are read again.
    virtual void restart() {
        watching = false;
        generationsDone = 0;
    }

    virtual unsigned int minimumRunLength() const { return minimumRun; }
    virtual unsigned int stagnationLength() const { return stagnationLimit; }

  private:
    void startWatching(const Fitness& bestNow) {
        watching = true;
        recordImprovement(bestNow);
        std::cout << "eoSteadyFitContinue: Done the minimum number of generations\n";
    }

    void recordImprovement(const Fitness& bestNow) {
        bestFitnessSeen = bestNow;
        improvementGeneration = generationsDone;
    }

    unsigned int minimumRun;
    unsigned int stagnationLimit;
    eoBestFitnessSource<EOT> bestSource;
    bool watching = false;
    unsigned int generationsDone = 0;
    unsigned int improvementGeneration = 0;
    Fitness bestFitnessSeen{};
};
