#pragma once

#include "tools/testclient/Trialdesk.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The test client's only window. Its controls carry the names the buttons and boxes are
// known by (Command4 "Connect/Listen", btCardFid_0 "KR FIAS 1", ...); what they do is the
// Trialdesk object's. Closing the window ends the program.
class Form1 final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(Form1)

 public:
  Form1();

  Trialdesk& Nucleo() { return nucleo_; }

 private:
  // Copies what the user typed into the core before a button acts.
  void TomaTextos();
  QPushButton* Boton(const QString& nombre, const QString& texto, std::function<void()> accion);

  Trialdesk nucleo_;
  QRadioButton* option1_;
  QRadioButton* option2_;
  QLineEdit* txtHost_;
  QLineEdit* txtPort_;
  QLineEdit* txtTarjetas_[3];
  QPlainTextEdit* txtTrama_;
  QPlainTextEdit* txtLog_;
  QLabel* label1_;
  QLabel* label3_;
  QCheckBox* check1_;
};
