#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

// One entry for every test binary: an application object (widgets allowed; tests run on
// the offscreen platform) so sockets, timers, dialogs and nested waits work as in the
// programs.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("HAB_SOURCE_DIR")) qputenv("HAB_SOURCE_DIR", HAB_SOURCE_DIR_DEFECTO);
  if (qEnvironmentVariableIsEmpty("HAB_BINARY_DIR")) qputenv("HAB_BINARY_DIR", HAB_BINARY_DIR_DEFECTO);
  // A private runtime folder, as a desktop session has one; without it Qt warns on every
  // start, which fills the test log.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const std::string carpeta = "/tmp/runtime-" + std::to_string(getuid());
    mkdir(carpeta.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(carpeta));
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
