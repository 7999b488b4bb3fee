#pragma once

#include <cstddef>
#include <string>

#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Flips every gene independently; one coin per gene whatever its outcome.
template <class EOT>
class eoBitMutation : public eoMonOp<EOT> {
  public:
    eoBitMutation(double rate, bool perLength) : bitRate(rate), divideByLength(perLength) {}

    std::string typeName() const override { return "eoBitMutation"; }

    bool operator()(EOT& x) override {
        const double p = divideByLength ? bitRate / static_cast<double>(x.size()) : bitRate;
        bool changed = false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!rng.chance(p)) continue;
            x[i] = !x[i];
            changed = true;
        }
        return changed;
    }

  private:
    double bitRate;
    bool divideByLength;
};
