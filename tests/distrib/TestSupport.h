#pragma once
// Shared helpers of the distributions library's tests.

#include "distrib.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace distrib_test {

// Runs f, which must raise distrib::EArgumentError with the given id and with
// the message text of that id followed by suffix (the formatted limit, or
// nothing for errors without a limit).
template <class F>
void ExpectArgumentError(F&& f, std::int32_t id, const std::string& suffix = "")
{
    try {
        f();
        ADD_FAILURE() << "no EArgumentError " << id;
    } catch (const distrib::EArgumentError& e) {
        EXPECT_EQ(e.Id(), id);
        EXPECT_EQ(std::string(e.what()), distrib::MessageText(id) + suffix);
    }
}

// True when no invalid-operation, division-by-zero or overflow flag is raised.
inline bool NoFaultFlags()
{
    return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) == 0;
}

} // namespace distrib_test
