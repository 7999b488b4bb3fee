#pragma once

#include <string>
#include <utility>

#include "continue/eoStat.h"

// The fitness of the population's best member.
template <class EOT>
class eoBestFitnessStat : public eoStat<EOT, typename EOT::Fitness> {
  public:
    using Fitness = typename EOT::Fitness;

    explicit eoBestFitnessStat(std::string name)
        : eoStat<EOT, Fitness>(Fitness(0.0), std::move(name)) {}

    void operator()(const eoPop<EOT>& pop) override {
        this->requireMembers(pop);
        // The same comparisons as finding the best member, one fitness read per member.
        this->current() = pop.nthBestFitness(0);
    }

    std::string typeName() const override { return "eoBestFitnessStat"; }
};
