#pragma once

#include <cmath>

// How a penalty grows with the violation of a constraint.
enum class eoPenaltyShape { logarithmic, linear, quadratic };

// The shape's value at a violation of at least 0; log2(1 + v) keeps the logarithm at 0 for none.
inline double eoPenaltyGrowth(eoPenaltyShape shape, double violation) {
    switch (shape) {
        case eoPenaltyShape::logarithmic:
            return std::log2(1.0 + violation);
        case eoPenaltyShape::linear:
            return violation;
        case eoPenaltyShape::quadratic:
            return violation * violation;
    }
    return violation;
}
