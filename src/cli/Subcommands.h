#pragma once
// The subcommands of tavelkor-report, each in a file of its own: the first
// argument names one ("tavelkor-report power ..."), and main hands it the
// whole command line. Each returns the program's exit status.

namespace cli {

int RunPowerCommand(int argc, char** argv);
int RunBayesCommand(int argc, char** argv);
int RunTwoTasksCommand(int argc, char** argv);
} // namespace cli
