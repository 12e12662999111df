#include "encoders/ACM218.h"

#include "encoders/BibliotecaHFReader.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/Grabador_ACM218.h"
#include "encoders/Horarios.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Utilidades.h"

#include <QDir>
#include <QStringList>

namespace {
// The reader of the current apartment and its library.
struct EstadoACM218 {
  std::unique_ptr<Grabador_ACM218> grabador;
  std::shared_ptr<BibliotecaHFReader> biblioteca;
  bool bibliotecaFijada = false;
  qint16 resultadoModulo = 0;
  // Set when the last card selection found another card than the one being written.
  QString otraTarjeta;
};

EstadoACM218& Modulo() { return DeApartamento<EstadoACM218>(); }

Grabador_ACM218& G() { return *Modulo().grabador; }

// What the card the reader has just selected is: 0 for the card expected, -30000 for a card
// of another kind or another card than the one being written, else the reader's result.
qint16 ExaminaSeleccion() {
  Modulo().otraTarjeta.clear();
  if (G().HayError()) return static_cast<qint16>(G().UltimoResultado());
  EstadoGrabador& e = Grabador();
  e.TipoTarjetaDetectada = G().TarjetaTipo();
  e.UIDTarjeta = G().TarjetaUID().TipoHexSep();
  if (e.TipoTarjetaEsperada != EstadoGrabador::CualquierTarjeta && e.TipoTarjetaDetectada != e.TipoTarjetaEsperada &&
      !ExisteFichero(QDir(CarpetaPrograma()).filePath(QStringLiteral("nocheckcards.txt"))))
    return ResultadoTarjeta::TarjetaDeOtroTipo;
  // The card is selected again before every key attempt and inside a re-key; a card moved
  // away and another brought into the field in between answers with its own UID.
  Modulo().otraTarjeta = OtraTarjetaQueLaEnCurso(e.UIDTarjeta);
  if (!Modulo().otraTarjeta.isEmpty()) return ResultadoTarjeta::TarjetaDeOtroTipo;
  return static_cast<qint16>(G().UltimoResultado());
}

}  // namespace

Grabador_ACM218* ACM218_Grabador() { return Modulo().grabador.get(); }
qint16 ACM218_ResultadoModulo() { return Modulo().resultadoModulo; }

void ACM218_FijaBiblioteca(std::shared_ptr<BibliotecaHFReader> b) {
  Modulo().biblioteca = std::move(b);
  Modulo().bibliotecaFijada = true;
}

void ReiniciaACM218() {
  Modulo().grabador.reset();
  Modulo().biblioteca.reset();
  Modulo().bibliotecaFijada = false;
  Modulo().resultadoModulo = 0;
  Modulo().otraTarjeta.clear();
}

qint16 ACM218_Conectar() {
  Claves().SectorAutenticado = 9999;
  if (!Modulo().grabador) {
    if (!Modulo().bibliotecaFijada && !Ajustes().BibliotecaHFReader.isEmpty())
      Modulo().biblioteca = CargaBibliotecaHFReader(Ajustes().BibliotecaHFReader);
    Modulo().grabador = std::make_unique<Grabador_ACM218>(Modulo().biblioteca);
    Modulo().grabador->ip(Ajustes().IPACM218);
    Modulo().grabador->Puerto(Ajustes().PuertoACM218);
  }
  if (G().Conectado()) return 0;
  G().Conectar();
  if (!G().HayError() && !Grabador().SoloConectarLector) Modulo().resultadoModulo = ACM218_CompruebaTarjeta();
  return static_cast<qint16>(G().UltimoResultado());
}

qint16 ACM218_CompruebaTarjeta() {
  G().ConectarTarjeta();
  return ExaminaSeleccion();
}

qint16 ACM218_Autorizar_Tarjeta(int sector, qint16 sinRecodificar) {
  EstadoClaves& c = Claves();
  if (!Modulo().grabador) return static_cast<qint16>(Grabador_ACM218::kSinLector);
  if (c.SectorAutenticado == sector) {
    Modulo().resultadoModulo = 0;
    return static_cast<qint16>(G().UltimoResultado());
  }
  // A copy: a re-key must not change the list being walked.
  const std::vector<EstadoClaves::EntradaClave> lista = c.ListaClaves;
  for (size_t i = 0; i < lista.size(); ++i) {
    // A failed Mifare login drops the card's selection: each key starts on a fresh one.
    Modulo().resultadoModulo = ACM218_CompruebaTarjeta();
    if (Modulo().resultadoModulo != 0) break;
    G().TipoKey(lista[i].tipo);
    G().TarjetaKey().TipoHexSep(lista[i].clave);
    G().AutorizarTarjeta(sector);
    if (G().HayError()) continue;
    c.ClaveAutenticada = lista[i].clave;
    c.TipoClaveAutenticada = lista[i].tipo;
    if (sinRecodificar != 0 || i == 0) break;
    CadenaHex primera;
    primera.TipoHexSep(lista.front().clave);
    // The re-key selects the card again after writing the new trailer: that selection is
    // compared like every other, so a card swapped in right then gets no login and no data.
    G().CambiarPwd(sector, primera, lista.front().tipo, [] {
      Modulo().resultadoModulo = ExaminaSeleccion();
      return Modulo().resultadoModulo == 0;
    });
    if (Modulo().resultadoModulo != 0 || !G().HayError()) break;
  }
  c.SectorAutenticado = (!G().HayError() && Modulo().resultadoModulo == 0) ? sector : 9999;
  return Modulo().resultadoModulo != 0 ? Modulo().resultadoModulo : static_cast<qint16>(G().UltimoResultado());
}

qint16 ACM218_Leer_Bloque_HEX(int sector, int bloque, QString& datos) {
  datos.clear();
  BloqueAbsoluto(sector, bloque);  // past block 255: an error before anything is sent
  Modulo().resultadoModulo = ACM218_Autorizar_Tarjeta(sector, -1);
  if (!Modulo().grabador) return Modulo().resultadoModulo;
  // A card of another kind is never read.
  if (Modulo().resultadoModulo == 0 && !G().HayError()) datos = G().LeerBloque(sector, bloque).TipoStr();
  return Modulo().resultadoModulo != 0 ? Modulo().resultadoModulo : static_cast<qint16>(G().UltimoResultado());
}

qint16 ACM218_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  if (permisoTrailer == 0 && sector != 0 && sector != 8 && sector != 9 && EsBloqueTrailer(sector, bloque)) {
    Modulo().resultadoModulo = 0;
    return Modulo().grabador && G().HayError() ? -1 : 0;
  }
  BloqueAbsoluto(sector, bloque);  // past block 255: an error before anything is sent
  if (TrailerQueBloquea(sector, bloque, AjustaBytes(datos, 16)))
    return ResultadoTarjeta::TrailerNoValido;
  // Written only when the login answered 0: a refused key, or the stale failure of an
  // earlier command on an open sector, sends no write.
  Modulo().resultadoModulo = ACM218_Autorizar_Tarjeta(sector, 0);
  if (!Modulo().grabador) return -1;
  // A card of another kind is that failure, not a success with nothing written.
  if (Modulo().resultadoModulo == ResultadoTarjeta::TarjetaDeOtroTipo) return ResultadoTarjeta::TarjetaDeOtroTipo;
  if (Modulo().resultadoModulo == 0) {
    CadenaHex d;
    d.TipoHexSep(AjustaBytes(datos, 16));
    G().GrabarBloque(sector, bloque, d);
    // A card that refused a command has dropped its login: the next one logs in again.
    if (G().HayError()) Claves().SectorAutenticado = 9999;
  }
  return G().HayError() || Modulo().resultadoModulo != 0 ? -1 : 0;
}

namespace {
// The driver's block write without permission for trailers, as the compositions take it.
qint16 BloqueSinPermiso(int sector, int bloque, const QString& datos) {
  return ACM218_Grabar_Bloque_HEX(sector, bloque, datos, 0);
}
}  // namespace

qint16 ACM218_Grabar_Sector_HEX(QString& datos, int sector) { return GrabaTresBloques(BloqueSinPermiso, datos, sector); }

qint16 ACM218_Grabar_Cadena_HEX(QString& datos, int sector, int bloque) {
  return GrabaRegistroConHorarios(BloqueSinPermiso, datos, sector, bloque);
}

void ACM218_AccionLed() {
  if (Modulo().grabador) G().LedAccion();
}

qint16 ControladorACM218::Conectar(qint16&) { return ACM218_Conectar(); }
qint16 ControladorACM218::Desconectar() { return 0; }
qint16 ControladorACM218::LeerBloque(int sector, int bloque, QString& datos) {
  return ACM218_Leer_Bloque_HEX(sector, bloque, datos);
}
qint16 ControladorACM218::GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  return ACM218_Grabar_Bloque_HEX(sector, bloque, datos, permisoTrailer);
}
qint16 ControladorACM218::GrabarRegistro32(const QString& datos, int sector, int bloque) {
  QString d = datos;
  return ACM218_Grabar_Cadena_HEX(d, sector, bloque);
}
qint16 ControladorACM218::GrabarSectorB(const QString& datos, int sector) {
  QString d = datos;
  return ACM218_Grabar_Sector_HEX(d, sector);
}
void ControladorACM218::AccionLedSector() { ACM218_AccionLed(); }
FalloGrabador ControladorACM218::UltimoFallo() const {
  const Grabador_ACM218* g = ACM218_Grabador();
  if (g == nullptr) return {PasoGrabador::Lector, Grabador_ACM218::kSinLector, 0, QStringLiteral("no reader opened")};
  if (!Modulo().otraTarjeta.isEmpty())
    return {PasoGrabador::Tarjeta, g->UltimoResultado(), g->UltimoError(), Modulo().otraTarjeta};
  return {PasoGrabador::Ninguno, g->UltimoResultado(), g->UltimoError(), g->TextoResultado()};
}
