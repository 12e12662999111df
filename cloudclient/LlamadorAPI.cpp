#include "cloudclient/LlamadorAPI.h"

#include "cloudclient/PeticionHttp.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <curl/curl.h>

LlamadorAPI::LlamadorAPI(QObject* padre) : QObject(padre), peticion_(new PeticionHttp(this)) {
  connect(peticion_, &PeticionHttp::Respondida, this, &LlamadorAPI::AlResponder);
  connect(peticion_, &PeticionHttp::Fallida, this, &LlamadorAPI::AlFallar);
}

LlamadorAPI::~LlamadorAPI() = default;

void LlamadorAPI::Empezar(qint16 contador) {
  Contador = contador;
  respuesta_.clear();
  if (!horaIniciado_.isValid()) horaIniciado_ = Ahora();
  Envia();
}

void LlamadorAPI::Envia() {
  funcionando_ = true;
  finalizado_ = false;
  erroneo_ = false;
  const QString m = Metodo;
  QList<QByteArray> cabeceras;
  if (m == QLatin1String("GET")) {
    cabeceras = {"Accept: application/json"};
  } else if (m == QLatin1String("POST") || m == QLatin1String("PUT") || m == QLatin1String("DELETE")) {
    cabeceras = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
  } else {
    // No method (a command the table lacks): nothing can be sent, so the attempt fails
    // at once instead of going out with whatever the transport would make of it.
    peticion_->Cancela();
    QMetaObject::invokeMethod(this, [this] {
      if (funcionando_ && !erroneo_ && !peticion_->EnCurso()) AlFallar(Errores::LlamadaNoValida, QStringLiteral("Invalid procedure call or argument"));
    }, Qt::QueuedConnection);
    return;
  }
  peticion_->Envia(m, URLApi, cabeceras, Params.toUtf8());
}

void LlamadorAPI::Detener() {
  if (!funcionando_ || erroneo_) return;
  peticion_->Cancela();
  AlFallar(CURLE_OPERATION_TIMEDOUT, QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
}

void LlamadorAPI::AlResponder(int status, const QString& texto, const QByteArray& cuerpo) {
  respuesta_.clear();
  Status = status;
  StatusText = texto;
  if (status != 200) {
    erroneo_ = true;
    emit Terminado();
    return;
  }
  respuesta_ = QString::fromUtf8(cuerpo);
  // An answer that is no JSON object or array leaves the request failed with the parse
  // error's text, so that no exception leaves the event handler and the owner sees why.
  try {
    RespuestaJNode->SetJSON(respuesta_);
  } catch (...) {
    const RtError e = CapturaError();
    respuesta_ = QStringLiteral("Error: %1 %2").arg(e.Numero).arg(e.Descripcion);
    erroneo_ = true;
    emit Terminado();
    return;
  }
  funcionando_ = false;
  finalizado_ = true;
  erroneo_ = false;
  horaAcabado_ = Ahora();
  emit Terminado();
}

void LlamadorAPI::AlFallar(int numero, const QString& descripcion) {
  respuesta_ = QStringLiteral("Error: %1 %2").arg(numero).arg(descripcion);
  erroneo_ = true;
  emit Terminado();
}
