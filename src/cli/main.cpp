#include <unistd.h>

#include <QGuiApplication>

#include "cli/run_cli.h"

int main(int argc, char** argv) {
  // No window is ever shown: the offscreen platform needs no display, and text still gets
  // the system's fonts through fontconfig.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tilora::RunCli(args, stdout, stderr, isatty(STDERR_FILENO) != 0);
}
