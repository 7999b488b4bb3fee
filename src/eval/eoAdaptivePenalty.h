#pragma once

#include <deque>
#include <stdexcept>

// Hadj-Alouane and Bean's adaptive penalty coefficient: after each generation the feasibility of
// its best individual is recorded; when the best of each of the last `window` generations was
// feasible the coefficient is divided by `relax`, when each was infeasible it is multiplied by
// `tighten`, and it stays when they were mixed.
class eoAdaptivePenalty {
  public:
    eoAdaptivePenalty(double initial, unsigned window, double relax, double tighten)
        : current(initial), window(window), relax(relax), tighten(tighten) {
        if (!(initial > 0.0) || window == 0 || !(relax > 1.0) || !(tighten > 1.0) ||
            relax == tighten)
            throw std::invalid_argument(
                "eoAdaptivePenalty: a positive coefficient, a window, and two distinct factors "
                "above 1");
    }

    void recordBest(bool feasible) {
        recent.push_back(feasible);
        if (recent.size() > window) recent.pop_front();
        if (recent.size() < window) return;
        bool all = true, none = true;
        for (bool f : recent) (f ? none : all) = false;
        if (all) current /= relax;
        if (none) current *= tighten;
    }

    double coefficient() const { return current; }

  private:
    double current;
    unsigned window;
    double relax;
    double tighten;
    std::deque<bool> recent;
};
