/*
 * Writes card records through a card dispenser driven by a polled library. A record write opens
 * the port, pads and checksums the data, writes its blocks one by one and closes the port on
 * success and failure alike. A block write first logs into its sector, which detects the card
 * before trying a key. Commands pass through Paso, which waits for the answer and keeps step and
 * result for UltimoFallo. The login is remembered in Claves().SectorAutenticado, where 9999 stands
 * for no sector, so opening or closing the port resets it. A single block write does not open the
 * port itself: KYT_Conectar must come first.
 */
#include "encoders/KYT11xx.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/Horarios.h"
#include "encoders/KYT11xxBiblioteca.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Apartamento.h"
#include "shared/Log.h"

#include <QElapsedTimer>

#include <array>
#include <functional>
#include <memory>

namespace {
// The dispenser of the current apartment: its library, port, card and last answer.
struct EstadoKYT11xx {
  // Stays empty until Biblioteca() first needs it, and remains unused while a library is set
  // through KYT_FijaBiblioteca.
  std::unique_ptr<BibliotecaKYT11xx> biblioteca;
  // What EnablePort answered; 0 means closed, and KYT_Conectar relies on that to decide whether to
  // open.
  qint16 puerto = 0;
  // Sized for the 301 bytes that chk_res may fill.
  std::array<quint8, 301> respuesta{};
  qint32 longitudRespuesta = 0;
  // Overwritten by successful commands too, so a result of 0 here is normal.
  FalloGrabador ultimoPaso;
};

EstadoKYT11xx& Modulo() { return DeApartamento<EstadoKYT11xx>(); }
// This pointer and the waiting time below are plain globals, shared by all apartments, unlike the
// state held in Modulo().
InterfazKYT11xx* bibliotecaFijada = nullptr;
int esperaMaxima = 10000;

// The library set from outside wins. Otherwise the vendor library is built on first use, so a
// changed path in cfg.xml takes effect only after ReiniciaKYT.
InterfazKYT11xx& Biblioteca() {
  if (bibliotecaFijada != nullptr) return *bibliotecaFijada;
  if (!Modulo().biblioteca) Modulo().biblioteca = std::make_unique<BibliotecaKYT11xx>(RutaBibliotecaKYT11xx());
  return *Modulo().biblioteca;
}

// One command: start it, then poll its result until it completes or the time allowed
// has passed (a dispenser that never completes must not hang the program).
qint16 Ejecuta(const std::function<void(InterfazKYT11xx&)>& comando) {
  InterfazKYT11xx& b = Biblioteca();
  comando(b);
  std::array<quint8, 11> prc{};
  qint32 error = 0;
  // Cleared before polling so that the length of an earlier answer cannot be taken for this
  // command's.
  Modulo().longitudRespuesta = 0;
  QElapsedTimer reloj;
  reloj.start();
  for (;;) {
    // At least one poll is made whatever the waiting time, and completion is tested before the
    // clock, so a command that finishes on the last poll still counts. An unloaded library answers
    // 1 at once with error -1, which ends the loop on its first pass.
    const qint32 r = b.chk_res(Modulo().respuesta.data(), &Modulo().longitudRespuesta, prc.data(), &error);
    b.delay(10);
    if (r == 1) break;
    if (reloj.elapsed() > esperaMaxima) {
      Modulo().longitudRespuesta = 0;
      return ResultadoKYT::SinRespuesta;
    }
  }
  // The length comes from the library and later bounds a loop over the 301-byte array, so it is
  // forced into range: -5 becomes 0 and 400 becomes 301.
  Modulo().longitudRespuesta = qBound(0, Modulo().longitudRespuesta, 301);
  return static_cast<qint16>(error);
}

// A command whose result is kept with the step it serves: the library's error numbers
// tell no more than that (a failed open, eject or stacker move has lost the card).
qint16 Paso(const std::function<void(InterfazKYT11xx&)>& comando, PasoGrabador paso = PasoGrabador::Ninguno) {
  // A timeout is kept like any other result, as -2001.
  const qint16 r = Ejecuta(comando);
  Modulo().ultimoPaso = {paso, r, 0, QStringLiteral("dispenser command answered %1").arg(r)};
  return r;
}

void Anota(const QString& paso) { GrabaError(QStringLiteral("CHM1806B_Grabar_Cadena_HEX"), paso); }

// Positions count characters of "XX XX ..." text: 48 characters are 16 bytes with their blanks. A
// start past the end gives an empty string.
QString Trozo(const QString& datos, int desde, int longitud) { return datos.mid(desde, longitud).trimmed(); }
}  // namespace

// The pointer is not owned: the caller keeps the object alive while it is set, and ReiniciaKYT
// leaves it in place.
void KYT_FijaBiblioteca(InterfazKYT11xx* b) { bibliotecaFijada = b; }
void KYT_FijaEsperaMaxima(int milisegundos) { esperaMaxima = milisegundos; }
void ReiniciaKYT() {
  Modulo().biblioteca.reset();
  Modulo().puerto = 0;
  esperaMaxima = 10000;
  Modulo().ultimoPaso = {};
}

qint16 KYT_Conectar() {
  // Reset even when the port is already open, so the first block after a connect logs in again.
  Claves().SectorAutenticado = 9999;
  if (Modulo().puerto != 0) return 0;
  // The driver passes a "COMn" name; BibliotecaKYT11xx turns it into a device path. The numbers
  // are 8 data bits, parity 0, stop 0, 38400 baud and control 0.
  const qint16 h = Biblioteca().EnablePort(QStringLiteral("COM%1").arg(Ajustes().PuertoComunica).toLatin1(), 8, 0, 0,
                                           38400, 0);
  if (h == 0) return ResultadoKYT::PuertoNoAbierto;
  // Stored before model runs, so the port counts as open even if that command fails.
  // KYT_Inicializar and the record write therefore close it on that path too.
  Modulo().puerto = h;
  return Paso([](InterfazKYT11xx& b) { b.model(); }, PasoGrabador::Lector);
}

void KYT_Desconectar() {
  Claves().SectorAutenticado = 9999;
  Modulo().puerto = 0;
  Biblioteca().DisablePort();
  Biblioteca().delay(10);
}

// A trial run: close whatever was open, open, then close again, leaving the port free for the
// first record write.
qint16 KYT_Inicializar() {
  KYT_Desconectar();
  const qint16 r = KYT_Conectar();
  KYT_Desconectar();
  // Results 0 and 1 both count as a working dispenser; others, such as -2000 for a port that did
  // not open, become 1.
  return (r == 0 || r == 1) ? 0 : 1;
}

qint16 KYT_Expulsar_Tarjeta() { return Paso([](InterfazKYT11xx& b) { b.card_eject(); }, PasoGrabador::Lector); }

qint16 KYT_Detectar_Tarjeta() {
  EstadoGrabador& e = Grabador();
  e.TipoTarjetaDetectada = EstadoGrabador::NoReconocida;
  // Cleared first so that a failed detection cannot leave the previous card's UID behind.
  e.UIDTarjeta.clear();
  qint16 r = 0;
  bool detectada = false;
  // Up to three rounds: detect, and on failure move a card from the stacker. The move's result
  // replaces the detection's in r, so after three misses r tells whether the last move worked,
  // while detectada tells whether a card answered.
  for (int intento = 0; intento < 3; ++intento) {
    r = Paso([](InterfazKYT11xx& b) { b.mi_det(); });
    if (r == 0) {
      detectada = true;
      break;
    }
    r = Paso([](InterfazKYT11xx& b) { b.card_stk_mov(0, 3); }, PasoGrabador::Tarjeta);
  }
  // A successful detection leaves r at 0, so a failure here belongs to the last stacker move.
  if (r != 0) return r;
  if (detectada) {
    // The type follows from mi_det succeeding; its answer is not consulted for it.
    e.TipoTarjetaDetectada = EstadoGrabador::Mifare1K;
    // An answer of 300 bytes or more is not taken as a UID, which then stays empty. Bytes 0x04 and
    // 0xA3 give "04 A3", the blank-separated form compared with the card in progress.
    if (Modulo().longitudRespuesta < 300) {
      QStringList uid;
      for (qint32 i = 0; i < Modulo().longitudRespuesta; ++i)
        uid << QStringLiteral("%1").arg(Modulo().respuesta[static_cast<size_t>(i)], 2, 16, QLatin1Char('0')).toUpper();
      e.UIDTarjeta = uid.join(u' ');
    }
    if (!EsTarjetaEnCurso(e.UIDTarjeta)) return ResultadoKYT::OtraTarjeta;
  } else if (e.UIDEnCurso && !e.UIDEnCurso->isEmpty()) {
    // The card written so far is gone; whatever the stacker brought is another card.
    return ResultadoKYT::OtraTarjeta;
  }
  // A card just brought from the stacker is still NoReconocida here, so it fails whenever a
  // definite type is expected.
  if (e.TipoTarjetaEsperada != EstadoGrabador::CualquierTarjeta && e.TipoTarjetaDetectada != e.TipoTarjetaEsperada)
    return ResultadoTarjeta::TarjetaDeOtroTipo;
  return 0;
}

qint16 CHM1806B_Autorizar_Tarjeta(int sector) {
  EstadoClaves& c = Claves();
  // A repeated write to the same sector skips both detection and login.
  if (c.SectorAutenticado == sector) return 0;
  qint16 r = 0;
  for (const EstadoClaves::EntradaClave& entrada : c.ListaClaves) {
    // Detection is repeated before each key, so a login that failed is followed by a fresh look at
    // the card. A detection failure ends the search, since other keys would not help.
    const qint16 d = KYT_Detectar_Tarjeta();
    if (d != 0) {
      c.SectorAutenticado = 9999;
      return d;
    }
    const bool claveB = entrada.tipo == u"B";
    Grabador().CodigoTipoClave = claveB ? TipoClave::B : TipoClave::A;
    r = Paso([&](InterfazKYT11xx& b) { b.mi_sel_key(claveB ? 2 : 1); });
    if (r != 0) return r;
    // The command takes both keys in one 12-byte block: key A in bytes 0 to 5, key B in bytes 6 to
    // 11. The half not in use, and the tail of a key shorter than 6 bytes, stay at FF.
    std::array<quint8, 12> bloque;
    bloque.fill(0xFF);
    const QByteArray k = QByteArray::fromHex(entrada.clave.toLatin1());
    for (int i = 0; i < 6 && i < k.size(); ++i) bloque[static_cast<size_t>(claveB ? 6 + i : i)] = static_cast<quint8>(k[i]);
    r = Paso([&](InterfazKYT11xx& b) { b.mi_cng_tm_key(sector, bloque.data()); });
    if (r == 0) {
      c.ClaveAutenticada = entrada.clave;
      c.TipoClaveAutenticada = entrada.tipo;
      break;
    }
  }
  if (r != 0) {
    c.SectorAutenticado = 9999;
    return r;
  }
  c.SectorAutenticado = sector;
  return 0;
}

qint16 CHM1806B_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, bool permitirTrailer) {
  // Without permission a trailer is skipped and reported as success, except in sectors 0, 8 and 9,
  // whose trailers go on to the checks below.
  if (!permitirTrailer && sector != 0 && sector != 8 && sector != 9 && EsBloqueTrailer(sector, bloque)) return 0;
  // A trailer whose access bits break the Mifare rule would lock its sector for good: the
  // 16 bytes that would go out are checked before the dispenser is asked anything.
  if (TrailerQueBloquea(sector, bloque, AjustaBytes(datos, 16))) {
    Anota(QStringLiteral("Trailer of sector %1 refused: its access bits would lock the sector").arg(sector));
    return ResultadoTarjeta::TrailerNoValido;
  }
  qint16 r = CHM1806B_Autorizar_Tarjeta(sector);
  if (r != 0) {
    Anota(QStringLiteral("CHM1806B_Autorizar_Tarjeta"));
    return r;
  }
  // Block 0 of sector 0 is the read-only manufacturer block of a Mifare card: the login still
  // runs, but nothing is sent.
  if (sector == 0 && bloque == 0) return 0;
  // mi_wt_blk of the vendor library wrapper copies 301 bytes from this pointer, so a buffer of
  // just the block's 16 bytes would be read past its end.
  std::array<quint8, 301> buffer{};
  const QByteArray d = QByteArray::fromHex(AjustaBytes(datos, 16).toLatin1());
  for (int i = 0; i < d.size() && i < 301; ++i) buffer[static_cast<size_t>(i)] = static_cast<quint8>(d[i]);
  r = Paso([&](InterfazKYT11xx& b) { b.mi_wt_blk(sector, bloque, buffer.data()); });
  if (r != 0) Anota(QStringLiteral("CHM1806B_Write"));
  return r;
}

qint16 CHM1806B_Grabar_Cadena_HEX(QString datos, int sector, int bloque) {
  qint16 r = KYT_Conectar();
  // Every return after the connect goes through here, so the port is closed whatever happened;
  // only failures are logged.
  const auto fin = [&](qint16 resultado, const char* paso) {
    if (resultado != 0) Anota(QString::fromLatin1(paso));
    KYT_Desconectar();
    return resultado;
  };
  if (r != 0) return fin(r, "Conectar");
  // 31 data bytes plus the CRC make 32 bytes, or 95 characters: 0 to 47 go to the first block and
  // 48 to 94 to the second.
  datos = PreparaRegistroCRC8(datos, 31);
  if ((r = CHM1806B_Grabar_Bloque_HEX(sector, bloque, Trozo(datos, 0, 48), false)) != 0)
    return fin(r, "CHM1806B_Grabar_Bloque_HEX 1");
  // From block 2 the next block would be the trailer of a four-block sector, so the second half is
  // written only from blocks 0 and 1.
  if (bloque < 2 && (r = CHM1806B_Grabar_Bloque_HEX(sector, bloque + 1, Trozo(datos, 48, 48), false)) != 0)
    return fin(r, "CHM1806B_Grabar_Bloque_HEX 2");
  // Records beginning with 54 are followed by the timetables in blocks 0 to 2 of the next eight
  // sectors, at most 24 blocks. A record in sector 1 fills sectors 2 to 9, stopping early when the
  // list ends.
  if (datos.startsWith(QStringLiteral("54"))) {
    const QStringList horarios = Genera_CadenaHorarios();
    int k = 0;
    for (int s = sector + 1; s <= sector + 8; ++s)
      for (int b = 0; b <= 2 && k < horarios.size(); ++b, ++k)
        if ((r = CHM1806B_Grabar_Bloque_HEX(s, b, horarios[k], false)) != 0)
          return fin(r, "CHM1806B_Grabar_Bloque_HEX 3");
  }
  return fin(0, "");
}

qint32 ControladorKYT11xx::Inicializa() { return KYT_Inicializar(); }
qint16 ControladorKYT11xx::Conectar(qint16&) { return KYT_Conectar(); }
qint16 ControladorKYT11xx::GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  return CHM1806B_Grabar_Bloque_HEX(sector, bloque, datos, permisoTrailer != 0);
}
qint16 ControladorKYT11xx::GrabarRegistro32(const QString& datos, int sector, int bloque) {
  return CHM1806B_Grabar_Cadena_HEX(datos, sector, bloque);
}
FalloGrabador ControladorKYT11xx::UltimoFallo() const { return Modulo().ultimoPaso; }
