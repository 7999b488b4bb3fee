#pragma once

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/eoObject.h"
#include "core/eoPersistent.h"
#include "core/plainNumbers.h"

// Fitness storage of an individual; larger fitness is better.
template <class F>
class EO : public eoObject, public eoPersistent {
  public:
    using Fitness = F;

    EO() = default;

    // Small enough to be inlined into every loop that reads fitnesses; the throw is kept apart.
    F fitness() const {
        if (fitnessInvalid) refuseInvalidFitness();
        return storedFitness;
    }
    void setFitness(const F& value) {
        storedFitness = value;
        fitnessInvalid = false;
    }
    void invalidate() { fitnessInvalid = true; }
    bool isInvalid() const { return fitnessInvalid; }

    bool operator<(const EO& other) const { return fitness() < other.fitness(); }
    bool operator>(const EO& other) const { return fitness() > other.fitness(); }

    std::string typeName() const override { return "EO"; }

    void writeText(std::ostream& os) const override {
        if (fitnessInvalid) {
            os << "INVALID ";
            return;
        }
        plainNumbers::write(os, storedFitness);
        os << ' ';
    }

    // The fitness is read by the stream's number extraction, so the word is only a peek.
    void readText(std::istream& is) override {
        const auto start = is.tellg();
        std::string word;
        if (!(is >> word)) return;
        if (word == "INVALID") {
            fitnessInvalid = true;
            return;
        }
        is.seekg(start);
        F value{};
        if (is >> value) setFitness(value);
    }

  private:
    [[noreturn, gnu::cold, gnu::noinline]] static void refuseInvalidFitness() {
        throw std::runtime_error("invalid fitness");
    }

    F storedFitness{};
    bool fitnessInvalid = true;
};
