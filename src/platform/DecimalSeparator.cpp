/*
 * Keeps one separator string for the whole process and substitutes it for each point in a number's
 * text, copying other characters unchanged.
 */
#include "DecimalSeparator.h"

#include <utility>

namespace platform {

namespace {
std::string& Separator()
{
    // Built on first use, so callers during static initialization also find the point.
    static std::string separator = ".";
    return separator;
}
} // namespace

const std::string& DecimalSeparator() { return Separator(); }

void SetDecimalSeparator(std::string separator) { Separator() = std::move(separator); }

std::string WithDecimalSeparator(const std::string& plain)
{
    std::string out;
    out.reserve(plain.size());
    for (const char c : plain) {
        if (c == '.')
            out += Separator();
        else
            out += c;
    }
    return out;
}

} // namespace platform
