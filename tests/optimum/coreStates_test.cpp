#include "optimum/coreStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "support/selectionTotals.h"

// Every allocation of this test program goes through a header that keeps its size, so that the
// bytes live during one call, and their peak, can be counted.
namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

constexpr std::size_t headerBytes = 16;

struct Header {
    std::size_t size;
    bool counted;
};

void* allocate(std::size_t size) {
    void* block = std::malloc(size + headerBytes);
    if (!block) throw std::bad_alloc();
    const bool counted = counting.load();
    *static_cast<Header*>(block) = {size, counted};
    if (counted) {
        const std::int64_t now = liveBytes += static_cast<std::int64_t>(size);
        std::int64_t peak = peakBytes.load();
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
        }
    }
    return static_cast<char*>(block) + headerBytes;
}

void release(void* pointer) {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - headerBytes;
    const Header header = *static_cast<Header*>(block);
    if (header.counted) liveBytes -= static_cast<std::int64_t>(header.size);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
// The non-throwing forms too: some runtimes (the sanitizers') give them allocators of their own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }

namespace {

// The most bytes allocated and not yet freed at any one time during `call`.
template <class Call>
std::int64_t peakLiveBytes(const Call& call) {
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
    call();
    counting = false;
    return peakBytes.load();
}

// Strongly correlated choices: the states grow far past a small limit before the proof.
std::vector<OpenChoice> stronglyCorrelated(std::size_t count) {
    std::mt19937 draw(3);
    std::uniform_int_distribution<std::int64_t> weight(1, 10000);
    std::vector<OpenChoice> choices(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t w = weight(draw);
        choices[k] = {w + 1000, w, k};
    }
    return choices;
}

// 500 strongly correlated choices under half their total weight: past the small limits below and
// the quick searches, and proven by the core states with room enough.
struct HalfFull {
    std::vector<OpenChoice> choices = stronglyCorrelated(500);
    RatioSortedChoices sorted{choices};
    std::int64_t capacity = totalWeight(choices) / 2;
    ChoiceSearch greedy = sorted.greedy(capacity);

    static std::int64_t totalWeight(const std::vector<OpenChoice>& choices) {
        std::int64_t total = 0;
        for (const OpenChoice& c : choices) total += c.weight;
        return total;
    }
};

// What the search keeps beside its states and records (flags and orders per choice) is small
// next to the limits tried; the states and records themselves must stay within the limit.
TEST(CoreStates, PeakLiveMemoryStaysWithinTheLimit) {
    const HalfFull half;
    const Deadline none(60.0);
    constexpr std::int64_t besideStates = 64 << 10;
    for (std::uint64_t limit : {std::uint64_t{256} << 10, std::uint64_t{1} << 20}) {
        SCOPED_TRACE(limit);
        ChoiceSearch search;
        const std::int64_t peak = peakLiveBytes([&] {
            search = CoreStates::solve(half.sorted, half.capacity, half.greedy, none, limit);
        });
        EXPECT_FALSE(search.proven);  // the limit was reached
        EXPECT_LE(peak, static_cast<std::int64_t>(limit) + besideStates);
        EXPECT_GE(peak, static_cast<std::int64_t>(limit) / 4);
    }
}

}  // namespace

// Stopped by a small limit, the same states go on under a larger one to the optimum a single
// run finds, and a better packing handed in between is kept where the states find none better.
TEST(CoreStates, GoesOnFromWhereAMemoryLimitStoppedIt) {
    const HalfFull half;
    const Deadline none(60.0);
    constexpr std::uint64_t manyBytes = std::uint64_t{64} << 20;
    const ChoiceSearch once =
        CoreStates::solve(half.sorted, half.capacity, half.greedy, none, manyBytes);
    ASSERT_TRUE(once.proven);

    CoreStates core(half.sorted, half.capacity);
    ChoiceSearch result = half.greedy;
    for (std::uint64_t limit : {std::uint64_t{1} << 10, std::uint64_t{4} << 10}) {
        result = core.advance(result, none, limit);
        EXPECT_FALSE(result.proven) << limit;
        EXPECT_GE(result.upperBound, once.value);
    }
    ASSERT_LT(result.value, once.value);
    result = core.advance({false, once.value, result.upperBound, once.taken}, none, manyBytes);
    EXPECT_TRUE(result.proven);
    EXPECT_EQ(once.value, result.value);
    const SelectionTotals packed = selectionTotals(half.choices, result.taken);
    EXPECT_EQ(once.value, packed.value);
    EXPECT_LE(packed.weight, half.capacity);
}
