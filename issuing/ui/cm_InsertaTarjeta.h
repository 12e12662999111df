#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// The insert-card prompt: asks the operator to put card n on the encoder, counts down
// ten seconds on its Cancel button and ends by itself on the tick after 0. OK gives
// result 1; Cancel or the time-out give 2 (the time-out sets TiempoAgotado, a pressed
// Cancel sets Cancelado). It stays on top of every other window.
class cm_InsertaTarjeta final : public QDialog {
  Q_OBJECT

 public:
  explicit cm_InsertaTarjeta(QWidget* parent = nullptr);

  // Public members of the prompt, set before it is shown and read afterwards.
  qint16 Resultado = 2;
  qint16 NumeroTarjeta = 0;
  qint16 TextoAviso = 0;

  // Shows the prompt modally (window events keep flowing) and returns Resultado.
  int Muestra();

  // The countdown tick; one second in the program, shorter in tests.
  void FijaIntervaloCierre(int milisegundos);

  void reject() override;  // Escape and the close box count as Cancel

 private:
  void Carga();
  void ActualizaCancelar();
  void PulsaOK();
  void PulsaCancelar();
  void TickCierre();

  QLabel* Label1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QTimer* TimerCerrar;
  quint8 cuentaAtras_ = 10;
};
