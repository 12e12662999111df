/*
 * Gathers cloud commands into a list of request objects, sends them together and waits for them in
 * a local event loop. CargarDatos is called once per command, then EnviarComandos restarts
 * failures until the batch settles or its time runs out, and leaves the objects in ResulRequests.
 * Other events of the program are handled during the wait.
 */
#include "cloudclient/cm_ApiVyn2.h"

#include "shared/Log.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

cm_ApiVyn2::cm_ApiVyn2(QObject* padre) : QObject(padre) { Iniciar(); }

cm_ApiVyn2::~cm_ApiVyn2() = default;

void cm_ApiVyn2::Iniciar() {
  ajustes_ = LeeAjustesNube();
  raiz_ = ajustes_.raizPlataforma;
  // The lists keep their old entries; the next CargarDatos cuts them to one and replaces it.
  Indice = 1;
  IndiceReal = -1;
}

void cm_ApiVyn2::CargarDatos(const QString& ParmComando, const QString& ParmCadena, qint16 ParmTimeOut,
                             bool ParmVisible) {
  Respuesta.clear();
  ResultadoEnvio = false;
  // Indice counts from 1 and names the next free place: at 3, the command goes to slot 2, the
  // lists grow to three and Indice becomes 4.
  IndiceReal = Indice - 1;
  peticiones_.resize(IndiceReal + 1);
  timeOuts_.resize(IndiceReal + 1);
  peticiones_[IndiceReal] = std::make_shared<LlamadorAPI>();
  comando_ = ParmComando.isEmpty() ? QStringLiteral("PRUEBA") : ParmComando;
  timeOuts_[IndiceReal] = ParmTimeOut <= 0 ? qint16(30) : ParmTimeOut;
  visible_ = ParmVisible;
  const ComandoPreparado p = PreparaComandoNube(comando_, ParmCadena, ajustes_, false);
  ConfiguraLlamador(*peticiones_[IndiceReal], p.endpoint, p.metodo, p.parametros);
  informacion_ = TextoComandoNube(comando_, false);
  ++Indice;
}

void cm_ApiVyn2::ConfiguraLlamador(LlamadorAPI& r, const QString& endpoint, const QString& metodo,
                                   const QString& parametros) {
  const QString m = metodo.toUpper();
  // Without an endpoint the request goes to the platform's root, with no "/api" added.
  QString direccion = endpoint.isEmpty() ? raiz_ : DireccionNube(raiz_ + QStringLiteral("/api"), endpoint, ajustes_);
  if (m == QLatin1String("GET")) {
    if (!parametros.isEmpty()) direccion += u'?' + parametros;
    r.Params.clear();
  } else {
    r.Params = parametros;
  }
  r.URLApi = direccion;
  r.Metodo = m;
  r.Comando = comando_;
}

void cm_ApiVyn2::EnviarComandos() {
  if (enviando_) return;  // a nested wait must not start the batch again
  enviando_ = true;
  if (IndiceReal < 0) {
    ResulRequests = {nullptr};
    enviando_ = false;
    return;
  }
  const int n = IndiceReal + 1;
  QList<int> reintentos(n, 0);
  // Time-outs of 10, 30 and 20 give the whole batch 30 seconds, restarts included.
  const qint16 mayor = *std::max_element(timeOuts_.begin(), timeOuts_.begin() + n);
  QDeadlineTimer plazo(qint64(mayor) * 1000);

  QEventLoop bucle;
  QTimer despertador;
  despertador.setSingleShot(true);
  connect(&despertador, &QTimer::timeout, &bucle, &QEventLoop::quit);
  for (int i = 0; i < n; ++i) {
    // Queued, because a quit that comes while the loop is not running would be lost.
    connect(peticiones_[i].get(), &LlamadorAPI::Terminado, &bucle, &QEventLoop::quit, Qt::QueuedConnection);
    peticiones_[i]->Empezar(qint16(i));
  }

  for (;;) {
    bool seguir = false;
    bool fin400 = false;
    for (int i = 0; i < n && !fin400; ++i) {
      LlamadorAPI& r = *peticiones_[i];
      // Tested before Funcionando, which stays true on a failed request.
      if (r.Erroneo()) {
        // One 400 ends the wait for the whole batch; other failures get three restarts, four
        // attempts in all.
        if (r.Status == 400) {
          fin400 = true;
        } else if (reintentos[i] < ReintentosMaximos) {
          ++reintentos[i];
          r.Empezar(qint16(i));
          seguir = true;
        } else {
          GrabaLog(QStringLiteral("cm_ApiVyn2"), r.Comando + u' ' + OcultaCredenciales(r.URLApi) + u' ' +
                                                     QString::number(r.Status) + u' ' + r.Respuesta());
        }
      } else if (r.Funcionando()) {
        seguir = true;
      }
    }
    if (fin400 || !seguir) break;
    if (plazo.hasExpired()) {
      for (int i = 0; i < n; ++i) peticiones_[i]->Detener();
      break;
    }
    // Wakes the loop at the deadline even if no request ends; each wake-up scans the whole batch
    // again.
    despertador.start(int(std::max<qint64>(1, plazo.remainingTime())));
    bucle.exec();
  }
  for (int i = 0; i < n; ++i) disconnect(peticiones_[i].get(), nullptr, &bucle, nullptr);
  ResulRequests = peticiones_.mid(0, n);
  enviando_ = false;
}
