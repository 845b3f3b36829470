// The machine's setup from the command line, made before the run begins,
// with the Linux window's options (host/options): Windows gives the
// command line in UTF-16, which is read as UTF-8 words, so that any folder
// can be named.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/options/window_command_line.h"
#include "host/options/window_settings_file.h"
#include "host/options/window_shown_text.h"
#include "host/pc/windows_text.h"
#include "host/win32/win32_host.h"
#include "platform.h"

using namespace win32_host;
using namespace window_host;

namespace {

// Each of the text's lines on standard output (--help, --version,
// --print-settings).
void WriteText(const std::string& text) {
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    ConsoleWriteLine(text.substr(from, end - from).c_str());
    from = end + 1;
  }
}

std::vector<std::string> Arguments() {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> words(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> arguments;
  for (int i = 0; i < count && words; ++i) arguments.push_back(Utf8Text(words.get()[i]));
  return arguments;
}

[[noreturn]] void Refuse(const std::string& line) {
  if (!line.empty()) ConsoleWriteErrorLine(line.c_str());
  ConsoleWriteErrorLine(TryHelpLine(ProgramName()).c_str());
  ExitProgram(2);
}

}  // namespace

void SetUpMachine(int, char*[]) {
  // Lines end in '\n' alone, as on Linux, also those the C runtime writes.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::string program = ProgramName();
  std::vector<std::string> arguments = Arguments();
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const CommandLine line =
      ReadCommandLine(program, static_cast<int>(arguments.size()), argv.data());
  switch (line.Action) {
    case CommandLineAction::Help: WriteText(UsageText(program)); ExitProgram(0);
    case CommandLineAction::Version: WriteText(VersionText(program)); ExitProgram(0);
    case CommandLineAction::PrintSettings:
      WriteText(SettingsText(program, line.Options));
      ExitProgram(0);
    case CommandLineAction::Refuse: Refuse("");
    case CommandLineAction::Run: break;
  }
  const MachineOptions& options = line.Options;
  // The directory is the program's current one, so that julia.8rw and the
  // screenshots go there under their plain names.
  if (!options.Directory.empty() && !SetCurrentDirectoryW(WideText(options.Directory).c_str()))
    Refuse(InvalidArgumentLine(program, "--directory", options.Directory,
                               "no such folder, or it may not be entered"));
  // FFmpeg is not to be had for Windows here.
  if (!options.Record.empty())
    Refuse(program + ": cannot record '" + ShownText(options.Record) +
           "': recordings are not made by the Windows build");
  State().FilesDirectory = ShownText(options.Directory);
  State().Settings = options.Window;
  State().Screenshots = options.Screenshots;
  State().ClockSetting = options.Clock;
  State().FlightFrames = {options.Frames};
  State().ScriptedKeys = options.Keys;
  State().Headless = options.Headless;
}
