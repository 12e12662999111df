/*
 * Cuts each connection's byte stream into length-prefixed frames, runs every payload against one
 * virtual card and sends the answer back as a frame. Lee does the cutting and decides whether an
 * answer is sent, dropped or held; Responde works out the answer and changes the card; Envia
 * records the frame and writes it whole or in two parts. The card and the fault counters are
 * shared by all connections, while input buffers and late answers are kept per socket.
 */
#include "tools/tapwellpeer/PeerTapwell.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// Zero is off, a positive count is used up one by one, and a negative one stays for ever: 2 gives
// true, true, then false.
bool Usa(int& contador) {
  if (contador == 0) return false;
  if (contador > 0) --contador;
  return true;
}

// The text ends at its first zero byte, so zero bytes of an answer must go in resto.
QByteArray Palabra(const char* p, std::initializer_list<uint8_t> resto = {}) {
  QByteArray r(p);
  for (uint8_t b : resto) r.append(static_cast<char>(b));
  return r;
}

}  // namespace

PeerTapwell::PeerTapwell(QObject* padre) : QObject(padre) {
  connect(&servidor_, &QTcpServer::newConnection, this, &PeerTapwell::NuevaConexion);
}

PeerTapwell::~PeerTapwell() {
  // Aborting emits the disconnect signal, whose handler changes the maps.
  std::vector<QTcpSocket*> abiertos;
  for (auto& [s, b] : buffers_) abiertos.push_back(s);
  for (QTcpSocket* s : abiertos) {
    // Cuts the handlers off first, so that abort does not run them on a half-destroyed object.
    s->disconnect(this);
    s->abort();
  }
}

bool PeerTapwell::Escucha(quint16 puerto, const QHostAddress& direccion) { return servidor_.listen(direccion, puerto); }

QByteArray PeerTapwell::Trama(const QByteArray& carga) {
  // The length counts the whole frame: start byte, two length bytes, payload and end byte. "VER_V"
  // gives 5 + 4 = 9, sent as 02 00 09, the text, 03; an empty payload gives 02 00 04 03.
  const int n = static_cast<int>(carga.size()) + 4;
  QByteArray t;
  t.append(char(0x02)).append(char((n >> 8) & 0xFF)).append(char(n & 0xFF)).append(carga).append(char(0x03));
  return t;
}

void PeerTapwell::NuevaConexion() {
  while (QTcpSocket* s = servidor_.nextPendingConnection()) {
    ++conexiones;
    if (fallos.cierraAlAceptar) {
      s->close();
      s->deleteLater();
      continue;
    }
    // Makes an empty entry at once, so the destructor finds the socket even if no byte ever
    // arrived.
    buffers_[s];
    connect(s, &QTcpSocket::readyRead, this, [this, s] { Lee(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
      buffers_.erase(s);
      retenidas_.erase(s);
      s->deleteLater();
    });
  }
}

void PeerTapwell::Lee(QTcpSocket* s) {
  QByteArray& b = buffers_[s];
  b += s->readAll();
  for (;;) {
    // Resynchronise on the next start byte when the stream holds anything else.
    const qsizetype inicio = b.indexOf(char(0x02));
    if (inicio < 0) {
      b.clear();
      return;
    }
    b.remove(0, inicio);
    if (b.size() < 3) return;
    const int n = (static_cast<uint8_t>(b[1]) << 8) | static_cast<uint8_t>(b[2]);
    // Too short for a frame, so this 02 was no real start: drop it alone and search on from the
    // next byte.
    if (n < 4) {
      b.remove(0, 1);
      continue;
    }
    if (b.size() < n) return;
    const QByteArray trama = b.left(n);
    b.remove(0, n);
    // With a wrong end byte all n bytes are already gone, and the search goes on after them.
    if (static_cast<uint8_t>(trama[n - 1]) != 0x03) continue;
    const QByteArray carga = trama.mid(3, n - 4);
    cargas.push_back(carga);
    // Runs before the faults below, so the card changes even when the command is left unanswered.
    const QByteArray respuesta = Responde(carga);
    emit CargaRecibida(carga, respuesta);
    if (Usa(fallos.silencio) || (carga.isEmpty() && fallos.callaVacia)) continue;
    if (retieneTarjetas && carga.startsWith("VER_V")) {
      tarjetasRetenidas_.emplace_back(s, Trama(respuesta));
      ++tarjetasRetenidasEnTotal;
      continue;
    }
    if (fallos.respuestaTardia) {
      fallos.respuestaTardia = false;
      retenidas_[s] = Trama(respuesta);
      continue;
    }
    // The late answer goes first and this command's own answer follows it.
    if (auto r = retenidas_.find(s); r != retenidas_.end()) {
      Envia(s, r->second);
      retenidas_.erase(r);
    }
    Envia(s, Trama(respuesta));
  }
}

bool PeerTapwell::SueltaTarjeta() {
  while (!tarjetasRetenidas_.empty()) {
    auto [s, trama] = tarjetasRetenidas_.front();
    tarjetasRetenidas_.pop_front();
    // A card whose link has gone (the program gave up on it) has nothing to go on with.
    if (!s || s->state() != QAbstractSocket::ConnectedState) continue;
    Envia(s, trama);
    return true;
  }
  return false;
}

void PeerTapwell::Envia(QTcpSocket* s, const QByteArray& trama) {
  enviadas.push_back(trama);
  const int corte = fallos.cortaRespuestaEn;
  // A cut of 4 in a 9-byte frame sends 4 bytes now and 5 after 30 ms. A cut at or past the frame's
  // end means one write.
  if (corte <= 0 || corte >= trama.size()) {
    s->write(trama);
    return;
  }
  s->write(trama.left(corte));
  s->flush();
  // The rest goes in a later write, so the client sees the answer in two pieces.
  QPointer<QTcpSocket> p(s);
  const QByteArray resto = trama.mid(corte);
  QTimer::singleShot(30, this, [p, resto] {
    if (p) p->write(resto);
  });
}

QByteArray PeerTapwell::Responde(const QByteArray& carga) {
  if (carga.isEmpty()) return {};
  const QByteArray orden = carga.left(5);
  const auto Byte = [&](int i) { return static_cast<uint8_t>(carga[i]); };
  if (orden == "VER_V") return QByteArray("VER_v");
  if (orden == "INI_C") return QByteArray("INI_c");
  if (orden == "FIN_C") {
    tarjeta.Reinicia();
    return QByteArray("FIN_c");
  }
  if (orden == "TAR_I") {
    // Every selection starts a new login, as on a card brought into the field again.
    tarjeta.Reinicia();
    if (Usa(fallos.queAlDetectar)) return QByteArray("QUE_?");
    if (sinTarjeta) return Palabra("TAR_e", {0x01});
    const Bytes& uid = tarjeta.UID();
    const uint8_t tipo = byteTipo >= 0 ? static_cast<uint8_t>(byteTipo)
                                       : (tarjeta.Tipo() == TipoTarjetaVirtual::Mifare4K ? 0x18 : 0x08);
    const uint8_t longitud = byteLongitudUID >= 0 ? static_cast<uint8_t>(byteLongitudUID) : static_cast<uint8_t>(uid.size());
    QByteArray r = Palabra("TAR_i", {0x00, tipo, longitud});
    for (uint8_t b : uid) r.append(static_cast<char>(b));
    return r;
  }
  if (orden == "VAL_B") {
    // Five command letters, two selector bytes and six key bytes make 13.
    if (carga.size() != 13) return Palabra("VAL_b", {0x02});
    if (Usa(fallos.claveRechazada)) {
      // A refused key also ends any login the card had.
      tarjeta.Reinicia();
      return Palabra("VAL_b", {0x01});
    }
    std::array<uint8_t, 6> clave{};
    for (int i = 0; i < 6; ++i) clave[static_cast<size_t>(i)] = Byte(7 + i);
    const bool ok = tarjeta.Autentica(Byte(5), Byte(6) != 0x00, clave) == ResultadoOperacion::Correcto;
    return Palabra("VAL_b", {static_cast<uint8_t>(ok ? 0x00 : 0x01)});
  }
  if (orden == "ESC_B") {
    // Five command letters, the block number and 16 data bytes make 22.
    if (carga.size() != 22) return Palabra("ESC_e", {0x02});
    // The block is tested before Usa, so writes to other blocks do not use the fault up: with
    // bloqueFallido 9 and a count of 1, block 8 is written normally and the next write to 9 fails.
    if ((fallos.bloqueFallido < 0 || fallos.bloqueFallido == Byte(5)) && Usa(fallos.escrituraFallida)) return Palabra("ESC_e", {0x01});
    const Bytes datos(carga.begin() + 6, carga.end());
    const bool ok = tarjeta.Escribe(Byte(5), datos) == ResultadoOperacion::Correcto;
    return ok ? Palabra("ESC_b", {0x00}) : Palabra("ESC_e", {0x01});
  }
  return QByteArray("ERR_?");
}
