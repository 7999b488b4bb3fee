#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/bitWords.h"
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
        oneSelector.prepare(source);
        // Every pick before any copy, in the same order: the picks' reads of the source overlap,
        // and the members to copy are known early enough to be fetched ahead of their copies. The
        // buffer is kept so that every generation reuses it.
        picks.resize(count);
        // The tournament itself, not a class made from it that may pick otherwise, takes the
        // whole series at once.
        if (typeid(oneSelector) == typeid(eoDetTournamentSelect<EOT>))
            static_cast<eoDetTournamentSelect<EOT>&>(oneSelector).pickWinners(source, picks);
        else
            for (const EOT*& pick : picks) pick = &oneSelector(source);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + fetchAhead < count) {
                fetchGenes(*picks[i + fetchAhead]);
                fetchGenes(destination[i + fetchAhead]);
            }
            if (i + 2 * fetchAhead < count) fetch(picks[i + 2 * fetchAhead]);
            destination[i] = *picks[i];
        }
    }

  private:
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
};
