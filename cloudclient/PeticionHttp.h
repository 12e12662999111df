#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;

// One HTTPS exchange at a time, without blocking the thread's event loop: libcurl's multi
// interface is driven by Qt socket notifiers and a timer on the thread that owns the
// object, so the answer arrives as an event, as the programs' other sockets do, and no
// lock is needed. TLS peer and host checks are always on; only https addresses are sent.
// Results are delivered queued, so a receiver may restart, cancel or delete the object.
class PeticionHttp final : public QObject {
  Q_OBJECT
 public:
  explicit PeticionHttp(QObject* padre = nullptr);
  ~PeticionHttp() override;
  Q_DISABLE_COPY_MOVE(PeticionHttp)

  // Sends (replacing any exchange in progress). The body goes whatever the method; the
  // headers are exactly the ones given ("Name: value"), curl's own defaults removed.
  void Envia(const QString& metodo, const QString& direccion, const QList<QByteArray>& cabeceras,
             const QByteArray& cuerpo);
  // Drops the exchange in progress; nothing is delivered for it.
  void Cancela();
  bool EnCurso() const { return easy_ != nullptr && enCurso_; }

  // The largest answer taken: the platform's answers are small JSON texts, and a peer that
  // sends without end must not fill the program's memory. A longer one fails the exchange
  // as a write error of the transport (23).
  static constexpr qsizetype RespuestaMaxima = 16 * 1024 * 1024;

  // A certificate authority file trusted besides the system's, for the tests' own server.
  // Empty: the system's store only.
  static void FijaCAPrueba(const QString& fichero);
  static QString CAPrueba();

 signals:
  void Respondida(int status, const QString& statusText, const QByteArray& cuerpo);
  // A transport failure: the libcurl code and its text.
  void Fallida(int numero, const QString& descripcion);

 private:
  static int AlSocket(CURL*, curl_socket_t s, int que, void* yo, void*);
  static int AlTemporizador(CURLM*, long ms, void* yo);
  static size_t AlDatos(char* p, size_t t, size_t n, void* yo);
  static size_t AlCabecera(char* p, size_t t, size_t n, void* yo);
  void Accion(curl_socket_t s, int bits);
  void CompruebaTerminadas();
  void QuitaNotificadores(curl_socket_t s);

  struct Notificadores {
    QSocketNotifier* lectura = nullptr;
    QSocketNotifier* escritura = nullptr;
  };

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* lista_ = nullptr;
  QByteArray cuerpo_;
  QByteArray recibido_;
  QString statusText_;
  bool enCurso_ = false;
  quint64 generacion_ = 0;
  QTimer temporizador_;
  QHash<curl_socket_t, Notificadores> notificadores_;
};
