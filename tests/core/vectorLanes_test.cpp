/*
 * Checks how a requested path and the widest one a processor has become the path that runs and a
 * notice, and which processor families count as depositing slowly. Both functions take the
 * processor's traits as arguments, so a row can describe a machine other than the one running the
 * test.
 */
#include "core/vectorLanes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using vectorLanes::Path;

struct PathCase {
    const char* requested;
    Path widest;
    Path runs;
    const char* noticeNames;  // a part of the notice, or null for none
};

TEST(VectorPath, RequestsAreFollowedDownToWhatTheProcessorHasAndNamedWhenNot) {
    // A narrower request is followed silently, while a wider one drops to the widest path there is
    // and says so. Names must match exactly: a capital letter or a trailing blank makes the text
    // unknown, and the widest path then runs, not the portable one.
    const PathCase cases[] = {
        {nullptr, Path::lanes512, Path::lanes512, nullptr},
        {"", Path::lanes256, Path::lanes256, nullptr},
        {"512", Path::lanes512, Path::lanes512, nullptr},
        {"256", Path::lanes512, Path::lanes256, nullptr},
        {"portable", Path::lanes512, Path::portable, nullptr},
        {"portable", Path::portable, Path::portable, nullptr},
        {"512", Path::lanes256, Path::lanes256,
         "EO_VECTOR_PATH=512: this processor lacks that path; the 256-bit path runs instead"},
        {"256", Path::portable, Path::portable, "the portable path runs instead"},
        {"avx2", Path::lanes512, Path::lanes512,
         "EO_VECTOR_PATH=avx2: not a path (512, 256 or portable); the 512-bit path runs"},
        {"Portable", Path::lanes256, Path::lanes256, "not a path"},
        {"256 ", Path::lanes512, Path::lanes512, "not a path"},
    };
    for (const PathCase& c : cases) {
        // A null request cannot be made into a std::string, so it is replaced before the trace is
        // built.
        SCOPED_TRACE(std::string(c.requested == nullptr ? "(unset)" : c.requested) + " on " +
                     vectorLanes::pathTitle(c.widest));
        const vectorLanes::PathChoice choice = vectorLanes::choosePath(c.requested, c.widest);
        EXPECT_EQ(c.runs, choice.path);
        // Null demands an empty notice; otherwise the given part has to occur somewhere in it.
        if (c.noticeNames == nullptr)
            EXPECT_EQ("", choice.notice);
        else
            EXPECT_NE(std::string::npos, choice.notice.find(c.noticeNames)) << choice.notice;
    }
}

TEST(VectorPath, TheDepositIsTakenAsSlowOnlyWhereItIsMicrocoded) {
    // Intel's, AMD's before BMI2 and since Zen 3 deposit in one step; families 15h to 18h do not.
    const std::pair<unsigned, bool> cases[] = {{0x6, false},  {0x14, false}, {0x15, true},
                                               {0x17, true},  {0x18, true},  {0x19, false},
                                               {0x1A, false}, {0x13, false}};
    // Hexadecimal output makes a failure name the family as the table does: 17, not 23.
    for (const auto& [family, slow] : cases)
        EXPECT_EQ(slow, vectorLanes::slowDepositFamily(family)) << std::hex << family;
}

}  // namespace
