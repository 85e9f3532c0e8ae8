#pragma once
// CI sets CI=true on a machine made to have every tool of
// scripts/install-deps.sh, and root. A test that cannot run for want of one of
// them skips itself elsewhere, but fails there: a skip in CI would leave what it
// tests untested without anyone noticing.

#include <cstdlib>
#include <string_view>

inline bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}
