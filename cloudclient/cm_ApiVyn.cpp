/*
 * Takes one cloud command from loading to its end, paced by a timer. CargarDatos must come before
 * the first AlFrente, which sends the request and starts the clock. The handlers of req_ only
 * record the answer in Respuesta and ResultadoEnvio; Tick finds it at its next step and resends,
 * ends or goes on waiting. Every ending passes through Acaba.
 */
#include "cloudclient/cm_ApiVyn.h"

#include "cloudclient/PeticionHttp.h"
#include "lockdb/AyudasGenericasBD.h"
#include "shared/CajaMensaje.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/Utilidades.h"

cm_ApiVyn::cm_ApiVyn(bool conKeyRefresh, QObject* padre)
    : QObject(padre), conKeyRefresh_(conKeyRefresh), req_(new PeticionHttp(this)) {
  ajustes_ = LeeAjustesNube();
  base_ = ajustes_.raizPlataforma + QStringLiteral("/api");
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &cm_ApiVyn::Tick);
  connect(req_, &PeticionHttp::Respondida, this, [this](int status, const QString& texto, const QByteArray& cuerpo) {
    if (status == 200) {
      Respuesta = QString::fromUtf8(cuerpo);
      ResultadoEnvio = true;
      return;
    }
    // Tick looks for the words "Status 500" in this text to decide on a resend, so the two must
    // change together.
    Respuesta = QStringLiteral("Status %1 %2").arg(status).arg(texto);
    ResultadoEnvio = false;
    GrabaLog(QStringLiteral("cm_ApiVyn"), comando_ + u' ' + OcultaCredenciales(direccion_) + u' ' + Respuesta);
    // Never in the interface program; a host of the library may want the last failure shown.
    if (MostrarAvisosVyn() && reenvios_ >= ReenviosMaximos) Mensaje(Respuesta, Caja::Exclamation, QStringLiteral("Error"));
  });
  // A transport failure leaves Respuesta empty until the deadline; it is only logged.
  connect(req_, &PeticionHttp::Fallida, this, [this](int numero, const QString& descripcion) {
    GrabaLog(QStringLiteral("cm_ApiVyn"), QStringLiteral("%1 %2 Error: %3 %4")
                                              .arg(comando_, OcultaCredenciales(direccion_))
                                              .arg(numero)
                                              .arg(descripcion));
  });
}

cm_ApiVyn::~cm_ApiVyn() = default;

void cm_ApiVyn::CargarDatos(const QString& ParmComando, const QString& ParmCadena, qint16 ParmTimeOut,
                            bool ParmVisible) {
  ResultadoEnvio = false;
  Respuesta.clear();
  comando_ = ParmComando.isEmpty() ? QStringLiteral("PRUEBA") : ParmComando;
  cadena_ = ParmCadena;
  // Zero or a negative time-out becomes 15 seconds.
  timeOut_ = ParmTimeOut <= 0 ? qint16(15) : ParmTimeOut;
  visible_ = ParmVisible;
  informacion_ = TextoComandoNube(comando_, conKeyRefresh_);
}

void cm_ApiVyn::AlFrente() {
  // A window comes to the front many times; only the first sends the command.
  if (!primeraVez_) return;
  primeraVez_ = false;
  reenvios_ = 0;
  timer_.start();
  PreparaComando();
}

void cm_ApiVyn::PreparaComando() {
  progresoMaximo_ = timeOut_;
  // Resends come through here too. Without clearing, the next Tick would take the old error text
  // for a new answer and use up another resend.
  Respuesta.clear();
  ResultadoEnvio = false;
  const ComandoPreparado p = PreparaComandoNube(comando_, cadena_, ajustes_, conKeyRefresh_);
  EjecutaPeticion(p.endpoint, p.metodo, p.parametros);
}

void cm_ApiVyn::EjecutaPeticion(const QString& endpoint, const QString& metodo, const QString& parametros) {
  const QString m = metodo.toUpper();
  // The deadline starts afresh with each sending: at 15 seconds, the first try and three resends
  // can take about 60 in all.
  plazo_ = QDeadlineTimer(qint64(timeOut_) * 1000);
  direccion_ = DireccionNube(base_, endpoint, ajustes_);
  if (m == QLatin1String("GET")) {
    // A GET carries its parameters in the address and sends no body; the other methods send them
    // as a form body.
    if (!parametros.isEmpty()) direccion_ += u'?' + parametros;
    req_->Envia(m, direccion_, {"Accept: application/json"}, QByteArray());
  } else if (m == QLatin1String("POST") || m == QLatin1String("PUT") || m == QLatin1String("DELETE")) {
    req_->Envia(m, direccion_, {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"},
                parametros.toUtf8());
  } else {
    req_->Cancela();  // a command the table lacks: nothing goes out, the deadline ends it
  }
}

void cm_ApiVyn::Tick() {
  if (terminado_) return;
  progresoValor_ += 1;
  // With a maximum of 15 the bar goes from 14 back to 0, so it shows full only when Acaba fills
  // it.
  if (progresoValor_ >= progresoMaximo_) progresoValor_ = 0;
  // The answer is looked at before the deadline, so one that arrived just before the time ran out
  // still counts. A 500 is resent up to three times; the fourth ends the command as failed.
  if (!Respuesta.isEmpty()) {
    if (Respuesta.contains(QLatin1String("Status 500")) && reenvios_ < ReenviosMaximos && !plazo_.hasExpired()) {
      ++reenvios_;
      PreparaComando();
      emit Progreso(progresoValor_, progresoMaximo_);
      return;
    }
    Acaba();
    return;
  }
  if (plazo_.hasExpired()) {
    GrabaLog(QStringLiteral("cm_ApiVyn"), comando_ + QStringLiteral(" time-out"));
    Acaba();
    return;
  }
  emit Progreso(progresoValor_, progresoMaximo_);
}

// The command has ended: the bar full, the transfer dropped (a late answer no longer
// changes the outcome the caller has read), the clock stopped.
void cm_ApiVyn::Acaba() {
  // Set before the signals go out, so a receiver that calls Cancelar from them does not end the
  // command twice.
  terminado_ = true;
  progresoValor_ = progresoMaximo_;
  timer_.stop();
  req_->Cancela();
  emit Progreso(progresoValor_, progresoMaximo_);
  emit Acabado();
}

void cm_ApiVyn::Cancelar() {
  if (terminado_) return;
  Acaba();
}
