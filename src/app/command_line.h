// The command line as a whole: which arguments are options and how many words each takes,
// --help and --version, the working directory named by --dir, and the error for an option no
// one knows. The port switches are read by ParsePortSwitches (startup.h) and the host options
// by HostParseOptions (platform/host.h); both skip what this module calls an option.
#pragma once

// Exit code of a command line that cannot be run (an unknown option, a missing value).
constexpr int EXIT_USAGE = 2;

// How many arguments the option at argv[i] takes, itself included: 0 when argv[i] is no option
// (a port switch, or any other word, which the program ignores), 1 or 2 otherwise. Options are
// the words that begin with "--", or with "-" and a letter.
int CommandLineOptionWidth(int argc, char** argv, int i);

// Checks the whole command line before anything is read or written. Returns -1 when the
// program is to run; otherwise the exit code after what it printed: 0 for --help (the usage
// on stdout) and --version, EXIT_USAGE for an unknown option or a missing value (the reason
// and a hint to --help on stderr). The first of these on the line decides. A simulator option
// (--sim-NAME) without --sim is also EXIT_USAGE, with a hint to add --sim.
int CheckCommandLine(int argc, char** argv);

// The seconds of --measure SECONDS (or --measure=SECONDS), 0 without it; the last one counts.
// CheckCommandLine has refused a value that is no number above 0.
double CommandLineMeasureSeconds(int argc, char** argv);

// The directory named by --dir DIR (or --dir=DIR), nullptr without one; the last one counts.
const char* CommandLineWorkDir(int argc, char** argv);

// True when the command line asks for the link check (--check) instead of a run.
bool CommandLineCheck(int argc, char** argv);
