#pragma once

#include "comlibrary/ModeloTicket.h"

#include <QDialog>

class CatalogoImpresoras;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The rental ticket window: the room, check-out date and time of the request with the
// keypad code of the rental lock for that stay, and the printer to use. Shown on top of
// every other window while a person decides; accepted only with a printer chosen. The rules
// live in ModeloTicket; the handlers below are the window's events (public for tests).
class Ticket_Quorvel final : public QDialog {
  Q_OBJECT

 public:
  // Runs the load sequence for the request's show-message text.
  explicit Ticket_Quorvel(CatalogoImpresoras& impresoras, QWidget* parent = nullptr);

  // Shows the window modally until it closes; true when the ticket was accepted.
  bool Muestra();
  bool Aceptado() const { return aceptado_; }

 public slots:
  void Combo1_Click();
  void Text8_Change();
  void Text9_Change();
  void Combo1_LostFocus();
  void Text8_LostFocus();
  void Combo3_Click();
  void Command1_Click();
  void Command2_Click();

 protected:
  void showEvent(QShowEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void CreaControles();
  void Carga();

  ModeloTicket modelo_;
  QString modo_;
  bool aceptado_ = false;
  bool comprobando_ = false;

  QLabel* Label1;
  QComboBox* Combo1;
  QLabel* Label9;
  QLabel* Label10;
  QLineEdit* Text8;
  QLineEdit* Text9;
  QLabel* Label2;
  QLabel* Label11;
  QComboBox* Combo3;
  QPushButton* Command1;
  QPushButton* Command2;
};

// Installs the window as the library's interactive ticket. It refuses (logged, not accepted)
// in a host without a GUI application, or when called off the host's GUI thread.
void InstalaVentanaTicket();
