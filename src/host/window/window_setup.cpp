// The machine's setup from the command line and the settings file, made
// before the run begins: nothing of it reaches the engine, and with no
// options and no settings file the machine is the window as it always was.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/options/window_command_line.h"
#include "host/options/window_settings.h"
#include "host/options/window_settings_file.h"
#include "host/options/window_shown_text.h"
#include "host/window/window_host.h"
#include "platform.h"

namespace window_host {

namespace {
std::string FilesDirectory;  // as given, shown for messages; empty: the current directory
}  // namespace

std::string FilePath(const std::string& name) {
  if (FilesDirectory.empty()) return name;
  return FilesDirectory + (FilesDirectory.back() == '/' ? "" : "/") + name;
}

}  // namespace window_host

using namespace window_host;

void SetUpMachine(int argc, char* argv[]) {
  const std::string program = ProgramName();
  const CommandLine line = ReadCommandLine(program, argc, argv);
  switch (line.Action) {
    case CommandLineAction::Help: std::fputs(UsageText(program).c_str(), stdout); ExitProgram(0);
    case CommandLineAction::Version:
      std::fputs(VersionText(program).c_str(), stdout);
      ExitProgram(0);
    case CommandLineAction::PrintSettings:
      // Most often into a new settings file: one cut short is said so.
      if (std::fputs(SettingsText(program, line.Options).c_str(), stdout) == EOF ||
          std::fflush(stdout) != 0) {
        const std::string fault = program + ": cannot write the settings: " + std::strerror(errno);
        ConsoleWriteErrorLine(fault.c_str());
        ExitProgram(1);
      }
      ExitProgram(0);
    case CommandLineAction::Refuse:
      ConsoleWriteErrorLine(TryHelpLine(program).c_str());
      ExitProgram(2);
    case CommandLineAction::Run: break;
  }

  const MachineOptions& options = line.Options;
  // The directory is the program's current one, so that julia.8rw, the
  // screenshots and Shift+F12's recordings go there under their plain names.
  if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) {
    const std::string fault =
        InvalidArgumentLine(program, "--directory", options.Directory, std::strerror(errno));
    ConsoleWriteErrorLine(fault.c_str());
    ConsoleWriteErrorLine(TryHelpLine(program).c_str());
    ExitProgram(2);
  }
  FilesDirectory = ShownText(options.Directory);
  State().Settings = options.Window;
  State().Screenshots = options.Screenshots;
  State().RecordWidth = options.RecordWidth;
  State().RecordHeight = options.RecordHeight;
  State().Capture = options.Capture;
  State().ClockSetting = options.Clock;
  State().FlightFrames = {options.Frames};
  State().ScriptedKeys = options.Keys;
  State().Headless = options.Headless;
  // Made where the user's path says from the directory the program was
  // started in (RecordPath); refused before the run starts, as a bad option.
  // The name is the messages' only, shown as they show the user's text.
  if (!options.Record.empty()) {
    if (const std::string fault = StartRecording(ShownText(options.Record), options.RecordPath);
        !fault.empty()) {
      ConsoleWriteErrorLine((program + ": " + fault).c_str());
      ConsoleWriteErrorLine(TryHelpLine(program).c_str());
      ExitProgram(2);
    }
  }
}
