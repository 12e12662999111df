/*
 * Sends one e-mail over SMTP with libcurl, from the fields held by the message object.
 * Enviar_Email checks the connection, the port and the header fields first, then builds the
 * envelope, the headers and the MIME body on one libcurl handle, and blocks until the transfer
 * ends. Each way out emits one signal, EnvioCompleto or Error, and returns the matching bool. The
 * connection check and the CA file are process-wide settings shared by all instances, so they must
 * be set before the send they are meant for.
 */
#include "shared/clsCDOmail.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

namespace {

// The static lives inside the function, so it is built on first use; an empty function means that
// the built-in check applies.
std::function<bool()>& CompruebaConexion() {
  static std::function<bool()> f;
  return f;
}

QString& CertificadosCA() {
  static QString ruta;
  return ruta;
}

// Looks only at the local interfaces: one that is up, running, not loopback and has an address is
// enough. It does not show that the mail server can be reached.
bool HayRed() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto f = i.flags();
    if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning) &&
        !f.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
      return true;
  }
  return false;
}

bool ServidorLocal(const QString& servidor) {
  if (servidor.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress a(servidor);
  return !a.isNull() && a.isLoopback();
}

// The port as the message object takes it: never set is the SMTP port; otherwise a
// number (text or value) of a usable port, or 0 when it does not read as one.
int PuertoDe(const QVariant& puerto) {
  if (!puerto.isValid() || puerto.isNull()) return 25;
  bool ok = false;
  const double n = puerto.toString().trimmed().toDouble(&ok);
  // "587" gives 587; "25.5" fails the whole-number test and 70000 the range, so both give 0, which
  // Enviar_Email reports as a missing port.
  if (!ok || n != static_cast<int>(n) || n < 1 || n > 65535) return 0;
  return static_cast<int>(n);
}

// The addresses of a recipient field ("Ana <ana@x.es>, luis@y.es; ...") for the envelope.
QStringList Direcciones(const QString& campo) {
  QStringList lista;
  static const QRegularExpression separadores(QStringLiteral("[,;]"));
  for (const QString& parte : campo.split(separadores, Qt::SkipEmptyParts)) {
    QString d = parte.trimmed();
    const qsizetype abre = d.lastIndexOf(u'<');
    const qsizetype cierra = d.lastIndexOf(u'>');
    if (abre >= 0 && cierra > abre) d = d.mid(abre + 1, cierra - abre - 1).trimmed();
    if (!d.isEmpty()) lista.append(d);
  }
  return lista;
}

bool TieneSaltoDeLinea(const QString& t) { return t.contains(u'\r') || t.contains(u'\n'); }

// A header text: as it stands when plain ASCII, else an encoded word in UTF-8.
QByteArray TextoCabecera(const QString& texto) {
  bool ascii = true;
  for (const QChar c : texto) ascii = ascii && c.unicode() < 0x80;
  if (ascii) return texto.toLatin1();
  // "Año" becomes "=?UTF-8?B?QcOxbw==?=".
  return "=?UTF-8?B?" + texto.toUtf8().toBase64() + "?=";
}

// Owns the libcurl objects of one send, so that every early return releases them. The lists and
// the MIME tree must outlive curl_easy_perform, because the handle keeps pointers to them. The
// free functions accept null for whatever was not built yet.
struct Curl {
  CURL* h = curl_easy_init();
  curl_mime* mime = nullptr;
  curl_slist* cabeceras = nullptr;
  curl_slist* destinos = nullptr;
  ~Curl() {
    curl_slist_free_all(cabeceras);
    curl_slist_free_all(destinos);
    curl_mime_free(mime);
    if (h) curl_easy_cleanup(h);
  }
};

}  // namespace

void clsCDOmail::FijaCompruebaConexion(std::function<bool()> comprueba) { CompruebaConexion() = std::move(comprueba); }

void clsCDOmail::FijaCertificadosCA(const QString& fichero) { CertificadosCA() = fichero; }

bool clsCDOmail::Enviar_Email() {
  // An injected check replaces the built-in one completely. Otherwise a local server passes
  // without any network interface being up.
  const bool conectado = CompruebaConexion() ? CompruebaConexion()() : (ServidorLocal(servidor_) || HayRed());
  if (!conectado) {
    emit Error(QStringLiteral("No se puede enviar el correo. ") +
                   QStringLiteral("Verificar la conexión a internet si está disponible"),
               0);
    return false;
  }
  const int puerto = PuertoDe(puerto_);
  if (puerto == 0) {
    emit Error(QStringLiteral("No se ha indicado el puerto del servidor"), 0);
    return false;
  }
  // These fields end up in header lines, the envelope, the URL or the login, where a line break
  // would begin a new line of the protocol or the header. The bodies are not tested, since line
  // breaks are normal there.
  for (const QString* t : {&servidor_, &para_, &cc_, &cco_, &responderA_, &de_, &asunto_, &usuario_}) {
    if (TieneSaltoDeLinea(*t)) {
      emit Error(QStringLiteral("Invalid line break in a header of the message"), 0);
      return false;
    }
  }

  Curl c;
  if (!c.h) {
    emit Error(QStringLiteral("The mail transport cannot be created"), 0);
    return false;
  }
  // TLS from the start on the port made for it, else STARTTLS when it is required.
  const bool tlsDirecto = useAutentificacion_ && puerto == 465;
  const QByteArray url =
      (tlsDirecto ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
      (QHostAddress(servidor_).protocol() == QAbstractSocket::IPv6Protocol ? '[' + servidor_.toUtf8() + ']'
                                                                            : servidor_.toUtf8()) +
      ':' + QByteArray::number(puerto);
  curl_easy_setopt(c.h, CURLOPT_URL, url.constData());
  curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, 10L);
  // A server that stops answering part-way must not hold the program for ever.
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  const QByteArray usuario = usuario_.toUtf8();
  const QByteArray clave = password_.toUtf8();
  const QByteArray ca = CertificadosCA().toLocal8Bit();
  if (useAutentificacion_) {
    curl_easy_setopt(c.h, CURLOPT_USERNAME, usuario.constData());
    curl_easy_setopt(c.h, CURLOPT_PASSWORD, clave.constData());
    // Makes the transfer fail rather than go on without TLS, so the password is not sent in the
    // clear. Without a login none of these options is set.
    curl_easy_setopt(c.h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(c.h, CURLOPT_CAINFO, ca.constData());
  }

  const QStringList remitente = Direcciones(de_);
  // Only the first address of the sender field is used; with none the envelope sender is "<>", the
  // null sender of SMTP.
  const QByteArray mailFrom = '<' + (remitente.isEmpty() ? QByteArray() : remitente.first().toUtf8()) + '>';
  curl_easy_setopt(c.h, CURLOPT_MAIL_FROM, mailFrom.constData());
  // The cco_ addresses go into the envelope only. No header is written for them below, so the
  // other recipients do not see them.
  for (const QString& d : Direcciones(para_) + Direcciones(cc_) + Direcciones(cco_))
    c.destinos = curl_slist_append(c.destinos, ('<' + d.toUtf8() + '>').constData());
  curl_easy_setopt(c.h, CURLOPT_MAIL_RCPT, c.destinos);

  auto cabecera = [&c](const char* nombre, const QByteArray& valor) {
    c.cabeceras = curl_slist_append(c.cabeceras, (QByteArray(nombre) + ": " + valor).constData());
  };
  cabecera("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
  cabecera("From", TextoCabecera(de_));
  if (!para_.isEmpty()) cabecera("To", TextoCabecera(para_));
  if (!cc_.isEmpty()) cabecera("Cc", TextoCabecera(cc_));
  if (!responderA_.isEmpty()) cabecera("Reply-To", TextoCabecera(responderA_));
  cabecera("Subject", TextoCabecera(asunto_));
  cabecera("Message-ID", '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@habitalis>");
  cabecera("MIME-Version", "1.0");
  // Set after the last header is added, because the list is null until the first append and the
  // handle takes the pointer as it is now.
  curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.cabeceras);

  // The body: plain text, or plain text and HTML as alternatives; then the attachments.
  c.mime = curl_mime_init(c.h);
  const QByteArray texto = mensaje_.toUtf8();
  const QByteArray html = mensajeHTML_.toUtf8();
  curl_mime* alternativas = curl_mime_init(c.h);
  curl_mimepart* parte = curl_mime_addpart(alternativas);
  curl_mime_data(parte, texto.constData(), static_cast<size_t>(texto.size()));
  curl_mime_type(parte, "text/plain; charset=utf-8");
  curl_mime_encoder(parte, "quoted-printable");
  // HTML comes after the plain text because mail readers prefer the last alternative they can
  // show.
  if (!mensajeHTML_.isEmpty()) {
    parte = curl_mime_addpart(alternativas);
    curl_mime_data(parte, html.constData(), static_cast<size_t>(html.size()));
    curl_mime_type(parte, "text/html; charset=utf-8");
    curl_mime_encoder(parte, "quoted-printable");
  }
  parte = curl_mime_addpart(c.mime);
  // Ownership of the alternatives passes to this part, so freeing c.mime releases them too.
  curl_mime_subparts(parte, alternativas);
  curl_mime_type(parte, "multipart/alternative");
  curl_slist* disposicion = curl_slist_append(nullptr, "Content-Disposition: inline");
  // The final 1 hands the list over to the part, which is why Curl does not hold it.
  curl_mime_headers(parte, disposicion, 1);

  if (!adjunto_.isEmpty()) {
    for (const QString& nombre : adjunto_.trimmed().split(u',')) {
      const QFileInfo info(nombre);
      // Empty names and paths that are not files are skipped without an error:
      // "a.pdf,,missing.pdf" sends only a.pdf if the last does not exist.
      if (nombre.isEmpty() || !info.isFile()) continue;
      parte = curl_mime_addpart(c.mime);
      curl_mime_filedata(parte, info.absoluteFilePath().toLocal8Bit().constData());
      curl_mime_type(parte, "application/octet-stream");
      curl_mime_encoder(parte, "base64");
    }
  }
  curl_easy_setopt(c.h, CURLOPT_MIMEPOST, c.mime);

  const CURLcode r = curl_easy_perform(c.h);
  long respuesta = 0;
  // The last reply code of the server, or 0 when none arrived; read here because the login test
  // below needs it besides the libcurl result.
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &respuesta);
  if (r == CURLE_OK) {
    emit EnvioCompleto();
    return true;
  }
  switch (r) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    // Covers both the 10-second connection limit and the 120-second limit for the whole transfer,
    // so a server that stalls midway is reported here too.
    case CURLE_OPERATION_TIMEDOUT:
      emit Error(QStringLiteral("Posible error : nombre del Servidor ") +
                     QStringLiteral("incorrecto o número de puerto incorrecto"),
                 FalloConexion);
      return false;
    default:
      break;
  }
  // A refused login, and a server that wants a login before it takes the message.
  if (r == CURLE_LOGIN_DENIED || respuesta == 530 || respuesta == 535) {
    emit Error(QStringLiteral("Posible error : error en la el nombre de usuario, ") + QStringLiteral("o en el password "),
               FalloUsuario);
    return false;
  }
  // Any other failure passes on libcurl's own text and result number.
  emit Error(QString::fromUtf8(curl_easy_strerror(r)), static_cast<qint32>(r));
  return false;
}
