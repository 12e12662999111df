#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <optional>
#include <vector>

class QTcpSocket;

// An encoder service of our own on a TCP port: for every connection it takes the client
// value, answers a server value, derives the connection key from both and its static key,
// decrypts the task, logs it and answers from a script. Without a rule it echoes the
// task's order with error="FC:000" and one record, in the task's dialect.
class ServicioQuiltaPrueba final : public QObject {
  Q_OBJECT

 public:
  // What to do on one connection.
  struct Accion {
    QString respuesta;                       // reply text; empty: the default reply
    std::optional<QByteArray> valorServidor; // handshake value (default: 20 random letters)
    int trozo = 0;                           // send the reply frame in pieces of this size
    int retrasoMs = 0;                       // before the reply, and between its pieces
    bool sinETX = false;                     // the reply frame lacks its end byte
    bool noBase64 = false;                   // the reply payload is not Base64
    bool silencio = false;                   // no reply at all (the connection stays open)
    bool silencioSaludo = false;             // no answer to the client value
    bool cierraAntes = false;                // closes the connection instead of replying
    bool cierraTras = false;                 // closes the connection as soon as the reply is out
  };
  // A rule applies to the connection with that number (from 0; -1 any) whose task
  // contains the text (empty: any task), at most `veces` times (-1 always). The first rule
  // that applies wins. Handshake actions look only at rules without a text.
  struct Regla {
    int conexion = -1;
    QString contiene;
    Accion accion;
    int veces = -1;
  };
  struct Registro {
    int conexion = 0;
    QByteArray valorCliente;
    QByteArray valorServidor;
    QByteArray clave;  // the 32-byte connection key
    QString tarea;     // the decrypted task text (one character per byte, ANSI)
    bool tareaRecibida = false;
    qint64 milisegundos = 0;  // when the task arrived, since the server started
  };

  explicit ServicioQuiltaPrueba(QByteArray claveEstatica, QObject* padre = nullptr);
  ~ServicioQuiltaPrueba() override;

  bool Escucha(quint16 puerto = 0, const QHostAddress& direccion = QHostAddress::LocalHost);
  quint16 Puerto() const { return servidor_.serverPort(); }
  QString Error() const { return servidor_.errorString(); }
  void AnadeRegla(const Regla& regla) { reglas_.push_back(regla); }
  void QuitaReglas() { reglas_.clear(); }
  void Cierra() { servidor_.close(); }

  const std::vector<Registro>& Registros() const { return registros_; }
  // The decrypted tasks in the order they arrived.
  QStringList Tareas() const;
  int Conexiones() const { return conexiones_; }

  // The reply that the service gives without a script.
  static QString RespuestaPorDefecto(const QString& tarea);
  // K = SHA-256(server value, client value, static key), as the link computes it.
  static QByteArray ClaveConexion(const QByteArray& servidor, const QByteArray& cliente, const QByteArray& estatica);
  static QByteArray Xor(const QByteArray& datos, const QByteArray& clave);

 signals:
  void TareaRecibida(const ServicioQuiltaPrueba::Registro& registro);

 private:
  struct Conexion;
  void NuevaConexion();
  void Lee(Conexion* c);
  void Trama(Conexion* c, const QByteArray& carga);
  void Responde(Conexion* c, const Accion& accion);
  const Accion* Busca(int conexion, const QString* tarea);

  QTcpServer servidor_;
  QByteArray claveEstatica_;
  std::vector<Regla> reglas_;
  std::vector<Registro> registros_;
  int conexiones_ = 0;
  QElapsedTimer reloj_;
  Accion porDefecto_;
};
