#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

// A scripted card-issuing workstation for the proxy's tests, listening on one loopback
// address: a KR gets "KA|ASOK|CT<name>|KC<its KC>|WS<name>|", a four-letter record
// "ZRRE|0|<name>|", LA gets LA. Silent, it takes connections and records what comes but
// never answers; absent, it does not listen at all. A script replaces the answer with
// pieces of bytes, each after its delay, and may close the connection after them.
class PuestoKestrel final : public QObject {
  Q_OBJECT
 public:
  enum class Modo { Responde, Silencio };
  struct Conexion {
    QByteArray recibido;      // every byte, framing included
    bool cerradaPorProxy = false;
    qint64 abiertaMs = 0;     // since the peer started
  };

  struct Trozo {
    QByteArray bytes;
    int retardoMs = 0;  // after the piece before (or the request)
  };
  struct Guion {
    std::vector<Trozo> trozos;
    bool cierra = false;  // closes the connection after the last piece
  };

  PuestoKestrel(const QString& nombre, const QHostAddress& direccion, Modo modo = Modo::Responde);
  ~PuestoKestrel() override;

  bool Escucha(quint16 puerto);
  void FijaRetardo(int milisegundos) { retardoMs_ = milisegundos; }
  // The script for each request (its body); empty: the usual answer.
  void FijaGuion(std::function<Guion(const QByteArray& cuerpo)> guion) { guion_ = std::move(guion); }
  // Held, the answers wait (their delays not begun) until Libera.
  void Retiene() { retenido_ = true; }
  void Libera();

  const std::vector<std::shared_ptr<Conexion>>& Conexiones() const { return conexiones_; }
  // The answer this peer gives to a request body.
  QByteArray RespuestaA(const QByteArray& cuerpo) const;
  QString Nombre() const { return nombre_; }

 private:
  void Nueva();
  Guion GuionPara(const QByteArray& cuerpo) const;

  QString nombre_;
  QHostAddress direccion_;
  Modo modo_;
  int retardoMs_ = 0;
  std::function<Guion(const QByteArray&)> guion_;
  bool retenido_ = false;
  std::vector<std::function<void()>> retenidas_;
  QTcpServer servidor_;
  std::vector<std::shared_ptr<Conexion>> conexiones_;
};

// A port free on every one of the addresses at once.
quint16 PuertoLibreEn(const QList<QHostAddress>& direcciones);
