#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

#include "core/bitWords.h"
#include "core/eoVector.h"
#include "core/plainNumbers.h"

// Bit-string individual; its text form writes the genes as one run of 0 and 1.
template <class F>
class eoBit : public eoVector<F, bool> {
  public:
    explicit eoBit(unsigned size = 0, bool value = false) : eoVector<F, bool>(size, value) {}

    eoBit(const eoBit&) = default;
    eoBit(eoBit&&) = default;
    eoBit& operator=(eoBit&&) = default;

    // Selection copies members into offspring of the same length: word by word, no allocation.
    eoBit& operator=(const eoBit& other) {
        EO<F>::operator=(other);
        bitWords::copyBits(*this, other);
        return *this;
    }

    std::string typeName() const override { return "eoBit"; }

    // The digits go through a buffer on the stack where they fit: no allocation per member.
    void writeText(std::ostream& os) const override {
        EO<F>::writeText(os);
        os << ' ';
        plainNumbers::writeCount(os, this->size());
        os << ' ';
        constexpr std::size_t stackDigits = 1024;
        if (this->size() <= stackDigits) {
            char digits[stackDigits];
            bitWords::writeDigits(*this, digits);
            os.write(digits, static_cast<std::streamsize>(this->size()));
            return;
        }
        std::string digits(this->size(), '0');
        bitWords::writeDigits(*this, digits.data());
        os << digits;
    }

    // The count before the word is read and ignored: the word alone gives the genes.
    void readText(std::istream& is) override {
        EO<F>::readText(is);
        unsigned long count = 0;
        std::string bits;
        is >> count >> bits;
        if (is.fail()) return;
        this->resize(bits.size());
        for (std::size_t i = 0; i < bits.size(); ++i) (*this)[i] = bits[i] == '1';
    }
};
