#pragma once
// Runs a command line through the shell, as a script would run the
// command-line companion, and collects its exit code and what it wrote.

#include "Files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// One argument for the shell, in single quotes.
inline std::string Quoted(const std::string& arg)
{
    std::string q = "'";
    for (const char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `commandLine` with sh; its standard output and error go to files in
// `dir`, which must exist.
inline CliRun RunShell(const std::string& commandLine, const std::filesystem::path& dir)
{
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();
    const std::string line = commandLine + " >" + Quoted(outPath) + " 2>" + Quoted(errPath);
    const int status = std::system(("sh -c " + Quoted(line)).c_str());
    CliRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = platform::ReadWholeFile(outPath);
    run.err = platform::ReadWholeFile(errPath);
    return run;
}
