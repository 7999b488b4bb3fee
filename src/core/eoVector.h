#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

#include "core/EO.h"

// An individual that is its own gene array.
template <class F, class G>
class eoVector : public EO<F>, public std::vector<G> {
  public:
    using Gene = G;
    using Genes = std::vector<G>;

    explicit eoVector(unsigned size = 0, G value = G()) : EO<F>(), Genes(size, value) {}

    // Individuals compare by fitness, never by genes.
    bool operator<(const eoVector& other) const { return EO<F>::operator<(other); }
    bool operator>(const eoVector& other) const { return EO<F>::operator>(other); }

    void writeText(std::ostream& os) const override {
        EO<F>::writeText(os);
        os << ' ' << this->size() << ' ';
        for (const G& gene : genes()) os << gene << ' ';
    }

    // Genes are read one by one, so a huge announced count costs nothing beyond what is present.
    void readText(std::istream& is) override {
        EO<F>::readText(is);
        std::size_t count = 0;
        if (!(is >> count)) return;
        Genes read;
        for (std::size_t i = 0; i < count; ++i) {
            G gene{};
            if (!(is >> gene)) return;
            read.push_back(gene);
        }
        genes() = std::move(read);
    }

    Genes& genes() { return *this; }
    const Genes& genes() const { return *this; }
};
