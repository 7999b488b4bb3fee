#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/bitWords.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoSelect.h"
#include "selection/eoSelectOne.h"

// Fills the destination with a share of the source's size, one pick per member.
template <class EOT>
class eoSelectPerc : public eoSelect<EOT> {
  public:
    eoSelectPerc(eoSelectOne<EOT>& select, float share) : oneSelector(select), fraction(share) {}

    // Every pick is assigned, so the destination's newcomers may reuse set-aside gene storage.
    void operator()(const eoPop<EOT>& source, eoPop<EOT>& destination) override {
        const std::size_t count = pickCount(source.size());
        destination.resizeKeepingStorage(count);
        pickAll(source, count);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + fetchAhead < count) {
                fetchGenes(*picks[i + fetchAhead]);
                fetchGenes(destination[i + fetchAhead]);
            }
            if (i + 2 * fetchAhead < count) fetch(picks[i + 2 * fetchAhead]);
            destination[i] = *picks[i];
        }
    }

    // The same picks made into the population itself, for a loop whose offspring replace the
    // parents at once: afterwards member i is what operator() would have made destination[i],
    // and no second population is held, only the parents' genes and fitnesses in one block.
    // Bit strings of one length only; anything else, or a share that picks another number of
    // members than the population holds, is left to operator(): false, and nothing is drawn.
    bool replaceByPicks(eoPop<EOT>& pop) {
        if constexpr (!std::is_same_v<EOT, eoBit<typename EOT::Fitness>>) {
            return false;
        } else {
            const std::size_t count = pop.size();
            if (count == 0 || pickCount(count) != count || !saveParents(pop)) return false;
            if (!genesInOrder && !genesRelaid) relayGenes(pop);
            // The tournament reads the fitnesses just saved instead of copying them again.
            if (allValid && typeid(oneSelector) == typeid(eoDetTournamentSelect<EOT>)) {
                oneSelector.prepare(pop);
                picks.resize(count);
                static_cast<eoDetTournamentSelect<EOT>&>(oneSelector)
                    .pickWinnersFrom(savedFitness, pop, picks);
            } else {
                pickAll(pop, count);
            }
            writePicks(pop);
            return true;
        }
    }

    // The parents saved by the last replaceByPicks, back in their places, as they were before the
    // picks were written over them: for a generation that fails after the selection.
    void restoreParents(eoPop<EOT>& pop) {
        if constexpr (std::is_same_v<EOT, eoBit<typename EOT::Fitness>>) {
            pop.resize(savedValid.size());
            for (std::size_t i = 0; i < pop.size(); ++i) {
                pop[i].resize(savedLength);
                picks[i] = pop.data() + i;
            }
            writePicks(pop);
        }
    }

  private:
    // Every pick before any copy, in the same order: the picks' reads of the source overlap, and
    // the members to copy are known early enough to be fetched ahead of their copies. The buffer
    // is kept so that every generation reuses it.
    void pickAll(const eoPop<EOT>& source, std::size_t count) {
        oneSelector.prepare(source);
        picks.resize(count);
        // The tournament itself, not a class made from it that may pick otherwise, takes the
        // whole series at once.
        if (typeid(oneSelector) == typeid(eoDetTournamentSelect<EOT>))
            static_cast<eoDetTournamentSelect<EOT>&>(oneSelector).pickWinners(source, picks);
        else
            for (const EOT*& pick : picks) pick = &oneSelector(source);
    }

    // In member order, so the pass reads the population as it lies in memory. False for members
    // of several lengths.
    bool saveParents(const eoPop<EOT>& pop) {
        return withWordCount(wordsPerMember(pop),
                             [&](auto words) { return saveParentsOf(pop, words); });
    }

    template <class Words>
    bool saveParentsOf(const eoPop<EOT>& pop, Words words) {
        const std::size_t length = pop.front().size();
        savedLength = length;
        savedGenes.resize(pop.size() * words);
        savedFitness.resize(pop.size());
        savedValid.resize(pop.size());
        // Through local pointers: a store of a validity byte may alias anything, so the vectors'
        // own pointers would be read again after each.
        bitWords::Word* genes = savedGenes.data();
        typename EOT::Fitness* fitness = savedFitness.data();
        unsigned char* valid = savedValid.data();
        bool everyValid = true;
        bool ascending = true;
        const void* previous = nullptr;
        for (std::size_t m = 0; m < pop.size(); ++m) {
            const EOT& member = pop[m];
            if (member.size() != length) return false;
            if (words > 0) {
                const void* at = bitWords::wordAddress(member, 0);
                ascending = ascending && std::less<>()(previous, at);
                previous = at;
            }
            for (std::size_t w = 0; w < words; ++w)
                genes[m * words + w] = bitWords::loadWord(member, w);
            const bool isValid = !member.isInvalid();
            fitness[m] = isValid ? member.fitness() : typename EOT::Fitness{};
            valid[m] = isValid;
            everyValid = everyValid && isValid;
        }
        allValid = everyValid;
        genesInOrder = ascending;
        return true;
    }

    // The members' own gene storage handed round among them so that it lies in member order, not
    // in the order a sort of the members left it, then the saved genes written back: the passes
    // over the population read the genes in the order they lie, and no storage is taken beyond
    // the picks' own buffer, used as scratch. Once per selector: an allocator that does not hand
    // out ascending storage is not asked again.
    void relayGenes(eoPop<EOT>& pop) {
        genesRelaid = true;
        EOT* members = pop.data();
        picks.resize(pop.size());
        const auto inMemberOrder = [&] {
            for (std::size_t i = 0; i < pop.size(); ++i) picks[i] = members + i;
        };
        inMemberOrder();
        std::sort(picks.begin(), picks.end(), [](const EOT* a, const EOT* b) {
            return std::less<>()(bitWords::wordAddress(*a, 0), bitWords::wordAddress(*b, 0));
        });
        // Member m takes the storage of member picks[m]; storage already handed on is followed to
        // where it went.
        for (std::size_t m = 0; m < pop.size(); ++m) {
            auto from = static_cast<std::size_t>(picks[m] - members);
            while (from < m) from = static_cast<std::size_t>(picks[from] - members);
            static_cast<std::vector<bool>&>(members[m]).swap(members[from]);
        }
        inMemberOrder();
        writePicks(pop);
    }

    // Each place in order takes its pick from the saved block, which is small enough to stay near.
    void writePicks(eoPop<EOT>& pop) {
        withWordCount(wordsPerMember(pop), [&](auto words) { writePicksOf(pop, words); });
    }

    template <class Words>
    void writePicksOf(eoPop<EOT>& pop, Words words) {
        // Through local pointers, as in the saving pass.
        const EOT* const* picked = picks.data();
        const bitWords::Word* genes = savedGenes.data();
        const typename EOT::Fitness* fitness = savedFitness.data();
        const unsigned char* valid = savedValid.data();
        EOT* members = pop.data();
        for (std::size_t i = 0; i < pop.size(); ++i) {
            const auto from = static_cast<std::size_t>(picked[i] - members);
            EOT& member = members[i];
            for (std::size_t w = 0; w < words; ++w)
                bitWords::storeWord(member, w, genes[from * words + w]);
            if (valid[from])
                member.setFitness(fitness[from]);
            else
                member.invalidate();
        }
    }

    // body(words) with the word counts of short strings as constants: their copies then need no
    // loop.
    template <class Body>
    static decltype(auto) withWordCount(std::size_t words, Body body) {
        switch (words) {
            case 1:
                return body(std::integral_constant<std::size_t, 1>{});
            case 2:
                return body(std::integral_constant<std::size_t, 2>{});
            default:
                return body(words);
        }
    }

    static std::size_t wordsPerMember(const eoPop<EOT>& pop) {
        return (pop.front().size() + bitWords::wordBits - 1) / bitWords::wordBits;
    }

    // The product is rounded to single precision first: 10 x 0.7f gives 7 picks, not 6.
    // A negative or NaN share selects nothing instead of converting a negative count.
    std::size_t pickCount(std::size_t sourceSize) const {
        const float product =
            static_cast<float>(static_cast<double>(sourceSize) * static_cast<double>(fraction));
        if (!(product > 0.0f)) return 0;
        // A share so large that no count can hold it asks for more than any population holds.
        constexpr float countLimit = static_cast<float>(std::numeric_limits<std::size_t>::max());
        if (!(product < countLimit)) return std::numeric_limits<std::size_t>::max();
        return static_cast<std::size_t>(std::floor(product));
    }

    static constexpr std::size_t fetchAhead = 8;

    static void fetch(const void* address) {
#if defined(__GNUC__)
        __builtin_prefetch(address);
#else
        (void)address;
#endif
    }

    // A bit string's first gene word, found only through its record: that one is fetched first.
    static void fetchGenes(const EOT& member) {
        if constexpr (std::is_base_of_v<std::vector<bool>, EOT>) {
            if (!member.empty()) fetch(bitWords::wordAddress(member, 0));
        }
    }

    eoSelectOne<EOT>& oneSelector;
    float fraction;
    std::vector<const EOT*> picks;
    std::vector<bitWords::Word> savedGenes;  // the parents' when selecting in place
    std::vector<typename EOT::Fitness> savedFitness;
    std::vector<unsigned char> savedValid;
    std::size_t savedLength = 0;
    bool allValid = false;
    bool genesInOrder = true;  // whether the saved members' genes lay at ascending addresses
    bool genesRelaid = false;
};
