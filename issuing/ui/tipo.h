#pragma once

#include "issuing/DialogosEmision.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

// The issue-kind dialog: new card (a new sequence; earlier cards of the room stop
// opening) or duplicate (the room's current sequence). Its button records the choice;
// closing the window records none.
class tipo final : public QDialog {
  Q_OBJECT

 public:
  explicit tipo(const DialogosEmision::PeticionTipo& peticion, QWidget* parent = nullptr);

  // Shows the dialog modally; "N", "D", or the empty text when closed without a choice.
  QString Muestra();

 private:
  void PulsaAceptar();

  QRadioButton* Option1;
  QRadioButton* Option2;
  QPushButton* Command1;
  QString eleccion_;
};
