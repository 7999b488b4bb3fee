#pragma once

#include <type_traits>
#include <vector>

#include "random/eoInit.h"
#include "random/eoRndGenerator.h"

template <class EOT>
class eoInitFixedLength : public eoInit<EOT> {
  public:
    using Gene = typename EOT::Gene;

    eoInitFixedLength(unsigned length, eoRndGenerator<Gene>& generator)
        : chromosomeLength(length), geneSource(generator) {}

    void operator()(EOT& individual) override {
        individual.resize(chromosomeLength);
        // A bit string in one call, which the fair coin answers a word of genes at a time.
        if constexpr (std::is_base_of_v<std::vector<bool>, EOT>)
            geneSource.fill(individual);
        else
            for (auto&& gene : individual) gene = geneSource();
        individual.invalidate();
    }

  private:
    unsigned chromosomeLength;
    eoRndGenerator<Gene>& geneSource;
};
