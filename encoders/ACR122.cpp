#include "encoders/ACR122.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/Grabador_ACR122.h"
#include "encoders/Horarios.h"
#include "encoders/OperacionesTarjeta.h"
#include "shared/Apartamento.h"
#include "shared/CalculoCRC.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Utilidades.h"

#include <QDir>

#include <memory>

namespace {
// The reader of the current apartment.
struct EstadoACR122 {
  std::unique_ptr<Grabador_ACR122> grabador;
  qint32 resultadoModulo = 0;
  // Set when the last card selection found another card than the one being written.
  QString otraTarjeta;
};

EstadoACR122& Modulo() { return DeApartamento<EstadoACR122>(); }
InterfazPCSC* pcscParaNuevo = nullptr;

// A block write that failed because the card is of another kind is that failure, not a
// success with nothing written.
qint16 ResultadoEscritura() {
  if (Modulo().resultadoModulo == ResultadoTarjeta::TarjetaDeOtroTipo) return ResultadoTarjeta::TarjetaDeOtroTipo;
  return ACR122U_Grabador().HayError() ? -1 : 0;
}

const QString kCeros = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}  // namespace

Grabador_ACR122& ACR122U_Grabador() {
  if (!Modulo().grabador) Modulo().grabador = std::make_unique<Grabador_ACR122>(pcscParaNuevo);
  return *Modulo().grabador;
}

qint32 ACR122U_ResultadoModulo() { return Modulo().resultadoModulo; }

void ACR122U_FijaPCSC(InterfazPCSC* pcsc) { pcscParaNuevo = pcsc; }

void ReiniciaACR122() {
  Modulo().grabador.reset();
  Modulo().resultadoModulo = 0;
  Modulo().otraTarjeta.clear();
}

qint16 ACR122U_Inicializar() {
  Modulo().grabador = std::make_unique<Grabador_ACR122>(pcscParaNuevo);
  ACR122U_Desconectar();
  const qint32 r = ACR122U_Conectar();
  ACR122U_Desconectar();
  return (r == 0 || r == 1) ? 0 : 1;
}

qint32 ACR122U_Conectar() {
  Claves().SectorAutenticado = 9999;
  Grabador_ACR122& g = ACR122U_Grabador();
  if (g.Conectado()) return 0;
  g.GrabadorNombre(QStringLiteral("acr122"));
  g.Conectar();
  if (!g.HayError() && !Grabador().SoloConectarLector) Modulo().resultadoModulo = ACR122U_CompruebaTarjeta();
  return g.UltimoResultado();
}

void ACR122U_Desconectar() {
  Claves().SectorAutenticado = 9999;
  ACR122U_Grabador().Desconectar();
}

qint16 ACR122U_DetectaTarjeta() {
  qint32 r = ACR122U_Conectar();
  Modulo().resultadoModulo = r;
  if (r == 0) {
    r = ACR122U_CompruebaTarjeta();
    Modulo().resultadoModulo = r;
  }
  return static_cast<qint16>(r);
}

namespace {
// What the card the reader has just selected is: 0 for the card expected, -30000 for a card
// of another kind or another card than the one being written, else the reader's result.
qint32 ExaminaSeleccion() {
  Grabador_ACR122& g = ACR122U_Grabador();
  Modulo().otraTarjeta.clear();
  if (!g.HayError()) {
    EstadoGrabador& e = Grabador();
    e.TipoTarjetaDetectada = g.TarjetaTipo();
    e.UIDTarjeta = g.TarjetaUID().TipoHexSep();
    if (e.TipoTarjetaEsperada != EstadoGrabador::CualquierTarjeta && e.TipoTarjetaDetectada != e.TipoTarjetaEsperada &&
        !ExisteFichero(QDir(CarpetaPrograma()).filePath(QStringLiteral("nocheckcards.txt"))))
      return ResultadoTarjeta::TarjetaDeOtroTipo;
    // The card is selected again before every key attempt, and pcscd does not notice every
    // card swapped in between: whatever answers must be the card being written.
    Modulo().otraTarjeta = OtraTarjetaQueLaEnCurso(e.UIDTarjeta);
    if (!Modulo().otraTarjeta.isEmpty()) return ResultadoTarjeta::TarjetaDeOtroTipo;
  }
  return g.UltimoResultado();
}
}  // namespace

qint32 ACR122U_CompruebaTarjeta() {
  ACR122U_Grabador().ConectarTarjeta();
  return ExaminaSeleccion();
}

qint32 ACR122U_Autorizar_Tarjeta(int sector, qint16 sinRecodificar) {
  EstadoClaves& c = Claves();
  Grabador_ACR122& g = ACR122U_Grabador();
  // The sector is still open on the card: nothing to send, and an earlier failure of
  // another command is no failure of this login.
  if (c.SectorAutenticado == sector) {
    Modulo().resultadoModulo = 0;
    return 0;
  }
  // A copy: a re-key must not change the list being walked.
  const std::vector<EstadoClaves::EntradaClave> lista = c.ListaClaves;
  for (size_t i = 0; i < lista.size(); ++i) {
    // Each attempt starts on a freshly selected card, as a failed Mifare login requires.
    Modulo().resultadoModulo = ACR122U_CompruebaTarjeta();
    if (Modulo().resultadoModulo != 0) break;
    g.TipoKey(lista[i].tipo);
    g.TarjetaKey().TipoHexSep(lista[i].clave);
    g.AutorizarTarjeta(sector);
    if (g.HayError()) continue;
    c.ClaveAutenticada = lista[i].clave;
    c.TipoClaveAutenticada = lista[i].tipo;
    if (sinRecodificar != 0 || i == 0) break;
    CadenaHex primera;
    primera.TipoHexSep(lista.front().clave);
    // The re-key selects the card again after writing the new trailer: that selection is
    // compared like every other, so a card swapped in right then gets no login and no data.
    g.CambiarPwd(sector, primera, lista.front().tipo, [] {
      Modulo().resultadoModulo = ExaminaSeleccion();
      return Modulo().resultadoModulo == 0;
    });
    if (Modulo().resultadoModulo != 0 || !g.HayError()) break;
  }
  c.SectorAutenticado = (!g.HayError() && Modulo().resultadoModulo == 0) ? sector : 9999;
  return Modulo().resultadoModulo != 0 ? Modulo().resultadoModulo : g.UltimoResultado();
}

qint16 ACR122U_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  if (permisoTrailer == 0 && sector != 0 && sector != 8 && sector != 9 && EsBloqueTrailer(sector, bloque)) {
    Modulo().resultadoModulo = 0;
    return ResultadoEscritura();
  }
  Modulo().resultadoModulo = ACR122U_Autorizar_Tarjeta(sector, 0);
  if (Modulo().resultadoModulo == 0) {
    CadenaHex d;
    d.TipoHexSep(AjustaBytes(datos, 16));
    Grabador_ACR122& g = ACR122U_Grabador();
    g.GrabarBloque(sector, bloque, d);
    // A card that refused a command has dropped its login: the next one logs in again.
    if (g.HayError()) Claves().SectorAutenticado = 9999;
  }
  return ResultadoEscritura();
}

qint32 ACR122U_Leer_Bloque_HEX(int sector, int bloque, QString& datos) {
  datos.clear();
  Modulo().resultadoModulo = ACR122U_Autorizar_Tarjeta(sector, -1);
  Grabador_ACR122& g = ACR122U_Grabador();
  if (Modulo().resultadoModulo == 0) {
    datos = g.LeerBloque(sector, bloque).TipoStr();
    if (g.HayError()) Claves().SectorAutenticado = 9999;
  }
  return Modulo().resultadoModulo != 0 ? Modulo().resultadoModulo : g.UltimoResultado();
}

namespace {
// The driver's block write without permission for trailers, as the compositions take it.
qint16 BloqueSinPermiso(int sector, int bloque, const QString& datos) {
  return ACR122U_Grabar_Bloque_HEX(sector, bloque, datos, 0);
}
}  // namespace

qint16 ACR122U_Grabar_Cadena_HEX(QString& datos, int sector, int bloque) {
  return GrabaRegistroConHorarios(BloqueSinPermiso, datos, sector, bloque);
}

qint16 ACR122U_Cambiar_Claves(QString& datos, int sector, int bloque) {
  datos = (datos + u' ' + ChecksumXorHex(datos)).trimmed();
  while (datos.size() < 47) datos = datos.trimmed() + QStringLiteral(" 00");
  datos = datos.left(47);
  qint16 r = ACR122U_Grabar_Bloque_HEX(sector, bloque, datos, 0);
  if (r == 0 && ACR122U_Grabador().TipoKey() == u"A") {
    const QString trailer = TrailerAlmacenado(sector);
    if (!trailer.isEmpty()) r = ACR122U_Grabar_Bloque_HEX(sector, 3, trailer, -1);
  }
  return r;
}

qint16 ACR122U_Grabar_Sector_HEX2(QString& datos, int sector) {
  return GrabaTresBloques(BloqueSinPermiso, datos, sector);
}

qint16 ACR122U_Grabar_Sector_HEX(QString& datos, int sector) { return ACR122U_Grabar_Sector_HEX2(datos, sector); }

qint16 ACR122U_Borrar_Tarjeta(const QString& datosBloque) { return BorraTarjetaConBloque(BloqueSinPermiso, datosBloque); }

qint16 ACR122U_Grabar_Registro(QString& datos, int primerSector) {
  return GrabaRegistroLargo(BloqueSinPermiso, datos, primerSector);
}

qint32 ControladorACR122::Inicializa() { return ACR122U_Inicializar(); }
qint16 ControladorACR122::Conectar(qint16&) { return static_cast<qint16>(ACR122U_Conectar()); }
qint16 ControladorACR122::Desconectar() {
  ACR122U_Desconectar();
  return 0;
}
qint16 ControladorACR122::DetectaTarjeta() { return ACR122U_DetectaTarjeta(); }
qint16 ControladorACR122::LeerBloque(int sector, int bloque, QString& datos) {
  return static_cast<qint16>(Grabador_ACR122::ResultadoCorto(ACR122U_Leer_Bloque_HEX(sector, bloque, datos)));
}
qint16 ControladorACR122::GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  return ACR122U_Grabar_Bloque_HEX(sector, bloque, datos, permisoTrailer);
}
qint16 ControladorACR122::GrabarRegistro32(const QString& datos, int sector, int bloque) {
  QString d = datos;
  return ACR122U_Grabar_Cadena_HEX(d, sector, bloque);
}
qint16 ControladorACR122::GrabarBloqueChecksum(const QString& datos, int sector, int bloque) {
  QString d = datos;
  return ACR122U_Cambiar_Claves(d, sector, bloque);
}
qint16 ControladorACR122::GrabarSector(const QString& datos, int sector) {
  QString d = datos;
  return ACR122U_Grabar_Sector_HEX2(d, sector);
}
qint16 ControladorACR122::GrabarSectorB(const QString& datos, int sector) {
  QString d = datos;
  return ACR122U_Grabar_Sector_HEX(d, sector);
}
qint16 ControladorACR122::InicializaTarjeta(const QString& bloque) { return ACR122U_Borrar_Tarjeta(bloque); }
qint16 ControladorACR122::GrabarCadenaLarga(const QString& datos, int primerSector) {
  QString d = datos;
  return ACR122U_Grabar_Registro(d, primerSector);
}
FalloGrabador ControladorACR122::UltimoFallo() const {
  const qint32 codigo = ACR122U_Grabador().UltimoResultadoLONG();
  const qint32 modulo = Modulo().resultadoModulo;
  QString texto = static_cast<quint32>(codigo) > Grabador_ACR122::kBaseErroresPCSC
                      ? Grabador_ACR122::GetScardErrMsgLONG(codigo)
                      : QStringLiteral("status %1").arg(codigo);
  if (codigo == Grabador_ACR122::kRespuestaSinPalabra) texto = QStringLiteral("an answer without a status word");
  if (codigo == Grabador_ACR122::kBloqueIncompleto)
    texto = QStringLiteral("a block read answered without its 16 bytes");
  if (modulo == ResultadoTarjeta::TarjetaDeOtroTipo)
    texto = Modulo().otraTarjeta.isEmpty() ? QStringLiteral("another kind of card on the reader")
                                           : Modulo().otraTarjeta;
  return {PasoGrabador::Ninguno, codigo, modulo, texto};
}
