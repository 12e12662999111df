#pragma once

#include <QString>

#include <functional>

class slForm;

// What start-up and shut-down ask of the notification-area icon (the program's forms
// live apart from the core; without a display there is none).
class BandejaPrograma {
 public:
  virtual ~BandejaPrograma() = default;
  virtual void RotulaMenu(const QString& salir, const QString& cerrarMenu) = 0;
  virtual void MuestraIcono(const QString& consejo) = 0;
  virtual void QuitaIcono() = 0;
};

// How the process ends, for the watchdog and the operator.
namespace CodigoSalida {
constexpr int Normal = 0;
// The lock database could not be opened or was lost: its server not reached or gone, its
// file missing or unusable (a share not yet mounted, a file being restored). A new start
// may find it back, so a service manager tries again.
constexpr int SinBaseDatos = 1;
constexpr int SinEscucha = 2;    // the PMS port could not be listened on
constexpr int YaEnMarcha = 3;    // another copy of the program runs
constexpr int Fallo = 4;         // a start-up or shut-down step failed beyond repair
// A fault that a new start meets again until a person mends it: cfg.xml or secrets.xml
// cannot be used, a MariaDB site without its secrets.xml, LANG.GLF missing or unusable,
// the program folder or the lock database that cannot be written, Qt's MySQL driver not
// installed, the server refusing the account or its database. A service manager is told
// not to try again (the value a configuration error has in sysexits.h).
constexpr int RequierePersona = 78;
constexpr int SinEscritura = RequierePersona;  // the program folder or the lock database cannot be written
}  // namespace CodigoSalida

// The program's start: refuses a second copy (naming its process and folder), ends when its
// folder or the lock database cannot be written, runs the application initialisation,
// listens on the PMS port, labels the tray menu, logs the port and shows the icon when the
// marker file iconosdll.txt asks for it. Returns with the program serving, or after Salir_App.
void Main(slForm& formulario, BandejaPrograma* bandeja);

// The one orderly way out: stops listening, says LE to every connected PMS, closes every
// connection and ends the process with the code. A second call while one runs returns.
void Salir_App(int codigo = CodigoSalida::Normal);

bool Saliendo();

// Test seams: how the process ends (the default ends it at once), and a clean state.
void FijaFinProceso(std::function<void(int)> fin);
void FijaFormularioPrincipal(slForm* formulario, BandejaPrograma* bandeja);
void ReiniciaPrincipal();
