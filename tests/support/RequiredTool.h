#pragma once
// Outside tools that some tests run (xmllint, rsvg-convert). Where one is
// missing such a test is skipped, except under CI=true, where it fails
// (UnderCi.h).

#include "UnderCi.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

// The full path of `name` on PATH, or "" when it is not there.
inline std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty())
            continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}
