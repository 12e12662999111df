#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// One program the watchdog keeps running: the file looked up in the watchdog's folder, the
// process name whose presence means it runs, the arguments after the program's path, and
// whether the cycle waits (at most 2 seconds) for it to end before going on.
struct EntradaVigilancia {
  QString fichero;
  QString procesoProbado;
  QStringList argumentos;
  bool esperaFin = false;
};

// The site's watch list, in the order of the cycle. On Linux the programs have no ".exe";
// the site's batch file is an executable boothrun and the program it guards is roomdesk.
QList<EntradaVigilancia> ListaVigilanciaSitio();

// The marker files of the watchdog's folder.
inline constexpr char16_t kMarcaEspera30[] = u"wait30.txt";
inline constexpr char16_t kMarcaEspera60[] = u"wait60.txt";
inline constexpr char16_t kMarcaIcono[] = u"iconosdllup.txt";

// How the watchdog ends: the tray menu's Exit, or another copy of it running on the
// machine (the status the interface program gives for the same reason).
namespace SalidaVigilante {
inline constexpr int Normal = 0;
inline constexpr int OtraCopia = 3;
}  // namespace SalidaVigilante

// Whether another copy of the watchdog (named nombrePropio) runs: when it does, says so on
// standard error, naming the other copy's process id and folder, so that the operator and a
// service manager's journal see why this one ends. An unreadable /proc raises RtError.
bool AvisaSiOtraCopia(const QString& nombrePropio);

// The delay before the first cycle (ms) that the marker files of a folder ask for: 30000
// with wait30.txt (even when wait60.txt is there too), 60000 with wait60.txt, else 0.
int RetrasoInicial(const QString& carpeta);

// The file of a folder whose name matches, its case as the folder listing returns it (an
// exact match first); "" when the folder holds none.
QString FicheroEnCarpeta(const QString& carpeta, const QString& nombre);

// The hidden form of the watchdog: the start delay, one watch cycle at load, then one
// every period. It reads nothing but the marker files of its folder and the process list.
class Vigilante final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(Vigilante)

 public:
  struct Opciones {
    QString carpeta;                           // the watchdog's own folder
    QString nombrePropio;                      // its own program name, for the copy count
    QList<EntradaVigilancia> lista = ListaVigilanciaSitio();
    int periodoMs = 10000;
    std::function<void(int ms)> duerme;        // the start delay; blocks the thread
    std::function<void(int codigo)> salir;     // Salir_UP: remove the icon and end with the status
  };

  explicit Vigilante(Opciones opciones);

  // The load: starts the tick timer, sleeps the start delay, runs one cycle.
  void Carga();
  // One watch cycle. False when it found another copy of the watchdog and ended this one.
  bool CicloVigilancia();

 private:
  Opciones op_;
  QTimer timerUP_;
  bool enCiclo_ = false;
  bool saliendo_ = false;
};
