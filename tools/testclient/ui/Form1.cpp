/*
 * Builds the window in its constructor and ties the controls to the Trialdesk object it holds. A
 * click runs the lambda made in Boton, which copies the fields into the core and then calls that
 * button's action. In the other direction, the core's two signals make the window show the log,
 * the state and the error again. The signals are connected before Carga runs, and the fields are
 * filled from the core after it, so both sides start with the same texts.
 */
#include "tools/testclient/ui/Form1.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Returns the same pointer with its type kept, so a control can be named inside the expression
// that creates it.
template <typename T>
T* Con(T* control, const QString& nombre) {
  control->setObjectName(nombre);
  return control;
}

}  // namespace

QPushButton* Form1::Boton(const QString& nombre, const QString& texto, std::function<void()> accion) {
  auto* b = Con(new QPushButton(texto, this), nombre);
  // The action is moved into the slot, because the parameter is gone once Boton returns while
  // clicks come later. It lives as long as the connection.
  connect(b, &QPushButton::clicked, this, [this, accion = std::move(accion)] {
    // Must come before the action, which would otherwise work with the texts and mode of an
    // earlier click.
    TomaTextos();
    accion();
  });
  return b;
}

Form1::Form1() {
  setWindowTitle(QStringLiteral("Trialdesk"));
  setAttribute(Qt::WA_QuitOnClose);

  auto* modo = new QGroupBox(QStringLiteral("Conn mode"), this);
  // Both radio buttons have the group box as parent, which makes them exclusive: checking one
  // unchecks the other. TomaTextos relies on this and reads only the second.
  option1_ = Con(new QRadioButton(QStringLiteral("Client"), modo), QStringLiteral("Option1"));
  option2_ = Con(new QRadioButton(QStringLiteral("Server"), modo), QStringLiteral("Option2"));
  option1_->setChecked(true);
  auto* modoLayout = new QHBoxLayout(modo);
  modoLayout->addWidget(option1_);
  modoLayout->addWidget(option2_);

  txtHost_ = Con(new QLineEdit(this), QStringLiteral("txtHost"));
  txtPort_ = Con(new QLineEdit(this), QStringLiteral("txtPort"));
  auto* datos = new QGridLayout;
  datos->addWidget(new QLabel(QStringLiteral("RemoteHost"), this), 0, 0);
  datos->addWidget(txtHost_, 0, 1);
  datos->addWidget(new QLabel(QStringLiteral("RemotePort"), this), 1, 0);
  datos->addWidget(txtPort_, 1, 1);
  // Object names count from 0 and labels from 1: "Card Host 1" stands beside txtTarjetas_0, in row
  // 2, below the host and the port.
  for (int i = 0; i < 3; ++i) {
    txtTarjetas_[i] = Con(new QLineEdit(this), QStringLiteral("txtTarjetas_%1").arg(i));
    datos->addWidget(Con(new QLabel(QStringLiteral("Card Host %1").arg(i + 1), this), QStringLiteral("lbCardHost_%1").arg(i)),
                     2 + i, 0);
    datos->addWidget(txtTarjetas_[i], 2 + i, 1);
  }
  check1_ = Con(new QCheckBox(QStringLiteral("Automatic answer to LA"), this), QStringLiteral("Check1"));
  label1_ = Con(new QLabel(this), QStringLiteral("Label1"));
  label3_ = Con(new QLabel(this), QStringLiteral("Label3"));

  auto* botones = new QGridLayout;
  // The order here sets only the place in the grid; each entry carries its own action, so entries
  // can be moved without changing what they do.
  const std::vector<QPushButton*> lista = {
      Boton(QStringLiteral("Command4"), QStringLiteral("Connect/Listen"), [this] { nucleo_.ConectaOEscucha(); }),
      Boton(QStringLiteral("Command5"), QStringLiteral("Disconnect"), [this] { nucleo_.Desconecta(); }),
      Boton(QStringLiteral("Command6"), QStringLiteral("Clean"), [this] { nucleo_.Limpia(); }),
      Boton(QStringLiteral("Command1"), QStringLiteral("Link Start"), [this] { nucleo_.LinkStart(); }),
      Boton(QStringLiteral("Command2"), QStringLiteral("Link Alive"), [this] { nucleo_.LinkAlive(); }),
      Boton(QStringLiteral("Command3"), QStringLiteral("Link End"), [this] { nucleo_.LinkEnd(); }),
      Boton(QStringLiteral("btCardFid_0"), QStringLiteral("KR FIAS 1"), [this] { nucleo_.KRFias(1); }),
      Boton(QStringLiteral("btCardFid_1"), QStringLiteral("KR FIAS 2"), [this] { nucleo_.KRFias(2); }),
      Boton(QStringLiteral("btCardFid_2"), QStringLiteral("KR FIAS 3"), [this] { nucleo_.KRFias(3); }),
      Boton(QStringLiteral("Command14"), QStringLiteral("Key Delete"), [this] { nucleo_.KeyDelete(); }),
      Boton(QStringLiteral("Command11"), QStringLiteral("Read Guest card"), [this] { nucleo_.ReadGuestCard(); }),
      Boton(QStringLiteral("Command12"), QStringLiteral("Read card"), [this] { nucleo_.ReadCard(); }),
      Boton(QStringLiteral("Command7_0"), QStringLiteral("ZRHU card 1"), [this] { nucleo_.ZRHUCard(1); }),
      Boton(QStringLiteral("Command7_1"), QStringLiteral("ZRHU card 2"), [this] { nucleo_.ZRHUCard(2); }),
      Boton(QStringLiteral("Command7_2"), QStringLiteral("ZRHU card 3"), [this] { nucleo_.ZRHUCard(3); }),
      Boton(QStringLiteral("Command8"), QStringLiteral("ZRH3 write"), [this] { nucleo_.ZRH3Write(); }),
      Boton(QStringLiteral("Command9"), QStringLiteral("ZRL3 read"), [this] { nucleo_.ZRL3Read(); }),
      Boton(QStringLiteral("Command13"), QStringLiteral("Send multiple"), [this] { nucleo_.EnviaMultiple(); }),
      Boton(QStringLiteral("Command10"), QStringLiteral("Send string"), [this] { nucleo_.EnviaCadena(); }),
  };
  // Three buttons to a row: index 7, "KR FIAS 2", goes to row 2, column 1. The 19 entries fill six
  // rows and leave one button in the seventh.
  for (size_t i = 0; i < lista.size(); ++i) botones->addWidget(lista[i], static_cast<int>(i / 3), static_cast<int>(i % 3));

  txtTrama_ = Con(new QPlainTextEdit(this), QStringLiteral("txtTrama"));
  txtTrama_->setMaximumHeight(60);
  txtLog_ = Con(new QPlainTextEdit(this), QStringLiteral("txtLog"));
  txtLog_->setReadOnly(true);

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(modo);
  izquierda->addLayout(datos);
  izquierda->addWidget(check1_);
  izquierda->addLayout(botones);
  izquierda->addWidget(txtTrama_);
  izquierda->addWidget(new QLabel(QStringLiteral("Status"), this));
  izquierda->addWidget(label1_);
  izquierda->addWidget(new QLabel(QStringLiteral("Error"), this));
  izquierda->addWidget(label3_);
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(new QLabel(QStringLiteral("Log"), this));
  derecha->addWidget(txtLog_);
  // Installed on the window by its parent argument. The layouts made without a parent get their
  // owner when they are added, directly or through izquierda, to this one.
  auto* principal = new QHBoxLayout(this);
  principal->addLayout(izquierda);
  // The stretch of 1 against 0 gives the log column the extra width when the window grows.
  principal->addLayout(derecha, 1);

  connect(&nucleo_, &Trialdesk::LogCambiado, this, [this] {
    // The signal carries no text, so the whole log is set again each time: "Send multiple" does it
    // 25 times, for 24 records and the closing line.
    txtLog_->setPlainText(nucleo_.txtLog());
    // The caret goes to the end of the log.
    txtLog_->moveCursor(QTextCursor::End);
    txtLog_->verticalScrollBar()->setValue(txtLog_->verticalScrollBar()->maximum());
  });
  // Sondeo emits this at each tick, changed or not, so what runs here is repeated about ten times
  // a second and has to stay cheap.
  connect(&nucleo_, &Trialdesk::EstadoCambiado, this, [this] {
    label1_->setText(nucleo_.Label1());
    label3_->setText(nucleo_.Label3());
  });
  // Sondeo can answer an LA with no click in between, so the choice must reach the core at once
  // and not wait for TomaTextos.
  connect(check1_, &QCheckBox::toggled, this, [this](bool v) { nucleo_.respuestaAutomaticaLA = v; });

  // Fills the core's host, port and card host texts, so it has to run before they are copied into
  // the fields below.
  nucleo_.Carga();
  txtHost_->setText(nucleo_.txtHost);
  txtPort_->setText(nucleo_.txtPort);
  for (int i = 0; i < 3; ++i) txtTarjetas_[i]->setText(nucleo_.txtTarjetas[i]);
}

// Copies one way, from the window to the core, and only on a click: text typed after it stays
// unknown to the core until the next one. All fields are copied whichever button was pressed, so
// an action can rely on each of them.
void Form1::TomaTextos() {
  nucleo_.txtHost = txtHost_->text();
  nucleo_.txtPort = txtPort_->text();
  for (int i = 0; i < 3; ++i) nucleo_.txtTarjetas[i] = txtTarjetas_[i]->text();
  nucleo_.txtTrama = txtTrama_->toPlainText();
  nucleo_.modoServidor = option2_->isChecked();
  nucleo_.respuestaAutomaticaLA = check1_->isChecked();
}
