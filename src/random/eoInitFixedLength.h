#pragma once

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
        for (auto&& gene : individual) gene = geneSource();
        individual.invalidate();
    }

  private:
    unsigned chromosomeLength;
    eoRndGenerator<Gene>& geneSource;
};
