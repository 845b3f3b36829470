#include "host/options/window_settings_file.h"

#ifndef _WIN32
#include <ini.h>
#endif
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/options/window_shown_text.h"

namespace window_host {
namespace {

// The longest line read, in bytes without its line break: room for a
// directory's longest name (PATH_MAX) with its setting's name, twice over.
constexpr int LongestLine = 8190;

// One reading of settings: the bytes it reads, what it sets, and where it
// is, for the message of its first bad line.
struct Reading {
  std::FILE* File = nullptr;  // the bytes come from the file, or else Text
  std::string_view Text;
  size_t At = 0;
  std::string Shown;  // the file's name as messages show it
  MachineOptions* Options = nullptr;
  int Line = 0;          // the line inih is on, from 1
  std::string LineText;  // that line, without its line break
  std::string Fault;     // the message of a fault found here, not by inih

  int Next() {
    if (File != nullptr) return std::getc(File);
    return At < Text.size() ? static_cast<unsigned char>(Text[At++]) : EOF;
  }
  void Refuse(const std::string& what) { Fault = Shown + ":" + std::to_string(Line) + ": " + what; }
};

std::string Trimmed(std::string_view text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) + 1 - first));
}

#ifndef _WIN32
// inih's reader: one line of the file at a time, line break and all, so
// that inih's count of the lines is the file's. A line too long for its
// buffer, a NUL byte (no text file holds one), a section's heading and a
// failed read end the reading, with the fault noted.
char* ReadLine(char* line, int room, void* stream) {
  Reading& r = *static_cast<Reading*>(stream);
  if (!r.Fault.empty()) return nullptr;
  const size_t longest = static_cast<size_t>(room) - 2;  // the line break and the NUL
  size_t length = 0;
  bool broken = false;
  for (int c; !broken && (c = r.Next()) != EOF;) {
    if (length == 0) ++r.Line;
    broken = c == '\n';
    if (c == '\0') {
      r.Refuse("a NUL byte: this is no text file");
      return nullptr;
    }
    if (!broken && length == longest) {
      r.Refuse("a line longer than " + std::to_string(longest) + " bytes");
      return nullptr;
    }
    line[length++] = static_cast<char>(c);
  }
  if (r.File != nullptr && std::ferror(r.File)) {
    r.Fault = r.Shown + ": " + std::strerror(errno);
    return nullptr;
  }
  if (length == 0) return nullptr;
  line[length] = '\0';
  r.LineText.assign(line, length - (broken ? 1 : 0));
  // inih would take a [section] heading; the settings have none, and a
  // setting under one would be read as if it were not.
  std::string_view start = r.LineText;
  if (r.Line == 1 && start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);  // a BOM
  if (Trimmed(start).starts_with('[')) {
    r.Refuse("the settings have no sections, not '" + ShownText(Trimmed(start)) + "'");
    return nullptr;
  }
  return line;
}

// The file's own forms of a directory: empty for the directory the
// program starts in, and ~ for the home directory.
std::string ReadDirectory(const std::string& value, MachineOptions& options) {
  if (value.empty()) {
    options.Directory.clear();
    return {};
  }
  if (value != "~" && !value.starts_with("~/"))
    return ReadOptionValue(DirectoryOption, value, options);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "HOME is not set, for '~'";
  return ReadOptionValue(DirectoryOption, home + value.substr(1), options);
}

std::string ListOfSettings() {
  std::string list;
  for (const OptionEntry& entry : AllOptions())
    if (entry.Kind == OptionKind::Setting)
      list += std::string(list.empty() ? "" : ", ") + entry.Name;
  return list;
}

// inih's handler: one NAME = VALUE line. A fault ends the reading (inih
// is set to stop at the first).
int TakeSetting(void* user, const char* /*section*/, const char* name, const char* value) {
  Reading& r = *static_cast<Reading*>(user);
  const OptionEntry* entry = FindOption(name);
  const std::string shown = ShownText(name);
  if (*name == '\0') {
    r.Refuse("expected NAME = VALUE, not '" + ShownText(Trimmed(r.LineText)) + "'");
  } else if (entry == nullptr || entry->Kind == OptionKind::Command) {
    r.Refuse("unknown setting '" + shown + "'; the settings are " + ListOfSettings());
  } else if (entry->Kind == OptionKind::Run) {
    r.Refuse(shown + ": an option of one run, not a setting: give it on the command line");
  } else if (const std::string why = entry->Code == DirectoryOption
                                         ? ReadDirectory(value, *r.Options)
                                         : ReadOptionValue(entry->Code, value, *r.Options);
             !why.empty()) {
    r.Refuse(shown + ": invalid value '" + ShownText(value) + "': " + ShownText(why));
  }
  return r.Fault.empty() ? 1 : 0;
}

std::string Read(Reading& r) {
  // inih's ways for this file, which Debian's build of it lets a program
  // choose when it runs: an indented line is a setting of its own, not
  // more of the one before; a value is all that follows '=' (a directory's
  // name may hold ';'); every line must have its '='; the first bad line
  // is the one told; and a line has room for LongestLine bytes.
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_allow_no_value = false;
  ini_stop_on_first_error = true;
  ini_max_line = LongestLine + 2;
  const int bad_line = ini_parse_stream(ReadLine, &r, TakeSetting, &r);
  if (!r.Fault.empty()) return r.Fault;
  if (bad_line > 0) {
    // inih stopped at the line it could not parse, the last one read.
    r.Line = bad_line;
    r.Refuse("expected NAME = VALUE, not '" + ShownText(Trimmed(r.LineText)) + "'");
    return r.Fault;
  }
  if (bad_line < 0) return r.Shown + ": " + std::strerror(ENOMEM);
  return {};
}

#else
// Debian has inih for Linux alone, and none of its source to build for
// Windows: the Windows build reads no settings file, and says so of one
// it is asked for.
std::string Read(Reading& r) {
  return r.Shown +
         ": settings files are not read by this build for Windows; give the options "
         "on the command line";
}
#endif
}  // namespace

std::string SettingsFilePath(const std::string& program) {
#ifdef _WIN32
  // %APPDATA%\PROGRAM\settings.conf, the user's roaming application data.
  const char* app_data = std::getenv("APPDATA");
  if (app_data == nullptr || *app_data == '\0') return {};
  return std::string(app_data) + "\\" + program + "\\settings.conf";
#endif
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    base = std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + ".config";
  } else {
    return {};
  }
  return base + (base.ends_with('/') ? "" : "/") + program + "/settings.conf";
}

std::string ReadSettings(std::string_view text, const std::string& file, MachineOptions& options) {
  Reading r;
  r.Text = text;
  r.Shown = ShownText(file);
  r.Options = &options;
  return Read(r);
}

std::string ReadSettingsFile(const std::string& path, bool required, MachineOptions& options) {
#ifdef _WIN32
  if (!required) return {};  // no file is read on Windows (Read, above)
#endif
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"),
                                                                &std::fclose);
  if (!file) {
    // A file the user cannot see (a folder on its way they may not enter:
    // another user's home, as after a switch of user that kept HOME) is
    // none; one they can see and not read is a fault.
    const int fault = errno;
    struct stat st {};
    const bool unseen = fault == ENOENT || fault == ENOTDIR ||
                        (fault == EACCES && stat(path.c_str(), &st) != 0 && errno == EACCES);
    if (!required && unseen) return {};
    return ShownText(path) + ": " + std::strerror(fault);
  }
  Reading r;
  r.File = file.get();
  r.Shown = ShownText(path);
  r.Options = &options;
  return Read(r);
}

std::string UnwritableSettings(const MachineOptions& options) {
  const std::string& directory = options.Directory;
  // A value ends at its line's end and loses the spaces around it, and ~
  // at its start is the home directory.
  const bool fits = directory.find_first_of("\n\r") == std::string::npos &&
                    Trimmed(directory) == directory && directory != "~" &&
                    !directory.starts_with("~/");
  if (fits) return {};
  return "the directory '" + ShownText(directory) +
         "' cannot be written in a settings file: a value there ends with its line, loses the "
         "spaces around it, and ~ begins the home directory";
}

std::string SettingsText(const std::string& program, const MachineOptions& options) {
  std::string path = SettingsFilePath(program);
  if (path.empty()) path = "$XDG_CONFIG_HOME/" + program + "/settings.conf";
#ifdef _WIN32
  // No file is read on Windows: the settings are told for the command line.
  std::string text = "# The settings of " + program +
                     "; this build for Windows reads no settings file,\n"
                     "# give them on the command line. An empty directory is the one it is "
                     "started in.\n";
#else
  std::string text = "# The settings of " + program + " (" + program + "(6)), read from " +
                     ShownText(path) +
                     " at every start;\n"
                     "# the command line wins. An empty directory is the one it is started in.\n";
#endif
  for (const OptionEntry& entry : AllOptions()) {
    if (entry.Kind != OptionKind::Setting) continue;
    const std::string value = SettingValue(entry.Code, options);
    text += std::string(entry.Name) + " =" + (value.empty() ? "" : " ") + value + "\n";
  }
  return text;
}

}  // namespace window_host
