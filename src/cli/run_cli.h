#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tilora {

// Exit statuses of tilora-cli.
enum CliStatus { kCliOk = 0, kCliNothingWritten = 1, kCliUsage = 2, kCliStopped = 3 };

// Runs tilora-cli on its arguments (without the program name). A QGuiApplication must exist.
// Progress goes to err when showProgress is set (main sets it when stderr is a terminal).
// "--files-from -" reads its names from in.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool showProgress,
           std::FILE* in = stdin);

}  // namespace tilora
