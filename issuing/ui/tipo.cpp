/*
 * Builds the whole window in the constructor from the request, then Muestra blocks until the
 * button or a close ends it. The choice travels in eleccion_, not in the dialog's result code.
 */
#include "issuing/ui/tipo.h"

#include "issuing/ui/DialogosEmisionQt.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

tipo::tipo(const DialogosEmision::PeticionTipo& peticion, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("tipo"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  Option1 = new QRadioButton(this);
  Option1->setObjectName(QStringLiteral("Option1"));
  Option2 = new QRadioButton(this);
  Option2->setObjectName(QStringLiteral("Option2"));
  Command1 = new QPushButton(this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setDefault(true);
  auto* columna = new QVBoxLayout(this);
  columna->addWidget(Option1);
  columna->addWidget(Option2);
  columna->addWidget(Command1);
  setMinimumWidth(320);

  FuenteDialogo(this);
  setWindowTitle(TextoDialogo(111));
  Command1->setText(TextoDialogo(2));
  QString nueva = TextoDialogo(253);
  // The warnings are added as further lines of the first option: with avisoDispositivo set and
  // class "G" it shows texts 253, 1170 and 1174.
  if (peticion.avisoDispositivo) nueva += u'\n' + TextoDialogo(1170);
  if (peticion.clase == QLatin1String("G")) nueva += u'\n' + TextoDialogo(1174);
  Option1->setText(nueva);
  Option2->setText(TextoDialogo(254));
  (peticion.nuevaPreseleccionada ? Option1 : Option2)->setChecked(true);

  connect(Command1, &QPushButton::clicked, this, &tipo::PulsaAceptar);
}

QString tipo::Muestra() {
  // Cleared on each showing, so closing the window cannot return the choice of an earlier one.
  eleccion_.clear();
  exec();
  return eleccion_;
}

void tipo::PulsaAceptar() {
  // Radio buttons with the same parent exclude each other and the constructor checks one, so
  // Option1 unchecked means Option2.
  eleccion_ = Option1->isChecked() ? QStringLiteral("N") : QStringLiteral("D");
  hide();
  done(QDialog::Accepted);
}
