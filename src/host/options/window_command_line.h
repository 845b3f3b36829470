// The command line of the programs in a window: the machine's settings for
// one run, read with glibc's getopt_long the GNU way ("--name=value" or
// "--name value", any unambiguous abbreviation of a name, the last of a
// repeated option counting), over those of the settings file
// (window_settings_file.h). Nothing here sees SDL.
#pragma once

#include <string>

#include "host/options/window_option_values.h"

namespace window_host {

enum class CommandLineAction {
  Run,            // with the options read
  Help,           // --help: the usage on standard output, exit code 0
  Version,        // --version: likewise
  PrintSettings,  // --print-settings: the settings in force on standard output, exit code 0
  Refuse,         // bad input, already reported: "Try ..." and exit code 2
};

struct CommandLine {
  CommandLineAction Action = CommandLineAction::Run;
  MachineOptions Options;
};

// Reads argv[1..argc-1] over the settings file (SettingsFilePath(program),
// the one --settings names, or none with --no-settings); program is the
// name messages begin with. Bad input is reported on standard error in one
// line that names the option or the file's line and what is wrong with it
// (getopt_long's own words for an unknown, ambiguous or incomplete option),
// the user's text in it shown as ShownText shows it, and gives Refuse; the
// command line's faults come first. --help (-h) and --version act at once,
// whatever follows them, and read no file.
CommandLine ReadCommandLine(const std::string& program, int argc, char* const argv[]);

// The line for a value that will not do, as ReadCommandLine writes it:
// "juliascape: invalid argument '0x0' for '--window': <why>", the value
// and the why shown as ShownText shows them.
std::string InvalidArgumentLine(const std::string& program, const char* option,
                                const std::string& value, const std::string& why);

// "Try 'juliascape --help'.", the line after every refusal.
std::string TryHelpLine(const std::string& program);

std::string UsageText(const std::string& program);
std::string VersionText(const std::string& program);

}  // namespace window_host
