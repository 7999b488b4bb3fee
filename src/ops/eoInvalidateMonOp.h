#pragma once

#include "ops/eoMonOp.h"

// Lets an operator that knows nothing of fitness mark what it changed for re-evaluation.
template <class EOT>
class eoInvalidateMonOp : public eoMonOp<EOT> {
  public:
    explicit eoInvalidateMonOp(eoMonOp<EOT>& op) : wrapped(op) {}

    bool operator()(EOT& x) override {
        if (!wrapped(x)) return false;
        x.invalidate();
        return true;
    }

  private:
    eoMonOp<EOT>& wrapped;
};
