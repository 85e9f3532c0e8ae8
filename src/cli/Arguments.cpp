#include "Arguments.h"

#include <cstdio>
#include <optional>

namespace cli {

namespace {

bool LooksLikeOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.';
}

} // namespace

Arguments ParseArguments(int argc, char** argv, int first, const std::vector<OptionSpec>& specs)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || !LooksLikeOption(arg)) {
            parsed.values.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        std::optional<std::string> inlineValue;
        std::string given = arg;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos)
                inlineValue = arg.substr(eq + 1);
            given = "--" + name;
            for (const auto& s : specs)
                if (name == s.name)
                    option = &s;
        } else if (arg.size() == 2) {
            for (const auto& s : specs)
                if (s.shortName != 0 && arg[1] == s.shortName)
                    option = &s;
        }
        if (!option)
            throw UsageError("unbekannte Option \"" + given + "\"" +
                             (arg.rfind("--", 0) == 0 ? "" : " (ein Wert, der mit - beginnt, steht nach --)"));
        for (const auto& earlier : parsed.options)
            if (earlier.spec == option)
                throw UsageError("die Option --" + std::string(option->name) + " ist zweimal angegeben");
        std::string value;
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

int ReportUsageError(const UsageError& error)
{
    std::fputs(("tavelkor-report: " + std::string(error.what()) + "\n" +
                "Aufruf: tavelkor-report --help zeigt, wie es geht.\n")
                   .c_str(),
               stderr);
    return 2;
}

} // namespace cli
