/*
 * Turns argv into options and plain values, and gives the commands their shared ways of opening
 * input, writing output and reporting a wrong call. Parsing happens first and throws UsageError,
 * which ReportUsageError turns into a message and exit status 2. The input and output functions do
 * not throw for the failures they detect. They write the reason to standard error and return
 * nullptr or false, so the caller only has to choose an exit status.
 */
#include "Arguments.h"

#include "Errors.h"
#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <optional>

namespace cli {

namespace {

// "-5" and "-.5" are values and "-" alone is too short to be an option, while "-h", "--csv" and
// "--" count as options.
bool LooksLikeOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.';
}

} // namespace

Arguments ParseArguments(int argc, char** argv, int first, const std::vector<KnownOption>& known)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" even "-h" is stored as a value. A second "--" is then a value too, because
        // this test comes before the one for "--".
        if (optionsEnded || !LooksLikeOption(arg)) {
            parsed.values.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const KnownOption* option = nullptr;
        std::optional<std::string> inlineValue;
        std::string given = arg;
        if (arg.rfind("--", 0) == 0) {
            // The first equals sign splits the argument, so "--column=a=b" gives the name "column"
            // (eq is 8, length 6) and the value "a=b". "--column=" gives an empty value, which
            // still counts as given.
            const auto eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos)
                inlineValue = arg.substr(eq + 1);
            given = "--" + name;
            for (const auto& s : known)
                if (name == s.name)
                    option = &s;
        } else if (arg.size() == 2) {
            // Short options cannot be joined or carry a value in the same argument: "-hx" has
            // three characters, matches nothing and is refused as unknown.
            for (const auto& s : known)
                if (s.shortName != 0 && arg[1] == s.shortName)
                    option = &s;
        }
        if (!option)
            throw UsageError("unbekannte Option \"" + given + "\"" +
                             (arg.rfind("--", 0) == 0 ? "" : " (ein Wert, der mit - beginnt, steht nach --)"));
        // Entries are compared by address, not by spelling, so "-h" followed by "--help" is also a
        // repetition.
        for (const auto& earlier : parsed.options)
            if (earlier.known == option)
                throw UsageError("die Option --" + std::string(option->name) + " ist zweimal angegeben");
        std::string value;
        // A separate value is taken as it stands, even if it looks like an option. The increment
        // of i keeps it from being read again as an argument.
        if (option->takesValue) {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                throw UsageError("die Option " + given + " braucht einen Wert");
        } else if (inlineValue) {
            throw UsageError("die Option " + given + " nimmt keinen Wert");
        }
        parsed.options.push_back({option, given, value});
    }
    return parsed;
}

bool ApplyTableFormOption(const GivenOption& option, std::optional<char>& delimiter,
                          std::optional<char>& decimalMark)
{
    const std::string name = option.known->name;
    const std::string& value = option.value;
    if (name == "delimiter") {
        if (value == "," || value == ";")
            delimiter = value[0];
        else if (value == "tab" || value == "\t")
            delimiter = '\t';
        else
            throw UsageError("--delimiter nimmt , ; oder tab, nicht \"" + value + "\"");
        return true;
    }
    if (name == "decimal-comma" || name == "decimal-point") {
        const char mark = name == "decimal-comma" ? ',' : '.';
        // The same mark given again passes here; only the opposite mark is a conflict.
        if (decimalMark && *decimalMark != mark)
            throw UsageError("--decimal-comma und --decimal-point schließen einander aus");
        decimalMark = mark;
        return true;
    }
    return false;
}

std::istream* OpenInput(const std::string& path, std::ifstream& file)
{
    if (path == "-")
        return &std::cin;
    // With the error code argument a failed query returns false instead of throwing, so a missing
    // path goes on to the open below, which reports it.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fputs(("tavelkor-report: " + path + ": ist ein Verzeichnis\n").c_str(), stderr);
        return nullptr;
    }
    file.open(path, std::ios::binary);
    if (!file) {
        const std::string reason = platform::SystemReason(errno);
        std::fputs(("tavelkor-report: " + path + ": " + reason + "\n").c_str(), stderr);
        return nullptr;
    }
    return &file;
}

bool WriteStandardOutput(const std::string& text)
{
    // Output is buffered, so a full disk may show only at the flush; a complete fwrite alone
    // proves nothing.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::perror("tavelkor-report");
        return false;
    }
    return true;
}

bool WriteOutput(const std::string& path, const std::string& text)
{
    if (path == "-")
        return WriteStandardOutput(text);
    try {
        platform::WriteFileAtomically(path, text);
    } catch (const std::exception& e) {
        std::fputs(("tavelkor-report: " + path + ": " + e.what() + "\n").c_str(), stderr);
        return false;
    }
    return true;
}

int ReportUsageError(const UsageError& error)
{
    std::fputs(("tavelkor-report: " + std::string(error.what()) + "\n" +
                "Aufruf: tavelkor-report --help zeigt, wie es geht.\n")
                   .c_str(),
               stderr);
    return 2;
}

} // namespace cli
