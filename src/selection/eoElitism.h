#pragma once

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/eoPop.h"
#include "selection/eoMerge.h"

// Appends copies of the fittest source members, given as a count or as a share of the source.
template <class EOT>
class eoElitism : public eoMerge<EOT> {
  public:
    eoElitism(double number, bool asShare) {
        if (asShare)
            storeShare(number);
        else
            storeCount(number);
    }

    void operator()(const eoPop<EOT>& source, eoPop<EOT>& destination) override {
        if (eliteCount == 0 && eliteShare == 0.0) return;
        const std::size_t n = eliteSize(source.size());
        if (n > source.size()) throw std::logic_error("Elite larger than population");
        collectFittest(source, n);
        for (std::size_t i = 0; i < n; ++i) destination.push_back(*elitePointers[i]);
    }

  private:
    void storeShare(double share) {
        // Written so that a share that is not a number is refused too.
        if (!(share >= 0.0 && share <= 1.0))
            throw std::logic_error("eoElitism: rate shoud be in [0,1]");
        eliteShare = share;
    }

    // Counts past the unsigned range are held at its top (no population is that large), and a
    // count that is not a number is refused like a negative one: converting either is undefined.
    void storeCount(double number) {
        if (!(number >= 0.0)) throw std::logic_error("Negative number of offspring in eoElitism!");
        constexpr double largest = std::numeric_limits<unsigned>::max();
        eliteCount = number >= largest ? std::numeric_limits<unsigned>::max()
                                       : static_cast<unsigned>(number);
        if (eliteCount != number)
            std::cout << "Warning: Number of guys to merge in eoElitism was rounded";
    }

    std::size_t eliteSize(std::size_t sourceSize) const {
        if (eliteCount != 0) return eliteCount;
        return static_cast<std::size_t>(static_cast<double>(sourceSize) * eliteShare);
    }

    // Pointers, not copies, are ordered; the buffer is kept so repeated merges reuse it.
    void collectFittest(const eoPop<EOT>& source, std::size_t n) {
        elitePointers.clear();
        for (const EOT& member : source) elitePointers.push_back(&member);
        std::nth_element(elitePointers.begin(), elitePointers.begin() + n, elitePointers.end(),
                         [](const EOT* a, const EOT* b) { return *b < *a; });
    }

    double eliteShare = 0.0;
    unsigned eliteCount = 0;
    std::vector<const EOT*> elitePointers;
};
