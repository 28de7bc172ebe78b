#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tilora {

// Exit statuses of tilora-cli.
enum CliStatus { kCliOk = 0, kCliNothingWritten = 1, kCliUsage = 2, kCliStopped = 3 };

// Runs tilora-cli on its arguments (without the program name). A QGuiApplication must exist.
// Progress goes to err when showProgress is set (main sets it when stderr is a terminal).
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool showProgress);

}  // namespace tilora
