#include <unistd.h>

#include <QGuiApplication>

#include "cli/run_cli.h"
#include "raster/fatal_signals.h"
#include "raster/memory_tuning.h"

namespace {

// Qt's own chatter (a missing XDG_RUNTIME_DIR, say) is no business of a script's stderr;
// only what stops Qt itself is shown.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "tilora-cli: %s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Our arguments are taken before Qt sees any: Qt would take "--style" for itself.
  std::vector<std::string> args(argv + 1, argv + argc);
  // INT, TERM and HUP remove a save's temporary files and a Ghostscript child before the
  // process ends with 128 + signal.
  tilora::InstallFatalSignalCleanup();
  tilora::KeepLargeBlocksForReuse();
  qInstallMessageHandler(QuietMessages);
  // No window is ever shown: the offscreen platform needs no display, and text still gets
  // the system's fonts through fontconfig.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  return tilora::RunCli(args, stdout, stderr, isatty(STDERR_FILENO) != 0);
}
