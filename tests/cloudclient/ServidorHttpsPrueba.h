#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QTemporaryDir>

class QSslServer;
class QSslSocket;

// An HTTPS server on loopback for the cloud client's tests, answering from a script: per
// path, a list of answers given in turn (the last one repeats). Its certificate, for
// "localhost", is made by openssl when the first server starts and is trusted through the
// client's test-only CA setting.
class ServidorHttpsPrueba final : public QObject {
  Q_OBJECT
 public:
  struct Respuesta {
    int status = 200;
    QByteArray razon = "OK";
    QByteArray cuerpo;
    bool cuelga = false;  // never answers
  };
  struct Recibida {
    QByteArray metodo;
    QByteArray destino;  // path and query
    QMap<QByteArray, QByteArray> cabeceras;  // names in lower case
    QByteArray cuerpo;
    QByteArray Ruta() const { return destino.left(destino.indexOf('?') < 0 ? destino.size() : destino.indexOf('?')); }
  };

  ServidorHttpsPrueba();
  ~ServidorHttpsPrueba() override;

  quint16 Puerto() const;
  QString Raiz() const;  // https://localhost:<port>
  void Guion(const QByteArray& ruta, const QList<Respuesta>& respuestas);
  // Answer for paths without a script.
  Respuesta porDefecto{404, "Not Found", {}, false};
  QList<Recibida> recibidas;

  // The certificate file that the client must trust.
  static QString FicheroCA();
  // A port that refuses connections (bound, then closed).
  static quint16 PuertoCerrado();

 private:
  void AlConectar();
  void AlLeer(QSslSocket* s);

  QSslServer* servidor_;
  QHash<QByteArray, QList<Respuesta>> guion_;
  QHash<QSslSocket*, QByteArray> buffers_;
};

// Short answers of the script.
ServidorHttpsPrueba::Respuesta Json(const QByteArray& cuerpo);
ServidorHttpsPrueba::Respuesta Estado(int status, const QByteArray& razon);
ServidorHttpsPrueba::Respuesta Cuelga();
