/*
 * Drives a card reader through the ACR120 library: it opens a port, selects a card, logs in to a
 * sector and reads or writes blocks of 16 bytes. A block write goes through the sector login,
 * which selects the card, tries the site's keys in order and re-keys the sector before any data is
 * sent. The open sector is remembered in Claves() and the key type for the next login in
 * Grabador(), so a step that loses the login has to set the sector back to 9999. Block operations
 * do not open the reader themselves, so a connect has to come first. The longer writes hand
 * BloqueSinPermiso to shared routines, and the controller class at the end forwards to these
 * functions.
 */
#include "encoders/ACR120.h"

#include "encoders/BibliotecaACR120.h"
#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/Horarios.h"
#include "encoders/OperacionesTarjeta.h"
#include "encoders/ProgresoGrabador.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Apartamento.h"
#include "shared/CalculoCRC.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Conversiones.h"
#include "shared/Utilidades.h"

#include <QDir>
#include <QStringList>

namespace {
// The reader of the current apartment and its library.
struct EstadoACR120 {
  std::shared_ptr<BibliotecaACR120> biblioteca;
  // Set once a load was tried or a library was handed in, so a null library stays null and is not
  // looked for again.
  bool bibliotecaBuscada = false;
  qint16 manejador = 0;
  // A value from 0 to 7 names one port; 8 or more makes the next connect try them all.
  int puerto = 0;
  bool conectado = false;
  // Overwritten by each call that goes through Llamada; UltimoFallo hands it out.
  FalloGrabador ultimaLlamada;
};

EstadoACR120& Modulo() { return DeApartamento<EstadoACR120>(); }


const QString kCeros = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

BibliotecaACR120* Biblioteca() {
  if (!Modulo().biblioteca && !Modulo().bibliotecaBuscada) {
    // Set before the load, so a library that fails to load is not loaded again on each call.
    Modulo().bibliotecaBuscada = true;
    if (!Ajustes().BibliotecaACR120.isEmpty()) Modulo().biblioteca = CargaBibliotecaACR120(Ajustes().BibliotecaACR120);
  }
  return Modulo().biblioteca.get();
}

// Every library call leaves its step and result: the library's failure codes tell no more
// than that, the step does (a failed open or selection has lost the card, a failed login
// or block command is the card's refusal).
qint16 Llamada(PasoGrabador paso, const char* funcion, qint16 r) {
  // The library call is an argument, so it has already run when its result is stored here.
  // Successes are stored too: a read answered with 0 replaces an earlier failure.
  Modulo().ultimaLlamada = {paso, r, 0, QStringLiteral("%1 answered %2").arg(QLatin1String(funcion)).arg(r)};
  return r;
}

QByteArray Bytes(const QString& hexEspaciado, int n) {
  QByteArray b = QByteArray::fromHex(AjustaBytes(hexEspaciado, n).remove(u' ').toLatin1());
  // fromHex skips characters that are not hex digits, so the length is forced here: the library
  // gets a pointer without a size and must find n bytes behind it.
  b.resize(n, '\0');
  return b;
}


// The key type is not a parameter: it is taken from CodigoTipoClave, which the caller has to set
// first. The key is brought to 6 bytes.
qint16 Login(int sector, const QString& clave) {
  const QByteArray k = Bytes(clave, 6);
  return Llamada(PasoGrabador::Clave, "ACR120_Login",
                 Biblioteca()->Login(Modulo().manejador, static_cast<quint8>(GrupoInicialSector(sector)),
                                     static_cast<quint8>(Grabador().CodigoTipoClave), 0,
                                     reinterpret_cast<const quint8*>(k.constData())));
}

// The block write itself. A trailer whose access bytes break the Mifare rule would lock
// its sector for good on a real card: it is refused before it reaches the reader.
qint16 Escribe(int sector, int bloque, const QString& datos) {
  const QString d = AjustaBytes(datos, 16);
  // Checked here as well as in the block write, because a re-key comes straight to this function.
  if (TrailerQueBloquea(sector, bloque, d)) return ResultadoTarjeta::TrailerNoValido;
  const int absoluto = BloqueAbsoluto(sector, bloque);  // past block 255: an error, never a wrap
  const QByteArray b = Bytes(d, 16);
  return Llamada(PasoGrabador::Bloque, "ACR120_Write",
                 Biblioteca()->Write(Modulo().manejador, static_cast<quint8>(absoluto),
                                     reinterpret_cast<const quint8*>(b.constData())));
}

}  // namespace

void ACR120U_FijaBiblioteca(std::shared_ptr<BibliotecaACR120> b) {
  Modulo().biblioteca = std::move(b);
  Modulo().bibliotecaBuscada = true;
}

void ACR120U_Reinicia() {
  Modulo().biblioteca.reset();
  Modulo().bibliotecaBuscada = false;
  Modulo().manejador = 0;
  Modulo().puerto = 0;
  Modulo().conectado = false;
  Modulo().ultimaLlamada = {};
}

int ACR120U_Puerto() { return Modulo().puerto; }

// Sets port 8 so that the connect searches ports 0 to 7. The port that opens replaces the 8, and
// later connects go straight to it.
qint16 ReiniciaACR120() {
  ACR120U_Desconectar();
  Modulo().puerto = 8;
  const qint16 r = ACR120U_Conectar();
  ACR120U_Desconectar();
  return (r == 0 || r == 1) ? 0 : 1;
}

qint16 ACR120U_Conectar() {
  // Forgets the open sector even when the reader is already connected, so the next block operation
  // selects the card and logs in again.
  Claves().SectorAutenticado = 9999;
  if (Modulo().conectado) return 0;
  qint16 r = kACR120SinLector;
  if (Biblioteca() == nullptr) return Llamada(PasoGrabador::Lector, "ACR120_Open", r);
  // With puerto at 3 the loop tries port 3 alone; with 8 it runs from 0 to 7 and stops at the
  // first port that answers 0.
  const int desde = Modulo().puerto >= 8 ? 0 : Modulo().puerto, hasta = Modulo().puerto >= 8 ? 7 : Modulo().puerto;
  int abierto = -1;
  for (int p = desde; p <= hasta; ++p) {
    const qint16 h = Biblioteca()->Open(static_cast<qint16>(p));
    Modulo().manejador = h;
    if (h < 1) {
      r = h;
      if (h == 0) {
        Modulo().conectado = true;
        abierto = p;
        break;
      }
    }
  }
  Llamada(PasoGrabador::Lector, "ACR120_Open", r);
  if (r == 0) {
    Modulo().puerto = abierto;
    // With SoloConectarLector set, the connect succeeds without a card in the field.
    if (!Grabador().SoloConectarLector) {
      r = ACR120U_SeleccionaTarjeta();
      // The next connect then opens the port again instead of returning 0 at once.
      if (r != 0) Modulo().conectado = false;
    }
  }
  return r;
}

void ACR120U_Desconectar() {
  Claves().SectorAutenticado = 9999;
  Modulo().conectado = false;
  if (Biblioteca() != nullptr) Biblioteca()->Close(Modulo().manejador);
}

qint16 ACR120U_DetectaTarjeta() {
  qint16 r = ACR120U_Conectar();
  if (r == 0) r = ACR120U_SeleccionaTarjeta();
  return r;
}

qint16 ACR120U_SeleccionaTarjeta() {
  EstadoGrabador& e = Grabador();
  // Cleared before the reader is asked, so a failed selection does not leave the previous card's
  // type and UID behind.
  e.TipoTarjetaDetectada = EstadoGrabador::NoReconocida;
  e.UIDTarjeta.clear();
  if (Biblioteca() == nullptr) return Llamada(PasoGrabador::Lector, "ACR120_Open", kACR120SinLector);
  quint8 tipo = 0, longitud = 0;
  quint8 serie[11] = {};
  const qint16 r =
      Llamada(PasoGrabador::Tarjeta, "ACR120_Select", Biblioteca()->Select(Modulo().manejador, &tipo, &longitud, serie));
  if (r != 0) return r;
  switch (tipo) {
    case 0x02:
    case 0xFF: e.TipoTarjetaDetectada = EstadoGrabador::Mifare1K; break;
    case 0x03: e.TipoTarjetaDetectada = EstadoGrabador::Mifare4K; break;
    case 0x05: e.TipoTarjetaDetectada = EstadoGrabador::Ultralight; break;
    default: break;
  }
  // The length comes from the reader and is capped at the 11 bytes of the buffer. Four bytes give
  // a text such as "04 A1 B2 C3".
  e.UIDTarjeta = QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(serie), qMin<int>(longitud, 11)).toHex(' ').toUpper());
  // Type and UID are already stored at this point, so they describe the card even when it is
  // turned down. A file nocheckcards.txt in the program folder switches the comparison off.
  if (e.TipoTarjetaEsperada != EstadoGrabador::CualquierTarjeta && e.TipoTarjetaDetectada != e.TipoTarjetaEsperada &&
      !ExisteFichero(QDir(CarpetaPrograma()).filePath(QStringLiteral("nocheckcards.txt"))))
    return ResultadoTarjeta::TarjetaDeOtroTipo;
  return 0;
}

qint16 ACR120U_Autorizar_Tarjeta(int sector, qint16 sinRecodificar) {
  EstadoClaves& c = Claves();
  // A sector that is already open costs no selection, no login and no re-key.
  if (c.SectorAutenticado == sector) return 0;
  // A copy: a re-key must not change the list being walked.
  const std::vector<EstadoClaves::EntradaClave> lista = c.ListaClaves;
  // The answer when the key list is empty and the loop never runs.
  qint16 r = ResultadoTarjeta::NoOfrecida;
  for (const EstadoClaves::EntradaClave& entrada : lista) {
    // A failed Mifare login drops the card's selection: each key starts on a fresh one.
    r = ACR120U_SeleccionaTarjeta();
    if (r != 0) {
      c.SectorAutenticado = 9999;
      return r;
    }
    Grabador().CodigoTipoClave = entrada.tipo == u"B" ? TipoClave::B : TipoClave::A;
    r = Login(sector, entrada.clave);
    // With two keys and a card that carries the second, the first login fails, the card is
    // selected again and the second login succeeds. A write login then re-keys the sector; a read
    // login, with sinRecodificar at -1, stops here.
    if (r != 0) continue;
    c.ClaveAutenticada = entrada.clave;
    c.TipoClaveAutenticada = entrada.tipo;
    if (sinRecodificar != 0) break;
    // This encoder re-keys on every write login, the first key of the list included.
    Grabador().CodigoTipoClave = lista.front().tipo == u"B" ? TipoClave::B : TipoClave::A;
    r = ACR120U_CambiarPwd(sector, c.ClaveNueva);
    // A failed re-key moves on to the next key. After the last one, r holds the last failure and
    // the sector counts as closed.
    if (r == 0) break;
  }
  c.SectorAutenticado = r == 0 ? sector : 9999;
  return r;
}

qint16 ACR120U_CambiarPwd(int sector, const QString& clave) {
  EstadoGrabador& e = Grabador();
  if (e.CodigoTipoClave == 0) e.CodigoTipoClave = TipoClave::A;
  // The key type decides how the trailer is built and, through Login, which key is tried
  // afterwards, so it must not change in between.
  const QString trailer = TrailerRecodificacion(sector, clave, e.CodigoTipoClave == TipoClave::A);
  const qint16 r = Escribe(sector, BloqueTrailer(sector), trailer);
  // The reader reports -3040 for a trailer write the card did take.
  if (r != 0 && r != -3040) return r;
  // The login with the new key is the proof that the trailer was taken; its result is the result
  // of the re-key.
  return Login(sector, clave);
}

qint16 ACR120U_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  // A trailer without permission is skipped and reported as success, so a caller that writes whole
  // sectors can run over it. Sectors 0, 8 and 9 are exempt from this skip.
  if (permisoTrailer == 0 && sector != 0 && sector != 8 && sector != 9 && EsBloqueTrailer(sector, bloque)) return 0;
  BloqueAbsoluto(sector, bloque);  // a block past the card's end fails before anything is sent
  // Tested before the login, so a refused trailer does not cause a re-key either.
  if (TrailerQueBloquea(sector, bloque, AjustaBytes(datos, 16)))
    return ResultadoTarjeta::TrailerNoValido;
  qint16 r = ACR120U_Autorizar_Tarjeta(sector, 0);
  if (r != 0) return r;
  // The first block of a Mifare card holds the manufacturer's data and cannot be written. The
  // login, with its re-key, has still taken place.
  if (sector == 0 && bloque == 0) return 0;
  r = Escribe(sector, bloque, datos);
  // A refused command ends the card's login, so the next operation has to start with a new
  // selection.
  if (r != 0) Claves().SectorAutenticado = 9999;
  return r;
}

qint16 ACR120U_Leer_Bloque_HEX(int sector, int bloque, QString& datos) {
  datos.clear();
  const int absoluto = BloqueAbsoluto(sector, bloque);
  qint16 r = ACR120U_Autorizar_Tarjeta(sector, -1);
  if (r != 0) return r;
  quint8 b[16] = {};
  r = Llamada(PasoGrabador::Bloque, "ACR120_Read",
              Biblioteca()->Read(Modulo().manejador, static_cast<quint8>(absoluto), b));
  if (r == 0) datos = BytesATexto(QByteArray(reinterpret_cast<const char*>(b), 16));
  return r;
}

namespace {
// The driver's block write without permission for trailers, as the compositions take it.
qint16 BloqueSinPermiso(int sector, int bloque, const QString& datos) {
  return ACR120U_Grabar_Bloque_HEX(sector, bloque, datos, 0);
}
}  // namespace

qint16 ACR120U_Grabar_Cadena_HEX(QString& datos, int sector, int bloque) {
  return GrabaRegistroConHorarios(BloqueSinPermiso, datos, sector, bloque);
}

qint16 ACR120U_Cambiar_Claves(QString& datos, int sector, int bloque) {
  // The checksum follows directly after the data. A full block is 47 characters, 16 pairs and 15
  // spaces: five data bytes and the checksum make 17, and ten times " 00" fills the rest. With 16
  // data bytes the checksum is cut off, so 15 is the most that keeps it.
  datos = (datos + u' ' + ChecksumXorHex(datos)).trimmed();
  while (datos.size() < 47) datos = datos.trimmed() + QStringLiteral(" 00");
  datos = datos.left(47);
  qint16 r = ACR120U_Grabar_Bloque_HEX(sector, bloque, datos, 0);
  // Runs after the login above, which leaves the key type it used in CodigoTipoClave. The -1 gives
  // the permission that a trailer write needs.
  if (r == 0 && Grabador().CodigoTipoClave == TipoClave::A) {
    const QString trailer = TrailerAlmacenado(sector);
    if (!trailer.isEmpty()) r = ACR120U_Grabar_Bloque_HEX(sector, 3, trailer, -1);
  }
  return r;
}

qint16 ACR120U_Grabar_Sector_HEX2(QString& datos, int sector) {
  return GrabaTresBloques(BloqueSinPermiso, datos, sector);
}

qint16 ACR120U_Grabar_Sector_HEX(QString& datos, int sector) { return ACR120U_Grabar_Sector_HEX2(datos, sector); }

// The whole-card write and the long string take long on this reader: a person at the
// workstation sees their progress, sector by sector.
qint16 ACR120U_Borrar_Tarjeta(const QString& datosBloque) {
  IndicadorProgreso progreso(0, 15);
  return BorraTarjetaConBloque(BloqueSinPermiso, datosBloque, [&](int s) { progreso.Sector(s); });
}

qint16 ACR120U_Grabar_Registro(QString& datos, int primerSector) {
  // Sector 39 is the last one of a Mifare 4K card.
  IndicadorProgreso progreso(primerSector, 39);
  return GrabaRegistroLargo(BloqueSinPermiso, datos, primerSector, [&](int s) { progreso.Sector(s); });
}

qint32 ControladorACR120::Inicializa() { return ReiniciaACR120(); }
qint16 ControladorACR120::Conectar(qint16&) { return ACR120U_Conectar(); }
qint16 ControladorACR120::Desconectar() {
  ACR120U_Desconectar();
  return 0;
}
qint16 ControladorACR120::DetectaTarjeta() { return ACR120U_DetectaTarjeta(); }
qint16 ControladorACR120::LeerBloque(int sector, int bloque, QString& datos) {
  return ACR120U_Leer_Bloque_HEX(sector, bloque, datos);
}
qint16 ControladorACR120::GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  return ACR120U_Grabar_Bloque_HEX(sector, bloque, datos, permisoTrailer);
}
qint16 ControladorACR120::GrabarRegistro32(const QString& datos, int sector, int bloque) {
  // The function below takes a reference it may change, so it works on a copy and the caller's
  // text stays as it was.
  QString d = datos;
  return ACR120U_Grabar_Cadena_HEX(d, sector, bloque);
}
qint16 ControladorACR120::GrabarBloqueChecksum(const QString& datos, int sector, int bloque) {
  QString d = datos;
  return ACR120U_Cambiar_Claves(d, sector, bloque);
}
qint16 ControladorACR120::GrabarSector(const QString& datos, int sector) {
  QString d = datos;
  return ACR120U_Grabar_Sector_HEX2(d, sector);
}
qint16 ControladorACR120::GrabarSectorB(const QString& datos, int sector) {
  QString d = datos;
  return ACR120U_Grabar_Sector_HEX(d, sector);
}
qint16 ControladorACR120::InicializaTarjeta(const QString& bloque) { return ACR120U_Borrar_Tarjeta(bloque); }
qint16 ControladorACR120::GrabarCadenaLarga(const QString& datos, int primerSector) {
  QString d = datos;
  return ACR120U_Grabar_Registro(d, primerSector);
}
FalloGrabador ControladorACR120::UltimoFallo() const { return Modulo().ultimaLlamada; }
