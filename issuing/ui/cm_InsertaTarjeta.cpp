/*
 * Runs one insert-card prompt from set-up to answer. The caller fills NumeroTarjeta and
 * TextoAviso, then Muestra resets the state through Carga, starts the timer and blocks in exec
 * until a slot ends the dialog. The answer travels two ways: Resultado goes back to the caller,
 * while the flags in Estado() tell a pressed Cancel from a time-out, which both give 2.
 */
#include "issuing/ui/cm_InsertaTarjeta.h"

#include "issuing/ui/DialogosEmisionQt.h"
#include "shared/EstadoPrograma.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

cm_InsertaTarjeta::cm_InsertaTarjeta(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("cm_InsertaTarjeta"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  OKButton = new QPushButton(this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  CancelButton = new QPushButton(this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  TimerCerrar = new QTimer(this);
  TimerCerrar->setObjectName(QStringLiteral("TimerCerrar"));
  TimerCerrar->setInterval(1000);

  auto* botones = new QHBoxLayout;
  botones->addWidget(OKButton);
  botones->addWidget(CancelButton);
  auto* columna = new QVBoxLayout(this);
  columna->addWidget(Label1);
  columna->addLayout(botones);
  setMinimumWidth(320);

  connect(OKButton, &QPushButton::clicked, this, &cm_InsertaTarjeta::PulsaOK);
  connect(CancelButton, &QPushButton::clicked, this, &cm_InsertaTarjeta::PulsaCancelar);
  connect(TimerCerrar, &QTimer::timeout, this, &cm_InsertaTarjeta::TickCierre);
}

void cm_InsertaTarjeta::FijaIntervaloCierre(int milisegundos) { TimerCerrar->setInterval(milisegundos); }

void cm_InsertaTarjeta::Carga() {
  FuenteDialogo(this);
  // 0 stands for "not set" and selects text 237, so the caller may leave the member alone.
  if (TextoAviso == 0) TextoAviso = 237;
  cuentaAtras_ = 10;
  Estado().TiempoAgotado = false;
  Estado().Cancelado = false;
  setWindowTitle(TextoDialogo(138));
  OKButton->setText(TextoDialogo(2));
  ActualizaCancelar();
  Label1->setText(TextoDialogo(TextoAviso) + u' ' + QString::number(NumeroTarjeta));
  Resultado = 2;
}

void cm_InsertaTarjeta::ActualizaCancelar() {
  CancelButton->setText(u'(' + QString::number(cuentaAtras_) + QStringLiteral(") ") + TextoDialogo(1));
}

int cm_InsertaTarjeta::Muestra() {
  Carga();
  // Started before exec, which does not return until the dialog ends; its event loop delivers the
  // ticks.
  TimerCerrar->start();
  exec();
  TimerCerrar->stop();
  return Resultado;
}

void cm_InsertaTarjeta::PulsaOK() {
  Resultado = 1;
  TimerCerrar->stop();
  hide();
  done(QDialog::Accepted);
}

void cm_InsertaTarjeta::PulsaCancelar() {
  // A time-out is not the operator's cancel.
  if (!Estado().TiempoAgotado) Estado().Cancelado = true;
  Resultado = 2;
  TimerCerrar->stop();
  hide();
  // Calls done and not reject, because reject is overridden to call this method and would recurse.
  done(QDialog::Rejected);
}

void cm_InsertaTarjeta::reject() { PulsaCancelar(); }

void cm_InsertaTarjeta::TickCierre() {
  // The button starts at (10); ten ticks bring it to (0) and the eleventh closes the prompt, about
  // 11 seconds at the 1000 ms interval.
  if (cuentaAtras_ > 0) {
    --cuentaAtras_;
    ActualizaCancelar();
    return;
  }
  // Must be set before PulsaCancelar, which reads it to leave Cancelado false.
  Estado().TiempoAgotado = true;
  PulsaCancelar();
}
