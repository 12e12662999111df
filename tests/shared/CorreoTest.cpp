/*
 * Sends mail through real SMTP servers running as child processes and judges the outcome by the
 * files those servers leave on disk. The fixture starts two servers for the whole suite, one open
 * and one that wants a login over TLS, so what they receive adds up from test to test. A test lets
 * Dirige fill in a complete message, changes what it is about, sends it, and then compares the
 * return value, the two signals and the server's folder. The CA file and the connection check are
 * static settings of the mail class, so the fixture puts them back.
 */
#include "shared/clsCDOmail.h"

#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

const QString kUsuario = QStringLiteral("recepcion");
const QString kClave = QStringLiteral("clave de prueba");

// A real SMTP server (aiosmtpd) on a free loopback port, writing what it takes into a
// folder; with a login it offers STARTTLS with a certificate made for the test.
class ServidorSMTP {
 public:
  // Blocks until the server has told its port. ASSERT macros cannot be used in a constructor, so a
  // failed step is recorded with EXPECT and construction goes on.
  explicit ServidorSMTP(bool conLogin) {
    QStringList args{VariableEntorno("HAB_SOURCE_DIR") + QStringLiteral("/tests/shared/servidor_smtp.py"),
                     dir_.filePath(QStringLiteral("recibido"))};
    QDir().mkpath(dir_.filePath(QStringLiteral("recibido")));
    if (conLogin) {
      QProcess openssl;
      openssl.start(QStringLiteral("openssl"),
                    {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                     QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), Ruta("clave.pem"),
                     QStringLiteral("-out"), Ruta("cert.pem")});
      EXPECT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
      args << QStringLiteral("--auth") << kUsuario << kClave << QStringLiteral("--cert") << Ruta("cert.pem")
           << QStringLiteral("--key") << Ruta("clave.pem");
    }
    proceso_.start(QStringLiteral("/usr/bin/python3"), args);
    // The script's first line of output is its port. Silence for 15 seconds, or a line that is no
    // number up to 65535, leaves 0, which therefore means "not started".
    if (proceso_.waitForReadyRead(15000)) puerto_ = proceso_.readLine().trimmed().toUShort();
    EXPECT_NE(puerto_, 0) << "the SMTP test server did not start (is python3-aiosmtpd installed?): "
                          << proceso_.readAllStandardError().toStdString();
  }
  // Waits for the killed process to end, so that it no longer uses the folder when the members are
  // destroyed.
  ~ServidorSMTP() {
    proceso_.kill();
    proceso_.waitForFinished(5000);
  }

  quint16 Puerto() const { return puerto_; }
  QString Ruta(const char* nombre) const { return dir_.filePath(QString::fromLatin1(nombre)); }
  // The messages taken, in order.
  QStringList Recibidos() const {
    QStringList l = QDir(dir_.filePath(QStringLiteral("recibido"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    l.removeIf([](const QString& n) { return n.endsWith(QStringLiteral(".tmp")); });
    // Sorted as numbers: as text "10" would come before "9", and last() would not give the newest
    // message.
    std::sort(l.begin(), l.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return l;
  }
  // A file that cannot be opened fails the test and gives an empty object, so the caller's lookups
  // yield empty values instead of crashing.
  QJsonObject Sobre(const QString& n) const {
    QFile f(dir_.filePath(QStringLiteral("recibido/") + n + QStringLiteral("/envelope.json")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  QByteArray Adjunto(const QString& n, const QString& nombre) const {
    QFile f(dir_.filePath(QStringLiteral("recibido/") + n + QStringLiteral("/adjunto_") + nombre));
    // The marker keeps an attachment that never arrived apart from one that arrived empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

 private:
  // Declared before the process so that it is destroyed after it: the folder holds the
  // certificate, the key and the received mail.
  QTemporaryDir dir_;
  QProcess proceso_;
  quint16 puerto_ = 0;
};

class Correo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    abierto_ = std::make_unique<ServidorSMTP>(false);
    conLogin_ = std::make_unique<ServidorSMTP>(true);
    // The certificate is self-signed, so no system authority vouches for it and it has to be given
    // as its own CA. The file exists only once conLogin_ has been built.
    clsCDOmail::FijaCertificadosCA(conLogin_->Ruta("cert.pem"));
  }
  static void TearDownTestSuite() {
    // Cleared before conLogin_ goes, because the path points into the folder deleted with it.
    clsCDOmail::FijaCertificadosCA(QString());
    abierto_.reset();
    conLogin_.reset();
  }
  // Also covers a test that an ASSERT ends early, before its own reset of the connection check.
  void TearDown() override { clsCDOmail::FijaCompruebaConexion({}); }

  // Sets no login. Tests call the same setters again afterwards to replace single values, so this
  // has to run first.
  static void Dirige(clsCDOmail& m, const ServidorSMTP& s) {
    m.servidor(QStringLiteral("127.0.0.1"));
    m.Puerto(QString::number(s.Puerto()));
    m.de(QStringLiteral("Habitalis <ifc@hotel.example>"));
    m.para(QStringLiteral("recepcion@hotel.example"));
    m.Asunto(QStringLiteral("Prueba"));
    m.Mensaje(QStringLiteral("Hola"));
  }

  static std::unique_ptr<ServidorSMTP> abierto_;
  static std::unique_ptr<ServidorSMTP> conLogin_;
};
std::unique_ptr<ServidorSMTP> Correo::abierto_;
std::unique_ptr<ServidorSMTP> Correo::conLogin_;

// Every byte value, line ends of all kinds and a long run: what a careless encoder mangles.
QByteArray BytesDeAdjunto() {
  QByteArray b;
  for (int i = 0; i < 256; ++i) b.append(static_cast<char>(i));
  // A dot alone on a line ends the message in SMTP, so it must not reach the wire unprotected. The
  // run of 5000 is far longer than the 998 characters a mail line may have. In all 256 + 7 + 5000
  // + 2 = 5265 bytes.
  b += "\r\n.\r\n\n\r" + QByteArray(5000, 'x') + "\r\n";
  return b;
}

TEST_F(Correo, MessageWithAttachmentDeliveredByteExactWithoutLogin) {
  QTemporaryDir dir;
  const QString adjunto = dir.filePath(QStringLiteral("tarjeta.bin"));
  {
    // The inner block closes the file, which flushes it before the mail object reads it.
    QFile f(adjunto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BytesDeAdjunto());
  }
  clsCDOmail m;
  Dirige(m, *abierto_);
  m.CC(QStringLiteral("gerencia@hotel.example"));
  m.CCO(QStringLiteral("oculto@hotel.example"));
  m.ResponderA(QStringLiteral("respuestas@hotel.example"));
  m.Asunto(QStringLiteral("Habitación 101 – llegada"));
  m.Mensaje(QStringLiteral("Línea uno\r\nLínea dos"));
  m.MensajeHTML(QStringLiteral("<p>Señal</p>"));
  // The second name is no file: it is skipped and the message still goes.
  m.Adjunto(QStringLiteral("  ") + adjunto + QStringLiteral(",") + dir.filePath(QStringLiteral("falta.txt")));
  m.ssl(true);  // without a login this changes nothing
  QSignalSpy completo(&m, &clsCDOmail::EnvioCompleto);
  QSignalSpy error(&m, &clsCDOmail::Error);

  EXPECT_TRUE(m.Enviar_Email());
  EXPECT_EQ(completo.count(), 1);
  EXPECT_EQ(error.count(), 0);
  // An exact count works here because no other test sends through the open server. ASSERT, since
  // first() needs a message to be there.
  ASSERT_EQ(abierto_->Recibidos().size(), 1);
  const QString n = abierto_->Recibidos().first();
  const QJsonObject sobre = abierto_->Sobre(n);
  // The sender was set with a display name; the envelope carries the bare address.
  EXPECT_EQ(sobre[QStringLiteral("mail_from")].toString(), QStringLiteral("ifc@hotel.example"));
  // The blind recipient must be in the envelope to get the mail, yet the bcc check below wants no
  // trace of it in the headers.
  EXPECT_EQ(sobre[QStringLiteral("rcpt_tos")].toArray(),
            (QJsonArray{QStringLiteral("recepcion@hotel.example"), QStringLiteral("gerencia@hotel.example"),
                        QStringLiteral("oculto@hotel.example")}));
  EXPECT_EQ(sobre[QStringLiteral("to")].toString(), QStringLiteral("recepcion@hotel.example"));
  EXPECT_EQ(sobre[QStringLiteral("cc")].toString(), QStringLiteral("gerencia@hotel.example"));
  EXPECT_EQ(sobre[QStringLiteral("bcc")].toString(), QString());
  EXPECT_EQ(sobre[QStringLiteral("reply_to")].toString(), QStringLiteral("respuestas@hotel.example"));
  EXPECT_EQ(sobre[QStringLiteral("subject")].toString(), QStringLiteral("Habitación 101 – llegada"));
  // Line ends of a mail are CR LF on the wire; the parser gives them back in its own form.
  EXPECT_EQ(sobre[QStringLiteral("text")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            QStringLiteral("Línea uno\nLínea dos"));
  EXPECT_EQ(sobre[QStringLiteral("html")].toString(), QStringLiteral("<p>Señal</p>"));
  EXPECT_EQ(sobre[QStringLiteral("attachments")].toArray(), QJsonArray{QStringLiteral("tarjeta.bin")});
  EXPECT_EQ(abierto_->Adjunto(n, QStringLiteral("tarjeta.bin")), BytesDeAdjunto());
}

TEST_F(Correo, LoginOverTlsDeliversTheMessage) {
  clsCDOmail m;
  Dirige(m, *conLogin_);
  m.UseAuntentificacion(true);
  m.Usuario(kUsuario);
  m.password(kClave);
  QSignalSpy completo(&m, &clsCDOmail::EnvioCompleto);
  QSignalSpy error(&m, &clsCDOmail::Error);
  // The failure test uses this server too, so only the difference in the count means something.
  const qsizetype antes = conLogin_->Recibidos().size();
  EXPECT_TRUE(m.Enviar_Email()) << (error.isEmpty() ? std::string() : error.first().first().toString().toStdString());
  EXPECT_EQ(completo.count(), 1);
  EXPECT_EQ(error.count(), 0);
  ASSERT_EQ(conLogin_->Recibidos().size(), antes + 1);
  EXPECT_EQ(conLogin_->Sobre(conLogin_->Recibidos().last())[QStringLiteral("text")].toString(), QStringLiteral("Hola"));
}

TEST_F(Correo, FailuresGiveOneErrorAndSendNothing) {
  // A port that nobody listens on: taken and given back at once.
  quint16 cerrado = 0;
  {
    QTcpServer s;
    ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
    cerrado = s.serverPort();
  }
  const QString textoConexion =
      QStringLiteral("No se puede enviar el correo. Verificar la conexión a internet si está disponible");
  const QString textoPuerto = QStringLiteral("No se ha indicado el puerto del servidor");
  const QString textoServidor = QStringLiteral("Posible error : nombre del Servidor incorrecto o número de puerto incorrecto");
  const QString textoUsuario = QStringLiteral("Posible error : error en la el nombre de usuario, o en el password ");
  // Each row spoils one thing in the message from Dirige, which has no login although this server
  // wants one. The connection, port and header rows must thus be caught before the server's
  // refusal, or they would report textoUsuario. The last row changes nothing and gets exactly that
  // refusal.
  const struct {
    const char* caso;
    std::function<void(clsCDOmail&)> prepara;
    QString texto;
    // 0 for the failures found in the message or by the connection check; the server and login
    // failures have constants of their own.
    qint32 numero;
  } filas[] = {
      {"no network connection",
       [](clsCDOmail&) { clsCDOmail::FijaCompruebaConexion([] { return false; }); }, textoConexion, 0},
      {"port that is no number", [](clsCDOmail& m) { m.Puerto(QStringLiteral("abc")); }, textoPuerto, 0},
      {"header with a line break",
       [](clsCDOmail& m) { m.Asunto(QStringLiteral("x\r\nBcc: otro@fuera.example")); },
       QStringLiteral("Invalid line break in a header of the message"), 0},
      {"unreachable server", [cerrado](clsCDOmail& m) { m.Puerto(cerrado); }, textoServidor, clsCDOmail::FalloConexion},
      {"wrong password",
       [](clsCDOmail& m) {
         m.UseAuntentificacion(true);
         m.Usuario(kUsuario);
         m.password(QStringLiteral("otra"));
       },
       textoUsuario, clsCDOmail::FalloUsuario},
      {"no login where the server asks for one", [](clsCDOmail&) {}, textoUsuario, clsCDOmail::FalloUsuario},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.caso);
    clsCDOmail m;
    Dirige(m, *conLogin_);
    // After Dirige, which would otherwise overwrite the spoiled value.
    f.prepara(m);
    QSignalSpy completo(&m, &clsCDOmail::EnvioCompleto);
    QSignalSpy error(&m, &clsCDOmail::Error);
    const qsizetype antes = conLogin_->Recibidos().size();
    EXPECT_FALSE(m.Enviar_Email());
    EXPECT_EQ(completo.count(), 0);
    // ASSERT, because the next lines read the first signal's arguments.
    ASSERT_EQ(error.count(), 1);
    EXPECT_EQ(error.first().at(0).toString(), f.texto);
    EXPECT_EQ(error.first().at(1).toInt(), f.numero);
    EXPECT_EQ(conLogin_->Recibidos().size(), antes);
    // Without this the first row's check would stay in force and every later row would fail with
    // textoConexion.
    clsCDOmail::FijaCompruebaConexion({});
  }
}

}  // namespace
