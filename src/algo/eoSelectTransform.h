#pragma once

#include "algo/eoBreed.h"
#include "core/eoPop.h"
#include "ops/eoTransform.h"
#include "selection/eoSelect.h"

// Breeds by selecting the offspring from the parents, then varying them in place.
template <class EOT>
class eoSelectTransform : public eoBreed<EOT> {
  public:
    eoSelectTransform(eoSelect<EOT>& select, eoTransform<EOT>& transform)
        : selector(select), transformer(transform) {}

    void operator()(const eoPop<EOT>& parents, eoPop<EOT>& offspring) override {
        selector(parents, offspring);
        transformer(offspring);
    }

  private:
    eoSelect<EOT>& selector;
    eoTransform<EOT>& transformer;
};
