#pragma once

#include "cloudclient/ComandosNube.h"
#include "cloudclient/LlamadorAPI.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The batch window's work, apart from its form: commands loaded one by one become request
// objects, go out together, failures are restarted, and the request objects come back in
// load order. The wait is bounded: each failed request is restarted at most
// ReintentosMaximos times, and the whole wait ends at the longest time-out of the loaded
// commands, leaving any request still running stopped and failed.
class cm_ApiVyn2 final : public QObject {
  Q_OBJECT
 public:
  explicit cm_ApiVyn2(QObject* padre = nullptr);
  ~cm_ApiVyn2() override;
  Q_DISABLE_COPY_MOVE(cm_ApiVyn2)

  static constexpr int ReintentosMaximos = 3;

  void Iniciar();
  void CargarDatos(const QString& ParmComando, const QString& ParmCadena = QString(), qint16 ParmTimeOut = 0,
                   bool ParmVisible = true);
  // Sends the batch and waits, handling events, until it has ended.
  void EnviarComandos();

  bool ResultadoEnvio = false;
  QString Respuesta;
  qint32 Indice = 1;
  qint32 IndiceReal = -1;
  // Element i is the request object of the i-th command; an empty batch gives one null.
  QList<std::shared_ptr<LlamadorAPI>> ResulRequests;

  bool Visible() const { return visible_; }
  QString Informacion() const { return informacion_; }

 private:
  void ConfiguraLlamador(LlamadorAPI& r, const QString& endpoint, const QString& metodo, const QString& parametros);

  AjustesNube ajustes_;
  QString raiz_;
  QList<std::shared_ptr<LlamadorAPI>> peticiones_;
  QList<qint16> timeOuts_;
  QString comando_;
  bool visible_ = true;
  bool enviando_ = false;
  QString informacion_;
};
