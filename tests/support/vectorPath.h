#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/vectorLanes.h"

// The programs' suites run again with EO_VECTOR_PATH naming each path. Where the processor lacks
// the path named, the program writes a notice and runs another, so those runs are skipped.
#define SKIP_WHERE_THE_VECTOR_PATH_IS_MISSING()                                                 \
    do {                                                                                        \
        const char* requested = std::getenv(vectorLanes::pathVariable);                         \
        if (!vectorLanes::choosePath(requested, vectorLanes::processorWidest()).notice.empty()) \
            GTEST_SKIP() << "this processor lacks the vector path " << requested;               \
    } while (false)
