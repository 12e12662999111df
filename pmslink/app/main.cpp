// Habitalis_IFC: the interface program. It serves the PMS link of its site folder (the
// folder it runs from) until the tray menu's Exit, SIGTERM or SIGINT ends it in order.

#include "encoders/ui/ProgresoGrabadorVentana.h"
#include "encoderservice/TareaEncoderServicio.h"
#include "encoderservice/ui/QuiltaConexionQt.h"
#include "issuing/ui/DialogosEmisionQt.h"
#include "lockdb/CfgFichero.h"
#include "platform/PlataformaPrograma.h"
#include "pmslink/Principal.h"
#include "pmslink/slForm.h"
#include "pmslink/ui/IconoBandeja.h"
#include "shared/AvisoLogs.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/OpcionesPrograma.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_senal[2] = {-1, -1};

void AlRecibirSenal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_senal[1], &c, 1);
}

// SIGTERM and SIGINT reach the event loop through a socket pair, and shut down in order.
void AtiendeSenales(QObject* padre) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_senal) != 0) return;
  auto* notificador = new QSocketNotifier(g_senal[0], QSocketNotifier::Read, padre);
  QObject::connect(notificador, &QSocketNotifier::activated, [notificador] {
    char c;
    [[maybe_unused]] const ssize_t n = ::read(g_senal[0], &c, 1);
    notificador->setEnabled(false);
    Salir_App(CodigoSalida::Normal);
  });
  struct sigaction accion {};
  accion.sa_handler = AlRecibirSenal;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &accion, nullptr);
  ::sigaction(SIGINT, &accion, nullptr);
}

constexpr const char* kUso =
    "usage: Habitalis_IFC [--help | --version]\n"
    "Serves the PMS link of the site folder it runs from (cfg.xml, the lock database, LANG.GLF),\n"
    "headless when there is no display (its dialogs then give their answers without a person),\n"
    "until SIGTERM, SIGINT or the tray menu's Exit.\n"
    "Exit status: 0 an orderly end; 1 the lock database could not be opened or was lost (a server\n"
    "not reached or gone, a file missing or unusable: a new start may find it back); 2 the PMS\n"
    "port could not be listened on; 3 another copy already runs on the machine; 4 a start-up or\n"
    "shut-down step failed; 64 an argument it does not know (Qt's own, such as -platform\n"
    "offscreen, are taken), named on standard error before anything starts; 78 a fault that only\n"
    "a person can mend: cfg.xml or secrets.xml cannot be used (or secrets.xml is missing on a\n"
    "MariaDB site), LANG.GLF missing or unusable, the program folder or the lock database cannot\n"
    "be written, Qt's MySQL driver not installed, the server refused the account or database.\n";

// Qt wants a private runtime folder and warns at every start without one, as under a
// service manager or in a shell without a session: a folder of this user's own under /tmp
// is named for it (a folder that someone else owns is left alone, and Qt then warns).
void FijaCarpetaEjecucion() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const std::string carpeta = "/tmp/runtime-" + std::to_string(::getuid());
  ::mkdir(carpeta.c_str(), 0700);
  // lstat: a link planted under that name is nobody's folder, and its target's mode is not ours to change.
  struct stat info {};
  if (::lstat(carpeta.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return;
  if ((info.st_mode & 0777) != 0700) ::chmod(carpeta.c_str(), 0700);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(carpeta));
}

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "Habitalis_IFC", HAB_VERSION, kUso)) return 0;
  // A word that is surely no option of Qt's ends it before anything is made.
  if (const auto ajenos = ArgumentosAjenos(argc, argv);
      ajenos && ArgumentosDesconocidos(*ajenos, "Habitalis_IFC", kUso))
    return kSalidaUso;
  FijaCarpetaEjecucion();
  // Without a display that opens (a server, a service, a session long gone), or on a platform
  // named that cannot start here, the program runs headless.
  const ArranquePlataforma plataforma = EligePlataforma(argc, argv);
  QApplication aplicacion(argc, argv);
  // Before the start-up writes anything into the site folder (cfg.xml, secrets.xml, logs).
  if (ArgumentosDesconocidos(QApplication::arguments().mid(1), "Habitalis_IFC", kUso)) return kSalidaUso;
  AvisaPlataforma("Habitalis_IFC", plataforma);
  // The site folder holds the logs and the settings: whoever may write there could plant links.
  AvisaCarpetaAbierta(CarpetaPrograma());
  // Its settings hold the database passwords, its secrets the card keys.
  AvisaAjustesAbiertos();
  // Where debug.txt asks for the error and traffic logs, those it could not write are said now.
  AvisaLogsAlArrancar();
  QApplication::setApplicationVersion(QStringLiteral(HAB_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  // Windows only where a person can see them, by the card library's rule; otherwise
  // (offscreen, no display) the message boxes, the insert-card prompt and the card-kind
  // choice give their headless answers instead of waiting for a key nobody can press.
  if (VentanasConPantalla()) {
    InstalaCajaMensajeQt();
    InstalaDialogosEmision();
    InstalaVentanaQuilta();
    InstalaProgresoGrabador();
  }
  InstalaServicioEncoder();
  AtiendeSenales(&aplicacion);

  slForm formulario;
  std::unique_ptr<IconoBandeja> bandeja;
  if (IconoBandeja::Disponible()) bandeja = std::make_unique<IconoBandeja>();
  Main(formulario, bandeja.get());
  return QApplication::exec();
}
