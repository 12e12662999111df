/*
 * Runs one HTTPS transfer at a time on the Qt event loop, without a thread of its own. Envia sets
 * up a curl easy handle and adds it to the multi handle; curl then asks for sockets to watch and
 * for a wake-up time, and those notifiers and the timer lead back into curl until the transfer
 * ends. The result is posted as a queued event stamped with generacion_, which Cancela raises, so
 * a result of a dropped exchange is not delivered.
 */
#include "cloudclient/PeticionHttp.h"

#include <QPointer>
#include <QSocketNotifier>

namespace {

QString& CAFichero() {
  static QString fichero;
  return fichero;
}

struct IniciaCurl {
  IniciaCurl() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

void PeticionHttp::FijaCAPrueba(const QString& fichero) { CAFichero() = fichero; }
QString PeticionHttp::CAPrueba() { return CAFichero(); }

PeticionHttp::PeticionHttp(QObject* padre) : QObject(padre) {
  // Built once, with the first object, because curl's global set-up has to come before its handles
  // are made.
  static IniciaCurl inicia;
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &PeticionHttp::AlSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &PeticionHttp::AlTemporizador);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  temporizador_.setSingleShot(true);
  connect(&temporizador_, &QTimer::timeout, this, [this] { Accion(CURL_SOCKET_TIMEOUT, 0); });
}

PeticionHttp::~PeticionHttp() {
  Cancela();
  curl_multi_cleanup(multi_);
}

// Raising generacion_ voids a result already queued: one stamped 4 finds 5 and returns. The handle
// goes before the header list, which curl uses without copying, and before the notifiers, since
// removing it can still call AlSocket.
void PeticionHttp::Cancela() {
  ++generacion_;
  enCurso_ = false;
  if (easy_) {
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
  if (lista_) {
    curl_slist_free_all(lista_);
    lista_ = nullptr;
  }
  for (auto it = notificadores_.begin(); it != notificadores_.end(); ++it) {
    delete it->lectura;
    delete it->escritura;
  }
  notificadores_.clear();
  temporizador_.stop();
}

void PeticionHttp::Envia(const QString& metodo, const QString& direccion, const QList<QByteArray>& cabeceras,
                         const QByteArray& cuerpo) {
  Cancela();
  easy_ = curl_easy_init();
  cuerpo_ = cuerpo;
  recibido_.clear();
  statusText_.clear();
  // curl copies its string options, so these local arrays need not outlive the call.
  const QByteArray url = direccion.toUtf8();
  const QByteArray m = metodo.toUtf8();
  curl_easy_setopt(easy_, CURLOPT_URL, url.constData());
  // An address with another scheme ends as a transport failure through Fallida.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  const QByteArray ca = CAFichero().toLocal8Bit();
  if (!ca.isEmpty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, ca.constData());
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);  // keeps the status text
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // The platform request object's own limits: a connection within 60 s, and an answer
  // that stops moving for 30 s is given up.
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 30L);
  // This changes only the verb. Whether a body goes out is settled by the options below, so a
  // DELETE with parameters is sent the way a POST is.
  curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, m.constData());
  if (m == "GET" && cuerpo_.isEmpty()) {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  } else {
    // The size must come first: COPYPOSTFIELDS copies that many bytes at once, and without it
    // would stop at the first zero byte.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, long(cuerpo_.size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, cuerpo_.constData());
  }
  // Only the caller's headers: curl's default Accept, Content-Type and Expect go.
  lista_ = curl_slist_append(lista_, "Accept:");
  lista_ = curl_slist_append(lista_, "Content-Type:");
  lista_ = curl_slist_append(lista_, "Expect:");
  for (const QByteArray& c : cabeceras) lista_ = curl_slist_append(lista_, c.constData());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, lista_);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &PeticionHttp::AlDatos);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &PeticionHttp::AlCabecera);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  enCurso_ = true;
  // Adding the handle makes curl ask for a timer; the transfer starts when that fires in the event
  // loop, after Envia has returned.
  curl_multi_add_handle(multi_, easy_);
}

size_t PeticionHttp::AlDatos(char* p, size_t t, size_t n, void* yo) {
  QByteArray& recibido = static_cast<PeticionHttp*>(yo)->recibido_;
  // With 16777000 bytes held, a block of 216 just fits the 16777216 allowed and one of 217 is
  // refused.
  if (recibido.size() + qsizetype(t * n) > RespuestaMaxima) return 0;  // curl ends it with error 23
  recibido.append(p, qsizetype(t * n));
  return t * n;
}

size_t PeticionHttp::AlCabecera(char* p, size_t t, size_t n, void* yo) {
  const QByteArray linea = QByteArray(p, qsizetype(t * n)).trimmed();
  // "HTTP/1.1 404 Not Found": the text after the code; each status line replaces it.
  if (linea.startsWith("HTTP/")) {
    const QList<QByteArray> partes = linea.split(' ');
    // For "HTTP/1.1 404 Not Found" the text starts at 8 + 3 + 2 = 13. A line without a reason,
    // such as "HTTP/1.1 200", gives an empty text.
    static_cast<PeticionHttp*>(yo)->statusText_ =
        partes.size() > 2 ? QString::fromLatin1(linea.mid(partes[0].size() + partes[1].size() + 2)) : QString();
  }
  return t * n;
}

int PeticionHttp::AlSocket(CURL*, curl_socket_t s, int que, void* yo, void*) {
  auto* self = static_cast<PeticionHttp*>(yo);
  if (que == CURL_POLL_REMOVE) {
    self->QuitaNotificadores(s);
    return 0;
  }
  Notificadores& n = self->notificadores_[s];
  const bool leer = que == CURL_POLL_IN || que == CURL_POLL_INOUT;
  const bool escribir = que == CURL_POLL_OUT || que == CURL_POLL_INOUT;
  if (leer && !n.lectura) {
    n.lectura = new QSocketNotifier(qintptr(s), QSocketNotifier::Read, self);
    connect(n.lectura, &QSocketNotifier::activated, self, [self, s] { self->Accion(s, CURL_CSELECT_IN); });
  }
  if (escribir && !n.escritura) {
    n.escritura = new QSocketNotifier(qintptr(s), QSocketNotifier::Write, self);
    connect(n.escritura, &QSocketNotifier::activated, self, [self, s] { self->Accion(s, CURL_CSELECT_OUT); });
  }
  // Notifiers are made on first need and then switched on or off. A write notifier left on would
  // fire without pause, as an idle socket is nearly always writable.
  if (n.lectura) n.lectura->setEnabled(leer);
  if (n.escritura) n.escritura->setEnabled(escribir);
  return 0;
}

void PeticionHttp::QuitaNotificadores(curl_socket_t s) {
  const auto it = notificadores_.find(s);
  if (it == notificadores_.end()) return;
  // The notifier may be the one whose signal is being handled: disable now, delete later.
  for (QSocketNotifier* n : {it->lectura, it->escritura}) {
    if (!n) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  notificadores_.erase(it);
}

int PeticionHttp::AlTemporizador(CURLM*, long ms, void* yo) {
  auto* self = static_cast<PeticionHttp*>(yo);
  // A negative time means no timer is wanted. Zero still goes through the event loop, because curl
  // must not be re-entered from its own callback.
  if (ms < 0) self->temporizador_.stop();
  else self->temporizador_.start(int(ms));
  return 0;
}

void PeticionHttp::Accion(curl_socket_t s, int bits) {
  int activos = 0;
  curl_multi_socket_action(multi_, s, bits, &activos);
  // Any step may finish the transfer, so the check follows each one.
  CompruebaTerminadas();
}

void PeticionHttp::CompruebaTerminadas() {
  int quedan = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &quedan)) {
    if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
    const CURLcode codigo = msg->data.result;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    enCurso_ = false;
    const quint64 gen = generacion_;
    // The lambda carries copies, so it needs neither the curl message nor the members, which the
    // next Envia clears.
    const QByteArray cuerpo = recibido_;
    const QString texto = statusText_;
    QPointer<PeticionHttp> yo(this);
    QMetaObject::invokeMethod(this, [yo, gen, codigo, status, cuerpo, texto] {
      if (!yo || yo->generacion_ != gen) return;  // restarted or cancelled meanwhile
      // Any HTTP status counts as an answer, 404 and 500 included; Fallida is for transfers that
      // curl itself ended with an error.
      if (codigo == CURLE_OK) emit yo->Respondida(int(status), texto, cuerpo);
      else emit yo->Fallida(int(codigo), QString::fromUtf8(curl_easy_strerror(codigo)));
    }, Qt::QueuedConnection);
  }
}
