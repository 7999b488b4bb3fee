#pragma once

#include <algorithm>
#include <chrono>

// The point in time at which a search stops, checked cheaply from inner loops.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    // `seconds` after `start`, capped at a year so that the clock arithmetic cannot overflow.
    explicit Deadline(double seconds, Clock::time_point start = Clock::now())
        : end(start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(std::clamp(seconds, 0.0, 3.2e7)))) {}

    bool passed() const { return Clock::now() >= end; }

    // This one, or `seconds` from now where that comes first.
    Deadline capped(double seconds) const {
        Deadline sooner(seconds);
        sooner.end = std::min(sooner.end, end);
        return sooner;
    }

  private:
    Clock::time_point end;
};
