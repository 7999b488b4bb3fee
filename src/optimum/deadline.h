#pragma once

#include <algorithm>
#include <chrono>

// The point in time at which a search stops, checked cheaply from inner loops.
class Deadline {
  public:
    // Capped at a year so that the clock arithmetic cannot overflow.
    explicit Deadline(double seconds)
        : end(std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(std::clamp(seconds, 0.0, 3.2e7)))) {}

    bool passed() const { return std::chrono::steady_clock::now() >= end; }

  private:
    std::chrono::steady_clock::time_point end;
};
