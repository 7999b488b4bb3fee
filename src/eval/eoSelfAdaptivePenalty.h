#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

// Farmani and Wright's self-adaptive penalty (2003), written for a maximised objective: no
// coefficient to set, the penalty is drawn from the population itself, so every member's fitness
// depends on the others'.
//
// Member k's infeasibility is i_k = (1/m) sum_j v_kj / max_l v_lj over the m constraints (a
// constraint no member violates adds nothing). The best member b is the feasible one of highest
// objective, or without one the least infeasible (the higher objective among equals); the worst w
// the most infeasible (the higher objective among equals); f_low the lowest objective. With the
// scaled infeasibility s_k = (i_k - i_b) / (i_w - i_b):
//  1. when f_w > f_b, f'_k = f_k - s_k (f_w - f_b): the worst is brought down to the best;
//     otherwise f'_k = f_k;
//  2. f''_k = f'_k - g |f'_k| (e^(2 s_k) - 1) / (e^2 - 1), with g = (f'_w - f_low) / |f'_w|
//     (0 when f'_w is 0): the worst ends at the lowest objective of the population.
// A feasible member keeps its objective; a population without a spread of infeasibility (all
// feasible, say) keeps every objective.
class eoSelfAdaptivePenalty {
  public:
    explicit eoSelfAdaptivePenalty(std::size_t constraints) : m(constraints) {
        if (m == 0) throw std::invalid_argument("eoSelfAdaptivePenalty: at least one constraint");
    }

    // Member k's objective is objectives[k] and its violation of constraint j (0 when it holds)
    // violations[k * m + j]; the fitness of each member, in the same order.
    const std::vector<double>& operator()(const std::vector<double>& objectives,
                                          const std::vector<double>& violations) {
        const std::size_t count = objectives.size();
        if (violations.size() != count * m)
            throw std::invalid_argument("eoSelfAdaptivePenalty: one violation per constraint");
        measureInfeasibility(violations, count);
        fitness.assign(objectives.begin(), objectives.end());
        if (count == 0) return fitness;
        const std::size_t best = bestMember(objectives);
        const std::size_t worst = worstMember(objectives);
        const double spread = infeasibility[worst] - infeasibility[best];
        if (!(spread > 0.0)) return fitness;

        const double lowest = *std::min_element(objectives.begin(), objectives.end());
        const double drop = std::max(0.0, objectives[worst] - objectives[best]);
        const double anchor = objectives[worst] - drop;
        const double gain = anchor == 0.0 ? 0.0 : (anchor - lowest) / std::fabs(anchor);
        for (std::size_t k = 0; k < count; ++k) {
            const double scaled = (infeasibility[k] - infeasibility[best]) / spread;
            const double first = objectives[k] - scaled * drop;
            fitness[k] =
                first - gain * std::fabs(first) * std::expm1(2.0 * scaled) / std::expm1(2.0);
        }
        return fitness;
    }

    // The infeasibilities of the last population scored.
    const std::vector<double>& infeasibilities() const { return infeasibility; }

  private:
    void measureInfeasibility(const std::vector<double>& violations, std::size_t count) {
        largest.assign(m, 0.0);
        for (std::size_t k = 0; k < count; ++k)
            for (std::size_t j = 0; j < m; ++j)
                largest[j] = std::max(largest[j], violations[k * m + j]);
        infeasibility.assign(count, 0.0);
        for (std::size_t k = 0; k < count; ++k) {
            double sum = 0.0;
            for (std::size_t j = 0; j < m; ++j)
                if (largest[j] > 0.0) sum += violations[k * m + j] / largest[j];
            infeasibility[k] = sum / static_cast<double>(m);
        }
    }

    std::size_t bestMember(const std::vector<double>& objectives) const {
        std::size_t best = 0;
        for (std::size_t k = 1; k < objectives.size(); ++k)
            if (infeasibility[k] < infeasibility[best] ||
                (infeasibility[k] == infeasibility[best] && objectives[k] > objectives[best]))
                best = k;
        return best;
    }

    std::size_t worstMember(const std::vector<double>& objectives) const {
        std::size_t worst = 0;
        for (std::size_t k = 1; k < objectives.size(); ++k)
            if (infeasibility[k] > infeasibility[worst] ||
                (infeasibility[k] == infeasibility[worst] && objectives[k] > objectives[worst]))
                worst = k;
        return worst;
    }

    std::size_t m;
    std::vector<double> largest;
    std::vector<double> infeasibility;
    std::vector<double> fitness;
};
