#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/eoBit.h"
#include "ops/eoMonOp.h"
#include "ops/eoQuadOp.h"
#include "random/eoRng.h"
#include "support/individuals.h"

// Seeds the global `rng`, runs `work` and tells how many words it drew: the position of
// `rng`'s next word in a fresh stream with the same seed. -1 when not found.
inline int wordsDrawnBy(const std::function<void()>& work, std::uint32_t seed = 2024) {
    rng.setSeed(seed);
    work();
    const std::uint32_t next = rng.nextWord();
    eoRng fresh(seed);
    for (int drawn = 0; drawn < 100000; ++drawn)
        if (fresh.nextWord() == next) return drawn;
    return -1;
}

// The first seed whose fresh stream satisfies `accept`; lets a test force a given draw.
inline std::uint32_t seedWhere(const std::function<bool(eoRng&)>& accept) {
    for (std::uint32_t seed = 1;; ++seed) {
        eoRng probe(seed);
        if (accept(probe)) return seed;
    }
}

using Bits = eoBit<double>;

// One call seen by a stub operator: who was called, and on which individuals.
struct OpCall {
    std::string op;
    const Bits* first;
    const Bits* second;
    bool operator==(const OpCall&) const = default;
};
using CallLog = std::vector<OpCall>;

// Stub operators: log each call, answer a fixed result, and optionally draw one word from
// `rng` (kept in `drawnWords`) so a test can see where their draws fall in the stream.
struct StubBehaviour {
    std::string name;
    bool result = true;
    bool drawsAWord = false;
};

template <class Op>
class StubOp : public Op {
  public:
    StubOp(StubBehaviour how, CallLog& calls) : behaviour(std::move(how)), log(calls) {}
    std::string typeName() const override { return behaviour.name; }
    std::vector<std::uint32_t> drawnWords;

  protected:
    bool record(const Bits* first, const Bits* second) {
        log.push_back({behaviour.name, first, second});
        if (behaviour.drawsAWord) drawnWords.push_back(rng.nextWord());
        return behaviour.result;
    }

  private:
    StubBehaviour behaviour;
    CallLog& log;
};

struct StubMonOp : StubOp<eoMonOp<Bits>> {
    using StubOp::StubOp;
    bool operator()(Bits& x) override { return record(&x, nullptr); }
};

struct StubQuadOp : StubOp<eoQuadOp<Bits>> {
    using StubOp::StubOp;
    bool operator()(Bits& a, Bits& b) override { return record(&a, &b); }
};
