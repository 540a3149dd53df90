// The handheld application loader: installs a program from the desktop onto
// the connected handheld by running a load script.
//
// The command line holds, in order: processor, application name,
// installation folder on the handheld, size estimate in bytes, two unused
// fields and the script file, each in double quotes except the size. The
// script's commands, one a line ("//" starts a comment, "%P" stands for the
// installation folder, "." as a destination is the installation folder):
//   copy SRC DEST FILE         desktop SRC\FILE.<processor>, else SRC\FILE,
//   copyshared SRC DEST FILE   copied to DEST\FILE on the handheld
//   regKeyCreate ROOT KEY 1    a registry key
//   regString ROOT KEY 1 NAME DATA
//   createShortcut FOLDER NAME DEST FILE   a shortcut NAME in FOLDER to DEST\FILE
//   exit
#pragma once

#include "handheld/HandheldTypes.h"
#include "handheld/LoadCodes.h"

namespace vemlo {

// 0 when communication with the handheld could be started.
DWORD Load_Init();
// Runs the load described by commandLine; one of the LOAD_ codes. Relative
// desktop paths are taken from the current directory.
DWORD Load(HWND owner, const char* commandLine);
DWORD Load_Exit();

} // namespace vemlo
