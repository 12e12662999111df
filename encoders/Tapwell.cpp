#include "encoders/Tapwell.h"

#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "shared/Apartamento.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// A time-out setting that is empty or not a whole number: the link still gets a bounded wait.
constexpr int kEsperaPorDefecto = 5;

struct EstadoTapwell {
  std::unique_ptr<QTcpSocket> socket;
  QByteArray recibido;  // every byte received since the current command was sent
  qint16 resultado = ResultadoTapwell::Fallo;
  QByteArray respuesta;
  int espera = kEsperaPorDefecto;
  // Set while a connect runs: its handshake exchanges never start another connect (a peer
  // that accepts and closes at once would otherwise recurse without end).
  bool conectando = false;
  // The encoder program's empty start frame went unanswered within the time-out: an empty
  // frame that still comes is its answer, never the answer of a later command.
  bool vaciaSinRespuesta = false;
};

EstadoTapwell& E() {
  return DeApartamento<EstadoTapwell>();
}

QTcpSocket& Socket() {
  EstadoTapwell& e = E();
  if (!e.socket) {
    e.socket = std::make_unique<QTcpSocket>();
    e.recibido.clear();
    QObject::connect(e.socket.get(), &QTcpSocket::readyRead, [s = e.socket.get()] { E().recibido += s->readAll(); });
  }
  return *e.socket;
}

bool Conectado() { return E().socket && E().socket->state() == QAbstractSocket::ConnectedState; }

// Lets the event loop run until the condition holds or the clock, in whole seconds, has
// passed the start plus the time-out.
template <typename Condicion>
void EsperaHasta(Condicion hecho) {
  const qint64 limite = QDateTime::currentSecsSinceEpoch() + E().espera;
  while (!hecho() && QDateTime::currentSecsSinceEpoch() <= limite) {
    QEventLoop bucle;
    QTimer despertador;
    despertador.setSingleShot(true);
    QObject::connect(&despertador, &QTimer::timeout, &bucle, &QEventLoop::quit);
    if (E().socket) {
      QObject::connect(E().socket.get(), &QTcpSocket::readyRead, &bucle, &QEventLoop::quit);
      QObject::connect(E().socket.get(), &QTcpSocket::stateChanged, &bucle, &QEventLoop::quit);
    }
    despertador.start(10);
    bucle.exec();
  }
}

int LeeEspera() {
  try {
    bool ok = false;
    const int n = Lee_CFG(QStringLiteral("quiltatimeout")).toString().trimmed().toInt(&ok);
    return ok && n >= 0 ? n : kEsperaPorDefecto;
  } catch (...) {
    return kEsperaPorDefecto;
  }
}

void CierraSocket() {
  EstadoTapwell& e = E();
  if (!e.socket) return;
  e.socket->disconnectFromHost();
  EsperaHasta([&] { return e.socket->state() == QAbstractSocket::UnconnectedState; });
  e.socket->abort();
}

qint16 AbreSocket() {
  EstadoTapwell& e = E();
  e.respuesta.clear();
  Claves().SectorAutenticado = 9999;
  e.resultado = ResultadoTapwell::Fallo;
  e.espera = LeeEspera();
  CierraSocket();
  QTcpSocket& s = Socket();
  bool ok = false;
  const uint puerto = Ajustes().CoreGrabPort.trimmed().toUInt(&ok);
  if (!ok || puerto == 0 || puerto > 65535) return e.resultado;
  s.connectToHost(Ajustes().CoreGrabIP.trimmed(), static_cast<quint16>(puerto));
  EsperaHasta([&] {
    return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState;
  });
  if (s.state() != QAbstractSocket::ConnectedState) s.abort();
  e.resultado = Conectado() ? ResultadoTapwell::Correcto : ResultadoTapwell::Fallo;
  return e.resultado;
}

QByteArray Carga(const char* palabra, const QByteArray& resto = {}) { return QByteArray(palabra) + resto; }

QByteArray BytesHex(const QString& hex) { return QByteArray::fromHex(hex.toLatin1()); }

void CierraEnlace() {
  Claves().SectorAutenticado = 9999;
  CierraSocket();
  E().socket.reset();
  E().recibido.clear();
  E().vaciaSinRespuesta = false;
}

// Passes over the late answer to the empty start frame when it heads the buffer.
void DescartaVaciaTardia() {
  EstadoTapwell& e = E();
  if (!e.vaciaSinRespuesta) return;
  const TramaLeida t = TAPWELL_LeeTrama(e.recibido);
  if (!t.completa || !t.valida || !t.carga.isEmpty()) return;
  e.recibido.remove(0, TAPWELL_Trama(QByteArray()).size());
  e.vaciaSinRespuesta = false;
}

// One exchange. A command left unanswered drops the link, so that its answer, if it still
// comes, never passes for the next command's; the empty start frame keeps it (its answer
// is not needed, and an encoder program may never send one).
QByteArray Intercambia(const QByteArray& carga, bool sinRespuestaCierra) {
  EstadoTapwell& e = E();
  if (!Conectado()) {
    if (e.conectando) return {};
    TAPWELL_Conectar();
    if (!Conectado()) return {};
  }
  QTcpSocket& s = Socket();
  e.recibido.clear();
  s.write(TAPWELL_Trama(carga));
  s.flush();
  EsperaHasta([&] {
    DescartaVaciaTardia();
    return TAPWELL_LeeTrama(e.recibido).completa || !Conectado();
  });
  // Answers are framed by their length: a 03 inside the payload (a UID byte) ends nothing.
  TramaLeida t = TAPWELL_LeeTrama(e.recibido);
  if (!t.completa) {
    if (sinRespuestaCierra) {
      CierraEnlace();
    } else {
      e.recibido.clear();
      e.vaciaSinRespuesta = Conectado();
    }
    return {};
  }
  e.recibido = t.carga;
  return t.carga;
}

}  // namespace

QByteArray TAPWELL_Trama(const QByteArray& carga) {
  const int longitud = static_cast<int>(carga.size()) + 4;
  QByteArray t;
  t.append(char(0x02)).append(char((longitud >> 8) & 0xFF)).append(char(longitud & 0xFF)).append(carga).append(char(0x03));
  return t;
}

TramaLeida TAPWELL_LeeTrama(const QByteArray& buffer) {
  TramaLeida r;
  if (buffer.isEmpty()) return r;
  if (static_cast<uint8_t>(buffer[0]) != 0x02) {
    // Not the start of a frame: nothing in the buffer can be trusted as an answer.
    r.completa = true;
    return r;
  }
  if (buffer.size() < 3) return r;
  const int longitud = (static_cast<uint8_t>(buffer[1]) << 8) | static_cast<uint8_t>(buffer[2]);
  if (longitud < 4) {
    r.completa = true;
    return r;
  }
  if (buffer.size() < longitud) return r;
  r.completa = true;
  if (static_cast<uint8_t>(buffer[longitud - 1]) != 0x03) return r;
  r.valida = true;
  r.carga = buffer.mid(3, longitud - 4);
  return r;
}

QByteArray TAPWELL_Enviar_Comando(const QByteArray& carga) { return Intercambia(carga, true); }

qint16 TAPWELL_Conectar() {
  EstadoTapwell& e = E();
  if (e.conectando) return ResultadoTapwell::Fallo;
  e.conectando = true;
  e.respuesta.clear();
  Claves().SectorAutenticado = 9999;
  e.resultado = ResultadoTapwell::Fallo;
  const bool servicio = Ajustes().TapwellEmuPath.toLower().contains(QLatin1String("quiltaencoder"));
  qint16 r = ResultadoTapwell::Fallo;
  if (AbreSocket() == 0 && Conectado()) {
    e.respuesta = TAPWELL_Enviar_Comando(Carga("VER_V"));
    if (e.respuesta.contains("VER_v")) {
      if (servicio) {
        e.respuesta = TAPWELL_Enviar_Comando(Carga("INI_C", "000000"));
        if (e.respuesta.contains("INI_c")) r = ResultadoTapwell::Correcto;
      } else {
        // The encoder program is started by an empty frame; its answer, or none within the
        // time-out, tells nothing.
        e.respuesta = Intercambia(QByteArray(), false);
        r = Conectado() ? ResultadoTapwell::Correcto : ResultadoTapwell::Fallo;
      }
    }
  }
  e.conectando = false;
  e.resultado = r;
  return r;
}

bool TAPWELL_Conectado() { return Conectado(); }

void TAPWELL_Desconectar() {
  Claves().SectorAutenticado = 9999;
  if (Conectado()) E().respuesta = TAPWELL_Enviar_Comando(Carga("FIN_C"));
  CierraEnlace();
}

qint16 TAPWELL_Detectar_Tarjeta() {
  EstadoTapwell& e = E();
  EstadoGrabador& g = Grabador();
  g.TipoTarjetaDetectada = EstadoGrabador::NoReconocida;
  g.UIDTarjeta.clear();
  e.resultado = ResultadoTapwell::Fallo;
  const QByteArray orden = Carga("TAR_I", QByteArray(1, char(0x1E)));
  QByteArray a = TAPWELL_Enviar_Comando(orden);
  if (a.contains("QUE_?")) {
    TAPWELL_Desconectar();
    TAPWELL_Conectar();
    a = TAPWELL_Enviar_Comando(orden);
  }
  e.respuesta = a;
  // The exchanges above may have connected again, which sets the last result of its own.
  e.resultado = ResultadoTapwell::Fallo;
  const qsizetype i = a.indexOf("TAR_i");
  if (i < 0) return e.resultado;
  const QByteArray t = a.mid(i);
  if (t.size() < 8) return e.resultado;
  const int alto = static_cast<uint8_t>(t[6]) >> 4;
  g.TipoTarjetaDetectada = alto == 0 ? EstadoGrabador::Mifare1K : alto == 1 ? EstadoGrabador::Mifare4K : EstadoGrabador::NoReconocida;
  const QByteArray uid = (static_cast<uint8_t>(t[7]) & 0x0F) == 4 ? t.mid(8, 4) : t.mid(8);
  g.UIDTarjeta = QString::fromLatin1(uid.toHex(' ').toUpper());
  e.resultado = (g.TipoTarjetaEsperada == EstadoGrabador::CualquierTarjeta || g.TipoTarjetaEsperada == g.TipoTarjetaDetectada)
                    ? ResultadoTapwell::Correcto
                    : ResultadoTarjeta::TarjetaDeOtroTipo;
  return e.resultado;
}

qint16 TAPWELL_Validar_Clave(int bloqueAbsoluto, const QString& tipo, const QString& clave) {
  EstadoTapwell& e = E();
  e.resultado = ResultadoTapwell::Fallo;
  QByteArray resto(1, char(bloqueAbsoluto & 0xFF));
  resto.append(char(tipo == QLatin1String("A") ? 0x00 : 0x01));
  resto.append(BytesHex(AjustaBytes(clave, 6)));
  e.respuesta = TAPWELL_Enviar_Comando(Carga("VAL_B", resto));
  e.resultado = e.respuesta.contains(QByteArray("VAL_b\0", 6)) ? ResultadoTapwell::Correcto : ResultadoTapwell::Fallo;
  return e.resultado;
}

qint16 TAPWELL_Escribir_Bloque(int bloqueAbsoluto, const QByteArray& datos) {
  EstadoTapwell& e = E();
  e.resultado = ResultadoTapwell::Fallo;
  e.respuesta = TAPWELL_Enviar_Comando(Carga("ESC_B", QByteArray(1, char(bloqueAbsoluto & 0xFF)) + datos));
  e.resultado = e.respuesta.contains("ESC_b") ? ResultadoTapwell::Correcto : ResultadoTapwell::Fallo;
  return e.resultado;
}

qint16 TAPWELL_Cambiar_Claves(int sector, const QString& claveNueva) {
  EstadoTapwell& e = E();
  EstadoGrabador& g = Grabador();
  const int trailer = BloqueAbsoluto(sector, BloquesDelSector(sector) - 1);
  if (g.CodigoTipoClave == 0) g.CodigoTipoClave = TipoClave::A;
  const QString clave = AjustaBytes(claveNueva, 6);
  const QString datos = TrailerRecodificacion(sector, clave, g.CodigoTipoClave == TipoClave::A);
  // A trailer whose access bytes break the complement rule would lock the sector for good.
  if (!TrailerCumpleReglaAcceso(datos)) {
    e.resultado = ResultadoTarjeta::TrailerNoValido;
    return e.resultado;
  }
  if (const qint16 r = TAPWELL_Escribir_Bloque(trailer, BytesHex(datos)); r != 0) return r;
  return TAPWELL_Validar_Clave(BloqueAbsoluto(sector, 0), g.CodigoTipoClave == TipoClave::B ? QStringLiteral("B") : QStringLiteral("A"),
                               clave);
}

qint16 TAPWELL_Autorizar_Tarjeta(int sector, qint16 sinRecodificar) {
  EstadoTapwell& e = E();
  EstadoClaves& c = Claves();
  if (c.SectorAutenticado == sector) {
    e.resultado = ResultadoTapwell::Correcto;
    return e.resultado;
  }
  // A copy: the re-key must not change the list being walked.
  const std::vector<EstadoClaves::EntradaClave> lista = c.ListaClaves;
  qint16 r = ResultadoTapwell::Fallo;
  for (const EstadoClaves::EntradaClave& entrada : lista) {
    r = TAPWELL_Detectar_Tarjeta();
    if (r != 0) {
      c.SectorAutenticado = 9999;
      e.resultado = r;
      return r;
    }
    r = TAPWELL_Validar_Clave(BloqueAbsoluto(sector, 0), entrada.tipo, entrada.clave);
    if (r != 0) continue;
    c.ClaveAutenticada = entrada.clave;
    c.TipoClaveAutenticada = entrada.tipo;
    if (sinRecodificar != 0) {
      c.SectorAutenticado = sector;
      e.resultado = 0;
      return 0;
    }
    Grabador().CodigoTipoClave = (!lista.empty() && lista.front().tipo == QLatin1String("B")) ? TipoClave::B : TipoClave::A;
    r = TAPWELL_Cambiar_Claves(sector, c.ClaveNueva);
    if (r == 0) {
      c.SectorAutenticado = sector;
      e.resultado = 0;
      return 0;
    }
  }
  c.SectorAutenticado = 9999;
  e.resultado = r;
  return r;
}

qint16 TAPWELL_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  EstadoTapwell& e = E();
  const bool trailer = EsBloqueTrailer(sector, bloque);
  if (permisoTrailer == 0 && sector != 0 && sector != 8 && sector != 9 && trailer) {
    e.resultado = 0;
    return 0;
  }
  const QString d = AjustaBytes(datos, 16);
  if (trailer && !TrailerCumpleReglaAcceso(d)) {
    e.resultado = ResultadoTarjeta::TrailerNoValido;
    return e.resultado;
  }
  if (const qint16 r = TAPWELL_Autorizar_Tarjeta(sector, 0); r != 0) {
    e.resultado = r;
    return r;
  }
  if (sector == 0 && bloque == 0) {
    e.resultado = 0;
    return 0;
  }
  return TAPWELL_Escribir_Bloque(BloqueAbsoluto(sector, bloque), BytesHex(d));
}

namespace {
qint16 (*g_arranque)() = nullptr;
}

void FijaArranqueTapwell(qint16 (*arranque)()) { g_arranque = arranque; }

qint32 ControladorTapwell::Inicializa() {
  imagen_.Inicializa();
  if (g_arranque == nullptr) return 0;
  return g_arranque() == 0 ? 0 : 1;
}

qint16 TAPWELL_UltimoResultado() { return E().resultado; }
QByteArray TAPWELL_UltimaRespuesta() { return E().respuesta; }

FalloGrabador TAPWELL_UltimoFallo() {
  const EstadoTapwell& e = E();
  const QString texto = QStringLiteral("answer ") + QString::fromLatin1(e.respuesta.toHex(' ').toUpper());
  if (e.respuesta.isEmpty() || !Conectado()) return {PasoGrabador::Lector, e.resultado, 0, QStringLiteral("no answer")};
  if (e.respuesta.contains("TAR_")) return {PasoGrabador::Tarjeta, e.resultado, 0, texto};
  return {PasoGrabador::Ninguno, e.resultado, 0, texto};
}

void ReiniciaTapwell() {
  EstadoTapwell& e = E();
  if (e.socket) e.socket->abort();
  e.socket.reset();
  e.recibido.clear();
  e.resultado = ResultadoTapwell::Fallo;
  e.respuesta.clear();
  e.espera = kEsperaPorDefecto;
  e.conectando = false;
  e.vaciaSinRespuesta = false;
}
