// The Windows launcher the window and the headless host share: finds MENU.EXE, MENU.COM or
// MENU.BAT in the current folder, hands it the communication area in BIOS_ICA, starts it with
// CreateProcess, closes the window, waits for it and ends with its status.
#pragma once
#ifdef _WIN32
#include "hostkit/windows_api.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/host.h"

namespace zp {

namespace winlauncher {

// The extensions tried after the name, in this order (file names here ignore case).
inline constexpr const char* kExtensions[] = {".EXE", ".COM", ".BAT"};

// The file of the current folder that stands for `name`: NAME.EXE, else NAME.COM, else
// NAME.BAT (a regular file, not a folder); "" when none is there or the name holds a path.
inline std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\:*?\"<>|") != std::string::npos) return {};
  for (const char* ext : kExtensions) {
    const std::string file = name + ext;
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return file;
  }
  return {};
}

inline bool IsBatch(const std::string& file) {
  return file.size() >= 4 && _stricmp(file.c_str() + file.size() - 4, ".BAT") == 0;
}

// Why CreateProcess failed with `err` for `file`, as the report says it: the common causes in
// words of its own, else the system's message (its "%1" standing for the file).
inline std::string Reason(DWORD err, const std::string& file) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return "File not found";
    case ERROR_PATH_NOT_FOUND:
      return "Path not found";
    case ERROR_ACCESS_DENIED:
      return "Access denied";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Not enough memory";
    case ERROR_BAD_EXE_FORMAT:
      return "Bad EXE format: not a Windows program";
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return "Bad EXE format: built for another machine";
    case ERROR_BAD_FORMAT:
      return "Bad EXE format: a damaged program";
    default:
      break;
  }
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, err, 0, text, sizeof text, nullptr);
  std::string why(text, n);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
    why.pop_back();
  for (size_t at = why.find("%1"); at != std::string::npos; at = why.find("%1", at + file.size()))
    why.replace(at, 2, file);
  return why.empty() ? "Windows error " + std::to_string(err) : why;
}

}  // namespace winlauncher

// Starts request.name from the current folder (Host::StartProgram on Windows, where no process
// takes another's place): the file winlauncher::FindProgram names is started with
// CreateProcess (a .BAT through "cmd.exe /d /c"), never looked for on PATH, with the
// communication area in the environment variable BIOS_ICA (32 lowercase hex digits) and this
// process's standard handles. The program is made suspended; once it exists, request.before_start
// and `host_ready` (the host's own last step: the window's state told, the window closed) run,
// stdio is flushed and the program let go; this process waits for it and ends with its exit
// status, running nothing else. Returns only when nothing was started: kNotFound for no such
// file, kFailed with the reason when CreateProcess refused it (BIOS_ICA is then unset again).
inline StartOutcome StartChild(const StartRequest& request,
                               const std::function<void()>& host_ready = {}) {
  const std::string file = winlauncher::FindProgram(request.name);
  if (file.empty()) return StartOutcome::NotFound();
  const std::string hex = CommunicationAreaHex(request.communication_area);
  SetEnvironmentVariableA("BIOS_ICA", hex.c_str());
  std::string application;
  std::string command;
  if (winlauncher::IsBatch(file)) {
    char comspec[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("ComSpec", comspec, sizeof comspec);
    application = n > 0 && n < sizeof comspec ? comspec : "C:\\Windows\\System32\\cmd.exe";
    command = "cmd.exe /d /c \"" + file + "\"";
  } else {
    application = ".\\" + file;
    command = "\"" + file + "\"";
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::fflush(nullptr);
  if (!CreateProcessA(application.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                      nullptr, nullptr, &si, &pi)) {
    const DWORD err = GetLastError();
    SetEnvironmentVariableA("BIOS_ICA", nullptr);
    return StartOutcome::Failed(winlauncher::Reason(err, file));
  }
  if (request.before_start) request.before_start();
  if (host_ready) host_ready();
  std::fflush(nullptr);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 1;
  if (!GetExitCodeProcess(pi.hProcess, &status)) status = 1;
  CloseHandle(pi.hProcess);
  std::fflush(nullptr);
  std::_Exit(static_cast<int>(status));
}

}  // namespace zp
#endif  // _WIN32
