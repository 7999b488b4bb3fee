#pragma once

#include <algorithm>
#include <cstddef>
#include <istream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/eoObject.h"
#include "core/eoPersistent.h"

// The initialiser belongs to a higher layer; the sized constructor needs it complete only when
// used.
template <class EOT>
class eoInit;

// The population: a growable array of individuals held by value.
template <class EOT>
class eoPop : public std::vector<EOT>, public eoObject, public eoPersistent {
  public:
    using Fitness = typename EOT::Fitness;
    using Members = std::vector<EOT>;

    eoPop() = default;

    eoPop(unsigned size, eoInit<EOT>& init) : Members(size) {
        for (EOT& member : *this) init(member);
    }

    std::string typeName() const override { return "eoPop"; }

    void sortBestFirst() {
        std::sort(this->begin(), this->end(), [](const EOT& a, const EOT& b) { return a > b; });
    }

    void collectSorted(std::vector<const EOT*>& result) const {
        result.resize(this->size());
        std::transform(this->begin(), this->end(), result.begin(),
                       [](const EOT& member) { return &member; });
        std::sort(result.begin(), result.end(), [](const EOT* a, const EOT* b) { return *b < *a; });
    }

    typename Members::iterator placeNthBest(int n) {
        requireIndex(n, "placeNthBest");
        const auto nth = this->begin() + n;
        std::nth_element(this->begin(), nth, this->end(),
                         [](const EOT& a, const EOT& b) { return a > b; });
        return nth;
    }

    Fitness nthBestFitness(int n) const {
        requireIndex(n, "nthBestFitness");
        // The criteria ask for the best every generation: one pass, no copy.
        if (n == 0) return bestFitness();
        std::vector<Fitness> fitnesses;
        fitnesses.reserve(this->size());
        for (const EOT& member : *this) fitnesses.push_back(member.fitness());
        const auto nth = fitnesses.begin() + n;
        std::nth_element(fitnesses.begin(), nth, fitnesses.end(), std::greater<Fitness>());
        return *nth;
    }

    const EOT& bestMember() const {
        if (this->empty()) throw std::out_of_range("eoPop::bestMember: empty population");
        auto best = this->begin();
        for (auto it = std::next(best); it != this->end(); ++it)
            if (*best < *it) best = it;
        return *best;
    }

    void swapMembers(eoPop& other) { Members::swap(other); }

    // Empties the population but keeps its members aside, so that a later resizeKeepingStorage
    // hands their gene storage to the newcomers instead of allocating it again. Only the last
    // members cleared are kept: whatever an earlier clearing left unclaimed is released, or a
    // caller filling the population otherwise would grow the reserve by a population each time.
    void clearKeepingStorage() {
        spare.swap(*this);
        this->clear();
    }

    // resize(count), with the newcomers taking the storage of members set aside: they hold stale
    // genes and fitness, so the caller assigns every one of them. A generation takes back exactly
    // the members it set aside: then the arrays are exchanged, and no record is moved.
    void resizeKeepingStorage(std::size_t count) {
        if (this->empty() && spare.size() == count) {
            Members::swap(spare);
            return;
        }
        while (this->size() < count && !spare.empty()) {
            this->push_back(std::move(spare.back()));
            spare.pop_back();
        }
        this->resize(count);  // the rest as default members, or an impossible count refused
    }

    virtual void invalidateAll() {
        for (EOT& member : *this) member.invalidate();
    }

    virtual void writeSorted(std::ostream& os) const {
        std::vector<const EOT*> sorted;
        collectSorted(sorted);
        os << sorted.size() << '\n';
        for (const EOT* member : sorted) os << *member << std::endl;
    }

    void writeText(std::ostream& os) const override {
        os << this->size() << '\n';
        for (const EOT& member : *this) os << member << '\n';
    }

    // Members are read one at a time, so an announced count larger than the text allocates nothing.
    void readText(std::istream& is) override {
        std::size_t count = 0;
        if (!(is >> count)) return;
        Members read;
        for (std::size_t i = 0; i < count; ++i) {
            EOT member;
            member.readText(is);
            if (is.fail()) return;
            read.push_back(std::move(member));
        }
        Members::swap(read);
    }

  private:
    Members spare;

    Fitness bestFitness() const {
        Fitness best = this->front().fitness();
        for (const EOT& member : *this) {
            const Fitness f = member.fitness();
            if (f > best) best = f;
        }
        return best;
    }

    void requireIndex(int n, const char* operation) const {
        if (n < 0 || static_cast<std::size_t>(n) >= this->size())
            throw std::out_of_range(std::string("eoPop::") + operation + ": index " +
                                    std::to_string(n) + " outside a population of " +
                                    std::to_string(this->size()));
    }
};
