#pragma once

#include "ops/eoQuadOp.h"

// Lets a two-parent operator that knows nothing of fitness mark both parents for re-evaluation.
template <class EOT>
class eoInvalidateQuadOp : public eoQuadOp<EOT> {
  public:
    explicit eoInvalidateQuadOp(eoQuadOp<EOT>& op) : wrapped(op) {}

    bool operator()(EOT& a, EOT& b) override {
        if (!wrapped(a, b)) return false;
        a.invalidate();
        b.invalidate();
        return true;
    }

  private:
    eoQuadOp<EOT>& wrapped;
};
