#pragma once
// The command line of tavelkor-report and its subcommands: options with a long
// name, perhaps a short one, and perhaps a value, given as "--name VALUE" or
// "--name=VALUE". Arguments that start with a minus sign and a digit or a point
// are values (negative numbers), and so is "-"; "--" ends the options. An
// option given twice is refused: the second would otherwise silently win.

#include <fstream>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A wrong call: its message goes to standard error with the hint to --help,
// and the program exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KnownOption {
    int id;            // the caller's own number for it
    const char* name;  // long name, without "--"
    char shortName;    // 0 for none
    bool takesValue;
};

struct GivenOption {
    const KnownOption* known;
    std::string given;  // as written, "--name" or "-h"
    std::string value;  // empty for an option without a value
};

struct Arguments {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> values;
};

// Reads argv[first] .. argv[argc - 1] against `known`. Throws UsageError for an
// unknown option, a missing or unwanted value, and an option given twice.
Arguments ParseArguments(int argc, char** argv, int first, const std::vector<KnownOption>& known);
// The options found point into `known`, which must outlive them: a temporary list
// is refused at compile time.
Arguments ParseArguments(int argc, char** argv, int first, std::vector<KnownOption>&& known) = delete;

// The options of a result table's form, the same for every kind of table:
// --delimiter , ; or tab, and --decimal-comma or --decimal-point (not both).
// Returns false for any other option, and leaves it alone.
bool ApplyTableFormOption(const GivenOption& option, std::optional<char>& delimiter,
                          std::optional<char>& decimalMark);

// The input named on the command line: standard input for "-", otherwise
// `file` opened on `path`. For a folder or a file that cannot be opened, writes
// "tavelkor-report: PATH: reason" (in German) on standard error and returns
// nullptr.
std::istream* OpenInput(const std::string& path, std::ifstream& file);

// Writes `text` to standard output and flushes it: true, or false with the
// system's reason on standard error.
bool WriteStandardOutput(const std::string& text);

// Writes `text` to the file at `path`, replacing an old one whole (it stays as
// it was when the writing fails), or to standard output for "-": true, or
// false with the reason on standard error.
bool WriteOutput(const std::string& path, const std::string& text);

// Writes "tavelkor-report: MESSAGE" and the hint to --help on standard error;
// returns the exit status of a wrong call, 2.
int ReportUsageError(const UsageError& error);

} // namespace cli
