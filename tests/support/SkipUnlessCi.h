#pragma once
// A test that cannot run for want of something the machine lacks (a tool, a
// device, root) skips itself on a developer's machine. Under CI=true, which the
// continuous integration sets on a machine made to have all of it (root, and the
// packages of scripts/install-deps.sh), it fails instead: a skip there would
// leave what it tests untested without anyone noticing.

#include "UnderCi.h"

#include <gtest/gtest.h>

// Skips the test with the reason, or under CI=true fails it; either way the
// test function returns.
#define SKIP_UNLESS_CI(reason)                                                 \
    do {                                                                       \
        if (UnderCi()) {                                                       \
            GTEST_FAIL() << "CI=true, and the test cannot run: " << (reason); \
        } else {                                                               \
            GTEST_SKIP() << (reason);                                          \
        }                                                                      \
    } while (false)
