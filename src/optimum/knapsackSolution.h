#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sums of the wide items of an instance: a million of them at 2^62 fit with room to spare.
__extension__ typedef __int128 Total;

// The decimal text of a total, which the standard streams cannot write.
inline std::string decimalText(Total number) {
    const bool negative = number < 0;
    // Digits of the magnitude taken one at a time, each from the remainder's own sign.
    std::string digits;
    do {
        const int digit = static_cast<int>(number % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        number /= 10;
    } while (number != 0);
    return negative ? "-" + digits : digits;
}

// The answer for one instance. `value`, `weight` and `selection` describe the best selection
// found; `upperBound` is proven, and equals `value` exactly when the status is `optimal`.
struct KnapsackSolution {
    enum class Status { optimal, unproven, infeasible };

    Status status = Status::infeasible;
    Total value = 0;
    Total weight = 0;
    Total upperBound = 0;
    std::vector<bool> selection;  // item i of the instance is packed when selection[i]
};
