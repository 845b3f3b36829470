// The settings file: the machine's settings kept from one start to the
// next (the window, fullscreen, the scaling and the other fits, where the
// files go, what F12 and Shift+F12 save), as NAME = VALUE lines with the
// long options' names and values, read with inih before the command line,
// which wins over it. What changes one run (--frames, --keys, --record,
// --clock, --headless) is given on the command line alone.
#pragma once

#include <string>
#include <string_view>

#include "host/options/window_option_values.h"

namespace window_host {

// Where a program's settings are read from at its start:
// $XDG_CONFIG_HOME/PROGRAM/settings.conf when XDG_CONFIG_HOME is an
// absolute path, else $HOME/.config/PROGRAM/settings.conf; empty when
// HOME is none either (there is then no file). On Windows it is
// %APPDATA%\PROGRAM\settings.conf, and no settings file is read there
// (Debian has no inih for Windows): one named on the command line is
// refused with a line that says so.
std::string SettingsFilePath(const std::string& program);

// Reads settings from text into options, over what they hold: lines of
// NAME = VALUE (a setting named again counts the last time), comment lines
// that begin with # or ;, blank lines; no sections. file names the text
// in the message. Empty, or the one line that tells the first bad line,
// "FILE:LINE: what is wrong", in the options' own words for a value.
std::string ReadSettings(std::string_view text, const std::string& file, MachineOptions& options);

// The same from the file at path. A missing file is no settings unless it
// is required (named on the command line), and so is one behind a folder
// the user may not enter; one that is there but cannot be read is a fault
// of its own ("FILE: Permission denied", "FILE: Is a directory").
std::string ReadSettingsFile(const std::string& path, bool required, MachineOptions& options);

// Why the settings cannot be written in a file that reads back the same
// (a directory whose name holds a line break or begins with '~'), or
// empty.
std::string UnwritableSettings(const MachineOptions& options);

// The settings in the file's own form, every one with its value, after a
// few comment lines: what ReadSettings reads back to the same settings.
std::string SettingsText(const std::string& program, const MachineOptions& options);

}  // namespace window_host
