#pragma once

#include <type_traits>
#include <typeinfo>
#include <vector>

#include "random/eoInit.h"
#include "random/eoRndGenerator.h"
#include "random/eoUniformGenerator.h"

template <class EOT>
class eoInitFixedLength : public eoInit<EOT> {
  public:
    using Gene = typename EOT::Gene;

    eoInitFixedLength(unsigned length, eoRndGenerator<Gene>& generator)
        : chromosomeLength(length), geneSource(generator) {}

    void operator()(EOT& individual) override {
        individual.resize(chromosomeLength);
        if (!fillWithFairCoins(individual))
            for (auto&& gene : individual) gene = geneSource();
        individual.invalidate();
    }

  private:
    // The plain fair coin over bit strings (not a class derived from it, which may draw
    // otherwise) fills whole words instead of answering one call per gene.
    bool fillWithFairCoins(EOT& individual) {
        if constexpr (std::is_base_of_v<std::vector<bool>, EOT>) {
            if (typeid(geneSource) == typeid(eoUniformGenerator<bool>)) {
                static_cast<eoUniformGenerator<bool>&>(geneSource).fill(individual);
                return true;
            }
        }
        return false;
    }

    unsigned chromosomeLength;
    eoRndGenerator<Gene>& geneSource;
};
