/*
 * Counts its own calls and says stop when the count reaches the limit. The count is copied into
 * the parameter value on each call, and it alone is saved and restored as text.
 */
#pragma once

#include <iostream>
#include <istream>
#include <ostream>
#include <string>

#include "continue/eoContinue.h"
#include "params/eoValueParam.h"

// Stops after a fixed number of calls; its parameter side lets a monitor show the count.
template <class EOT>
class eoGenContinue : public eoContinue<EOT>, public eoValueParam<unsigned int> {
  public:
    explicit eoGenContinue(unsigned int maximum)
        : eoValueParam<unsigned int>(0, "Generations", "Generations"), maxGenerations(maximum) {}

    bool operator()(const eoPop<EOT>&) override {
        // Counted before the comparison, so a limit of 80 stops on the 80th call, and limits of 0
        // and 1 both stop on the first.
        ++generationsDone;
        current() = generationsDone;
        if (generationsDone < maxGenerations) return true;
        std::cout << "STOP in eoGenContinue: Reached maximum number of generations ["
                  << generationsDone << '/' << maxGenerations << "]\n";
        return false;
    }

    std::string typeName() const override { return "eoGenContinue"; }

    virtual unsigned int generationLimit() const { return maxGenerations; }

    // Restarts the count, so the new limit is a number of further calls.
    virtual void setGenerationLimit(unsigned int maximum) {
        maxGenerations = maximum;
        generationsDone = 0;
    }

    void writeText(std::ostream& os) const override { os << generationsDone << std::endl; }

    void readText(std::istream& is) override { is >> generationsDone; }

  private:
    unsigned int maxGenerations;
    unsigned int generationsDone = 0;
};
