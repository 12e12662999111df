#pragma once

#include "tests/support/TarjetaMifare.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <map>
#include <utility>
#include <vector>

// A Tapwell encoder program of our own, on a TCP port: it cuts the incoming bytes into
// frames by their length field (a payload may hold 02 and 03), answers every command frame
// with one frame, and keeps a Mifare card (VAL_B logs in with the card's own keys, ESC_B
// writes the card's memory, with its access rules). Tests script faults and read every
// payload it received; the command-line program runs it for a hotel's IT staff.
class PeerTapwell final : public QObject {
  Q_OBJECT
 public:
  // Faults, each counted down as it is used (-1: for ever).
  struct Fallos {
    int queAlDetectar = 0;         // TAR_I answered "QUE_?"
    int claveRechazada = 0;        // VAL_B answered "VAL_b" 01 whatever the key
    int escrituraFallida = 0;      // ESC_B answered "ESC_e" 01, nothing written
    int bloqueFallido = -1;        // only ESC_B on this absolute block fails (-1: any block)
    int silencio = 0;              // command frames (of any kind) left unanswered
    bool callaVacia = false;       // the empty start frame is never answered, as some programs do
    bool cierraAlAceptar = false;  // every connection closed as soon as it is accepted
    // Answers sent in two TCP writes, the first this many bytes long (0: one write).
    int cortaRespuestaEn = 0;
    // The next unanswered command's answer is held and sent just before the answer to the
    // following command on the same connection (an answer that comes late).
    bool respuestaTardia = false;
  };

  explicit PeerTapwell(QObject* padre = nullptr);
  ~PeerTapwell() override;

  bool Escucha(quint16 puerto = 0, const QHostAddress& direccion = QHostAddress::LocalHost);
  quint16 Puerto() const { return servidor_.serverPort(); }
  QString Error() const { return servidor_.errorString(); }

  TarjetaMifare tarjeta;
  // The card-type and UID-length bytes of the TAR_i answer; by default from the card.
  int byteTipo = -1, byteLongitudUID = -1;
  // No card on the encoder: TAR_I answered with "TAR_e".
  bool sinTarjeta = false;
  Fallos fallos;

  // Cards held for a test: while on, the first command of each card's link (VER_V, which
  // the interface program sends as it starts sending a card) is left unanswered until
  // SueltaTarjeta lets that card go on, so that a request lasts as long as the test needs.
  bool retieneTarjetas = false;
  // Cards held now, and held in all.
  int TarjetasRetenidas() const { return static_cast<int>(tarjetasRetenidas_.size()); }
  int tarjetasRetenidasEnTotal = 0;
  // Answers the oldest card held, which then goes on; false when no card is held.
  bool SueltaTarjeta();

  // Every payload received, in order, and the number of connections accepted.
  std::vector<QByteArray> cargas;
  int conexiones = 0;
  // Every frame sent, whole.
  std::vector<QByteArray> enviadas;

  // The answer payload for a command payload (the card is changed as the command says).
  QByteArray Responde(const QByteArray& carga);

  static QByteArray Trama(const QByteArray& carga);

 signals:
  void CargaRecibida(const QByteArray& carga, const QByteArray& respuesta);

 private:
  void NuevaConexion();
  void Lee(QTcpSocket* s);
  void Envia(QTcpSocket* s, const QByteArray& trama);

  QTcpServer servidor_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::map<QTcpSocket*, QByteArray> retenidas_;
  std::deque<std::pair<QPointer<QTcpSocket>, QByteArray>> tarjetasRetenidas_;
};
