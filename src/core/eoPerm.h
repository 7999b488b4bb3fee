#pragma once

#include <algorithm>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/eoVector.h"

// An ordering of n items: gene i is the item at place i, every item 0..n-1 exactly once. Its text
// form is the fitness, the count and the items, each after one blank.
template <class F>
class eoPerm : public eoVector<F, unsigned> {
  public:
    explicit eoPerm(unsigned size = 0) : eoVector<F, unsigned>(size) {
        for (unsigned i = 0; i < size; ++i) (*this)[i] = i;
    }

    std::string typeName() const override { return "eoPerm"; }

    void writeText(std::ostream& os) const override {
        EO<F>::writeText(os);
        os << ' ' << this->size();
        for (unsigned item : *this) os << ' ' << item;
    }

    // Items are read one by one, so an announced count costs only what is present; what is not an
    // ordering of 0..count-1 fails the stream and leaves the genes as they were.
    void readText(std::istream& is) override {
        EO<F>::readText(is);
        std::size_t count = 0;
        if (!(is >> count)) return;
        std::vector<unsigned> items;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned item = 0;
            if (!(is >> item)) return;
            items.push_back(item);
        }
        if (!isOrdering(items)) {
            is.setstate(std::ios::failbit);
            return;
        }
        this->genes() = std::move(items);
    }

    // Every item 0..n-1 exactly once.
    static bool isOrdering(std::vector<unsigned> items) {
        std::sort(items.begin(), items.end());
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] != i) return false;
        return true;
    }
};
