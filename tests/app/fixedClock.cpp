// Preloaded under the program by the end-to-end tests: a calendar clock stopped at one second, so
// that every run of a test draws the same random stream. The program itself has no such switch.
#include <sys/types.h>

constexpr time_t fixedSecond = 1700000000;

extern "C" time_t time(time_t* out) noexcept {
    if (out != nullptr) *out = fixedSecond;
    return fixedSecond;
}
