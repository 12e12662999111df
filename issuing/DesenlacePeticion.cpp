#include "issuing/DesenlacePeticion.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/ResultadoPeticion.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "platform/PruebaEscritura.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

using Parada = DesenlacePeticion::Parada;
using Estancia = DesenlacePeticion::Estancia;

QString Tarjetas(qsizetype n) { return n == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(n); }

QString ConPorque(const QString& frase, const QString& porque) {
  return porque.isEmpty() ? frase : frase + QStringLiteral(": ") + porque;
}

// "card 3" / "cards 2 and 3" / "cards 1, 2 and 4".
QString NumerosTarjetas(const std::vector<int>& numeros) {
  if (numeros.size() == 1) return QStringLiteral("card %1").arg(numeros.front());
  QStringList lista;
  for (size_t i = 0; i + 1 < numeros.size(); ++i) lista << QString::number(numeros[i]);
  return QStringLiteral("cards %1 and %2").arg(lista.join(QStringLiteral(", "))).arg(numeros.back());
}

using Filas = TarjetaHecha::Filas;

// The numbers of the cards made whose operation-log rows came to this.
std::vector<int> ConFilas(const DesenlacePeticion& d, Filas filas) {
  std::vector<int> numeros;
  for (const TarjetaHecha& t : d.hechas)
    if (t.filas == filas) numeros.push_back(t.numero);
  return numeros;
}

// Why the request stopped at card n, a card not made.
QString CartaNoHecha(const DesenlacePeticion& d) {
  const int n = d.tarjeta > 0 ? d.tarjeta : static_cast<int>(d.hechas.size()) + 1;
  switch (d.parada) {
    case Parada::TiempoAgotado:
      return QStringLiteral("card %1 not written: no card was presented in time").arg(n);
    case Parada::Cancelado:
      return QStringLiteral("card %1 not written: the operator cancelled it").arg(n);
    case Parada::Terminando:
      return QStringLiteral("card %1 not made: the program is ending").arg(n);
    default:
      return ConPorque(QStringLiteral("card %1 not written").arg(n), d.porque);
  }
}

// One record of the cards made that is not surely in, and why.
struct Falta {
  QString que;
  bool incierta;  // it may be in
  QString porque;
};

// The operation-log rows of these cards: "its"/"their" rows when they are every card made.
QString FilasDe(const DesenlacePeticion& d, const std::vector<int>& numeros) {
  if (numeros.size() == d.hechas.size())
    return numeros.size() == 1 ? QStringLiteral("its operation-log rows") : QStringLiteral("their operation-log rows");
  return QStringLiteral("the operation-log rows of ") + NumerosTarjetas(numeros);
}

// The cards' rows not surely in, those missing first.
std::vector<Falta> FaltasDeFilas(const DesenlacePeticion& d) {
  std::vector<Falta> faltas;
  for (const bool incierta : {false, true}) {
    const std::vector<int> numeros = ConFilas(d, incierta ? Filas::Inciertas : Filas::NoEscritas);
    if (!numeros.empty()) faltas.push_back({FilasDe(d, numeros), incierta, d.porqueFilasLog});
  }
  return faltas;
}

// "the stay and the operation-log rows of card 2 not recorded: why; ... may not be recorded:
// why": records alike in doubt and reason share their clause.
QString DiceFaltas(const std::vector<Falta>& faltas) {
  QStringList clausulas;
  for (size_t i = 0; i < faltas.size();) {
    QStringList que{faltas[i].que};
    size_t j = i + 1;
    for (; j < faltas.size() && faltas[j].incierta == faltas[i].incierta && faltas[j].porque == faltas[i].porque; ++j)
      que << faltas[j].que;
    const QString como = faltas[i].incierta ? QStringLiteral(" may not be recorded") : QStringLiteral(" not recorded");
    clausulas << ConPorque(que.join(QStringLiteral(" and ")) + como, faltas[i].porque);
    i = j;
  }
  return clausulas.join(QStringLiteral("; "));
}

// What of the cards made is missing or in doubt, when the request made all it asked for (or
// failed after its last card).
QString RegistrosDeTodas(const DesenlacePeticion& d, const QString& hechas) {
  const size_t k = d.hechas.size();
  const bool sinEstancia = d.estancia == Estancia::NoGuardada || d.estancia == Estancia::SinIntentar;
  // A stay not tried: the failure that came first is why.
  const QString porqueEstancia = d.estancia == Estancia::SinIntentar ? d.porque : d.porqueEstancia;
  const size_t sinFilas = ConFilas(d, Filas::NoEscritas).size();
  const size_t dudosas = ConFilas(d, Filas::Inciertas).size();
  // Nothing records them: the words the PMS has relied on since cards could be made and
  // not recorded.
  if (sinEstancia && sinFilas == k) return ConPorque(hechas + QStringLiteral(" and not recorded"), porqueEstancia);
  // Nothing surely records them, and some of it may: the stay's commit lost with the
  // server, or rows sent to it.
  if ((d.estancia == Estancia::Incierta && sinFilas == 0) || (d.estancia != Estancia::Guardada && dudosas > 0 &&
                                                               sinFilas + dudosas == k))
    return ConPorque(hechas + QStringLiteral(" and may not be recorded"),
                     porqueEstancia.isEmpty() ? d.porqueFilasLog : porqueEstancia);
  std::vector<Falta> faltas;
  if (d.estancia != Estancia::Guardada) faltas.push_back({QStringLiteral("the stay"), !sinEstancia, porqueEstancia});
  for (Falta& f : FaltasDeFilas(d)) faltas.push_back(std::move(f));
  if (faltas.empty()) return QString();
  // The stay in doubt goes with the rows in doubt.
  std::stable_sort(faltas.begin(), faltas.end(),
                   [](const Falta& a, const Falta& b) { return !a.incierta && b.incierta; });
  return hechas + QStringLiteral(", ") + DiceFaltas(faltas);
}

// The cards made before the request stopped: their count, the card that was not made and
// why, and what of the made ones is missing.
QString RegistrosDeParte(const DesenlacePeticion& d) {
  const qsizetype k = static_cast<qsizetype>(d.hechas.size());
  const QString hechas = QStringLiteral("%1 of %2 cards made").arg(k).arg(std::max<qsizetype>(d.pedidas, k + 1));
  const QString ellas = k == 1 ? QStringLiteral("the 1 made") : QStringLiteral("the %1 made").arg(k);
  const QString noRegistradas = k == 1 ? QStringLiteral(" is not recorded") : QStringLiteral(" are not recorded");
  const size_t sinFilas = ConFilas(d, Filas::NoEscritas).size();
  const size_t dudosas = ConFilas(d, Filas::Inciertas).size();
  // A reason the stop has given already is not said twice.
  const QString porqueFilas = d.porqueFilasLog == d.porque ? QString() : d.porqueFilasLog;
  QString resto;
  if (d.estancia == Estancia::NoGuardada) {
    resto = ConPorque(ellas + noRegistradas, d.porqueEstancia == d.porque ? QString() : d.porqueEstancia);
  } else if (d.estancia == Estancia::Incierta) {
    resto = ConPorque(ellas + QStringLiteral(" may not be recorded"), d.porqueEstancia);
  } else if (sinFilas == d.hechas.size()) {
    // No stay and no operation-log rows: nothing records them.
    resto = ConPorque(ellas + noRegistradas, porqueFilas);
  } else if (sinFilas + dudosas == d.hechas.size()) {
    // No stay, and their rows only perhaps.
    resto = ConPorque(ellas + QStringLiteral(" may not be recorded"), porqueFilas);
  } else {
    resto = QStringLiteral("no stay recorded for ") + ellas;
    if (d.FilasIncompletas()) resto += QStringLiteral("; ") + DiceFaltas(FaltasDeFilas(d));
  }
  return hechas + QStringLiteral("; ") + CartaNoHecha(d) + QStringLiteral("; ") + resto;
}

// The status of the step that stopped the request (before any record is looked at).
qint16 EstadoDeParada(Parada p) {
  switch (p) {
    case Parada::Ninguna:
      return EstadoPeticion::Hecho;
    case Parada::HabitacionDesconocida:
    case Parada::HabitacionPrivada:
    case Parada::Terminando:
    case Parada::SinGrabador:
    case Parada::TarjetaNoEscrita:
    // Nothing is wrong with the request or the program: the PMS may ask again.
    case Parada::BloqueoAjeno:
      return EstadoPeticion::NoHecho;
    case Parada::CantidadRechazada:
    case Parada::DatosRechazados:
      return EstadoPeticion::Rechazada;
    case Parada::TiempoAgotado:
      return EstadoPeticion::TiempoAgotado;
    case Parada::Cancelado:
      return EstadoPeticion::Cancelado;
    case Parada::BaseDatosPerdida:
    case Parada::AjustesIlegibles:
      return EstadoPeticion::SinBaseDatos;
    case Parada::NoEsTarjetaHuesped:
      return EstadoPeticion::NoEsHuesped;
    case Parada::CamposErroneos:
      return EstadoPeticion::CamposErroneos;
    case Parada::OtraOperacion:
    case Parada::FalloInterno:
      break;
  }
  return EstadoPeticion::FalloInterno;
}

// The words of a request that made no card.
QString PalabrasSinTarjetas(const DesenlacePeticion& d) {
  switch (d.parada) {
    case Parada::HabitacionDesconocida:
      return QStringLiteral("room not found: ") + d.porque;
    case Parada::HabitacionPrivada:
      return QStringLiteral("private room: ") + d.porque;
    case Parada::Terminando:
      return QStringLiteral("the program is ending");
    case Parada::OtraOperacion:
      return QStringLiteral("no card made: another card operation is in progress");
    case Parada::TarjetaNoEscrita:
      return d.pedidas > 1 ? QStringLiteral("no card made; ") + CartaNoHecha(d) : CartaNoHecha(d);
    case Parada::SinGrabador:
    case Parada::BloqueoAjeno:
    case Parada::FalloInterno:
      return ConPorque(QStringLiteral("no card made"), d.porque);
    case Parada::TiempoAgotado:
    case Parada::Cancelado:
    case Parada::NoEsTarjetaHuesped:
    case Parada::CamposErroneos:
    case Parada::Ninguna:
      return QString();
    case Parada::CantidadRechazada:
    case Parada::DatosRechazados:
    case Parada::BaseDatosPerdida:
    case Parada::AjustesIlegibles:
      break;
  }
  return d.porque;
}

// Where the file database lies, or the server that holds it.
QString NombreBD() {
  const QString lugar = LugarBD();
  if (lugar.isEmpty()) return QStringLiteral("the lock database");
  return (ModoMySQL() ? QStringLiteral("the lock database on ") : QStringLiteral("the lock database ")) + lugar;
}

}  // namespace

bool DesenlacePeticion::FilasIncompletas() const {
  return std::any_of(hechas.begin(), hechas.end(), [](const TarjetaHecha& t) { return t.filas != Filas::Escritas; });
}

QString DichoPeticion::Frase() const {
  if (palabras.isEmpty()) return palabras;
  return palabras.front().toUpper() + palabras.mid(1);
}

DichoPeticion DiceDesenlace(const DesenlacePeticion& d) {
  DichoPeticion dicho;
  const qsizetype k = static_cast<qsizetype>(d.hechas.size());
  qint16 estado = EstadoDeParada(d.parada);
  if (d.baseDatosPerdida) estado = EstadoPeticion::SinBaseDatos;
  if (k == 0) {
    dicho.estado = estado;
    dicho.palabras = PalabrasSinTarjetas(d);
    // 99 has no text of its own; a settings file that cannot be read is no lost database.
    dicho.solas = estado == EstadoPeticion::FalloInterno || d.parada == Parada::AjustesIlegibles;
    if (dicho.solas) dicho.palabras = dicho.Frase();
    return dicho;
  }
  // Cards exist: their records decide a request nothing stopped.
  if (estado == EstadoPeticion::Hecho && (d.estancia != Estancia::Guardada || d.FilasIncompletas()))
    estado = EstadoPeticion::FalloInterno;
  dicho.estado = estado;
  const QString hechas = k < d.pedidas ? QStringLiteral("%1 of %2 cards made").arg(k).arg(d.pedidas)
                                       : Tarjetas(k) + QStringLiteral(" made");
  if (d.tarjeta > 0 && k < std::max(d.pedidas, d.tarjeta))
    dicho.palabras = RegistrosDeParte(d);
  else
    dicho.palabras = RegistrosDeTodas(d, hechas);
  // A refusal's text would deny the cards that exist; the fixed texts of a timeout, a
  // cancel and a lost database stay true and come first.
  dicho.solas = estado != EstadoPeticion::Hecho && estado != EstadoPeticion::TiempoAgotado &&
                estado != EstadoPeticion::Cancelado && estado != EstadoPeticion::SinBaseDatos;
  if (dicho.solas) dicho.palabras = dicho.Frase();
  return dicho;
}

void NombraTarjetas(const DesenlacePeticion& d, const QString& habitacion, bool faltaSecuencia) {
  if (d.hechas.empty()) return;
  const QString validez = QStringLiteral("valid from %1 %2 to %3 %4")
                              .arg(CamposTarjeta[2], CamposTarjeta[4], CamposTarjeta[5], CamposTarjeta[7]);
  const QString estancia =
      faltaSecuencia ? QStringLiteral("the stay and the room's sequence") : QStringLiteral("the stay");
  const int pedidas = std::max<int>(d.pedidas, static_cast<int>(d.hechas.size()));
  for (const TarjetaHecha& t : d.hechas) {
    // What of the card's records is surely missing, and what may be.
    QStringList falta, duda;
    if (t.filas == Filas::NoEscritas) falta << QStringLiteral("its operation-log rows");
    if (t.filas == Filas::Inciertas) duda << QStringLiteral("its operation-log rows");
    if (d.estancia == Estancia::Incierta)
      duda << estancia;
    else if (d.estancia != Estancia::Guardada)
      falta << estancia;
    if (falta.isEmpty() && duda.isEmpty()) continue;
    const QString como =
        falta.isEmpty() ? QStringLiteral("made and may not be recorded") : QStringLiteral("made and not recorded");
    QString que = (falta.isEmpty() ? duda : falta).join(QStringLiteral(", "));
    if (!falta.isEmpty() && !duda.isEmpty()) que += QStringLiteral("; in doubt: ") + duda.join(QStringLiteral(", "));
    const QString linea = QStringLiteral("Card %1 of %2 %3 (%4): room %5, UID %6, %7")
                              .arg(t.numero)
                              .arg(pedidas)
                              .arg(como, que, habitacion, t.uid.isEmpty() ? QStringLiteral("none reported") : t.uid,
                                   validez);
    GrabaError(QStringLiteral("TarjetaUsuario"), linea);
    std::fprintf(stderr, "%s\n", qPrintable(linea));
  }
  std::fflush(stderr);
}

QString FicheroBDNoEscribible() {
  if (ModoMySQL()) return QString();
  const QString fichero = Ajustes().FicheroBD;
  // A missing file is no refused write: the opening says so itself.
  if (fichero.isEmpty() || !QFileInfo::exists(fichero)) return QString();
  // SQLite makes its journal beside the file for every write and refuses one that is there
  // as something else (planted as a link, a folder).
  const QString diario = fichero + QStringLiteral("-journal");
  const QFileInfo infoDiario(diario);
  if (infoDiario.isSymLink())
    return NombreBD() + QStringLiteral(" cannot be written: its journal ") + diario +
           QStringLiteral(" is a symbolic link, which the database engine does not write through");
  if (infoDiario.exists() && !infoDiario.isFile())
    return NombreBD() + QStringLiteral(" cannot be written: its journal ") + diario + QStringLiteral(" is not a file");
  // The kernel is asked: opening the file here and closing it would drop the locks SQLite
  // holds on it in this process.
  const QString fallo = FalloEscrituraFichero(fichero);
  if (fallo.isEmpty()) return QString();
  return NombreBD() + QStringLiteral(" cannot be written: ") + fallo;
}

QString EscrituraRechazada(const RtError& e) {
  if (ModoMySQL()) return QString();
  // SQLite: read-only, I/O error, cannot open, no permission (the extended codes too).
  const int base = e.Numero & 0xFF;
  if (base != 8 && base != 10 && base != 14 && base != 3) return QString();
  const QString fichero = FicheroBDNoEscribible();
  if (!fichero.isEmpty()) return fichero;
  // The file itself can be written: its folder (where the journal is made) or the disk refused.
  const QString carpeta = Ajustes().FicheroBD.isEmpty() ? QString() : QFileInfo(Ajustes().FicheroBD).absolutePath();
  const QString fallo = carpeta.isEmpty() ? QString() : FalloEscrituraCarpeta(carpeta);
  if (!fallo.isEmpty())
    return NombreBD() + QStringLiteral(" cannot be written: no file can be made in its folder ") + carpeta +
           QStringLiteral(" (") + fallo + u')';
  return NombreBD() + QStringLiteral(" cannot be written: ") + e.Descripcion;
}

QString PalabrasBaseDatosPerdida() {
  return NombreBD() + (ModoMySQL() ? QStringLiteral(" cannot be reached") : QStringLiteral(" is not open"));
}

QString PalabrasDeError(const RtError& e) {
  if (e.Numero == 0 || e.Numero == Errores::ObjetoNoFijado) return NombreBD() + QStringLiteral(" is not open");
  if (ModoMySQL() && EsConexionPerdida(e.Numero)) return PalabrasBaseDatosPerdida();
  const QString escritura = EscrituraRechazada(e);
  if (!escritura.isEmpty()) return escritura;
  return e.Descripcion;
}
