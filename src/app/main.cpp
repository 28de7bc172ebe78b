#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <exception>

#include "app/main_window.h"
#include "app/services.h"
#include "raster/error.h"
#include "raster/fatal_signals.h"
#include "raster/memory_tuning.h"

namespace {

// The last line of defence: a failure that escapes an event handler is shown like any
// command's failure, and the program goes on.
class TiloraApplication : public QApplication {
 public:
  using QApplication::QApplication;
  tilora::Dialogs* dialogs = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      if (dialogs) {
        dialogs->ShowError(activeWindow(),
                           QString::fromStdString(tilora::MessageForUser(e.what())));
      }
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  tilora::KeepLargeBlocksForReuse();
  // INT, TERM and HUP remove a save's temporary files and a Ghostscript child before the
  // process ends with 128 + signal.
  tilora::InstallFatalSignalCleanup();
  TiloraApplication app(argc, argv);
  QApplication::setApplicationName("Tilora");
  tilora::QtDialogs dialogs;
  tilora::QtClipboard clipboard;
  tilora::QtDesktop desktop;
  app.dialogs = &dialogs;

  tilora::MainWindow form(dialogs, clipboard, desktop);
  // Picture files handed over at start ("Open with Tilora"), after Qt has taken its own
  // arguments: listed, not built.
  QStringList files;
  for (const QString& argument : app.arguments().mid(1)) {
    files << QFileInfo(argument).absoluteFilePath();
  }
  form.addFiles(files);
  if (const QScreen* screen = form.screen()) {
    QRect frame = form.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form.move(frame.topLeft());
  }
  form.show();
  return app.exec();
}
