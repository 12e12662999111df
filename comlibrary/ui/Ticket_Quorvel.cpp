/*
 * Asks a person to accept or cancel a rental ticket, or settles it unseen, depending on the
 * show-message text in modo_. The constructor builds the controls and loads them from modelo_;
 * Muestra then runs the modal loop and returns aceptado_, which Command1_Click sets once the model
 * accepts. With modo_ "0" that acceptance is tried during construction, and with any value but "1"
 * showEvent closes the window again. Handlers that call the model run under Protegido, so an
 * exception is logged and does not leave them.
 */
#include "comlibrary/ui/Ticket_Quorvel.h"

#include "comlibrary/Impresoras.h"
#include "comlibrary/TicketQuorvel.h"
#include "lockdb/ui/AplicaFuenteIdioma.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

const QString kProcedimiento = QStringLiteral("Ticket_Quorvel");

// The window was laid out in twips; at the usual 96 dots per inch 15 of them make a pixel.
int Px(int twips) { return twips / 15; }

// The parent given to the constructor owns the control, so nothing here deletes it. The four
// measures are in twips: a height of 315 becomes 21 pixels.
template <typename W>
W* Control(QWidget* padre, const char* nombre, int izquierda, int arriba, int ancho, int alto) {
  auto* w = new W(padre);
  w->setObjectName(QString::fromLatin1(nombre));
  w->setGeometry(Px(izquierda), Px(arriba), Px(ancho), Px(alto));
  return w;
}

// A handler runs inside the window's event loop, where nothing may raise.
template <typename F>
void Protegido(const char* manejador, F&& cuerpo) {
  try {
    cuerpo();
  } catch (...) {
    // Writing the log may itself fail; that second exception is dropped so that it cannot leave
    // the handler either.
    try {
      GrabaError(kProcedimiento + u'.' + QString::fromLatin1(manejador), CapturaError());
    } catch (...) {
    }
  }
}

bool MuestraVentanaTicket() {
  // The cast gives null both without an application object and with a plain QCoreApplication. This
  // test has to come first, because the thread test below uses app.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    GrabaError(kProcedimiento, QStringLiteral("The host has no GUI application to show the rental ticket in"));
    return false;
  }
  // Widgets live on the thread of the application object only.
  if (QThread::currentThread() != app->thread()) {
    GrabaError(kProcedimiento, QStringLiteral("The rental ticket can only be shown on the host's GUI thread"));
    return false;
  }
  // On a platform without a screen a window waits for ever unless someone drives it (as a
  // test does, answering the message boxes too); a server's host gets a refusal instead.
  if (PlataformaSinPantalla() && !CajasConPersona()) {
    GrabaError(kProcedimiento, QStringLiteral("No screen to show the rental ticket on (platform ") +
                                   QGuiApplication::platformName() + QStringLiteral(")"));
    return false;
  }
  // With modo_ "0" the constructor has already tried to accept the ticket by the time Muestra is
  // called; the modal loop then only opens and closes.
  Ticket_Quorvel ventana(Impresoras());
  return ventana.Muestra();
}

}  // namespace

// modo_ is a copy taken once, so a later change of the program state does not switch an open
// window to another mode.
Ticket_Quorvel::Ticket_Quorvel(CatalogoImpresoras& impresoras, QWidget* parent)
    : QDialog(parent), modelo_(impresoras), modo_(Estado().MostrarMensajes) {
  setObjectName(QStringLiteral("Ticket_Quorvel"));
  setWindowTitle(QStringLiteral("Ticket Quorvel"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  CreaControles();
  Carga();
}

void Ticket_Quorvel::CreaControles() {
  // 4425 x 3645 twips make a window of 295 x 243 pixels.
  setFixedSize(Px(4425), Px(3645));
  QFont fuente(QStringLiteral("Arial Unicode MS"));
  fuente.setPointSizeF(8.25);
  setFont(fuente);

  Label1 = Control<QLabel>(this, "Label1", 360, 120, 615, 255);
  Label1->setText(QStringLiteral("Room:"));
  Combo1 = Control<QComboBox>(this, "Combo1", 1320, 120, 1575, 315);
  Combo1->setEditable(true);
  Combo1->setEditText(QStringLiteral("Combo1"));
  Label9 = Control<QLabel>(this, "Label9", 360, 720, 1215, 255);
  Label9->setText(QStringLiteral("Check-out Date:"));
  Label10 = Control<QLabel>(this, "Label10", 2520, 720, 1215, 255);
  Label10->setText(QStringLiteral("Check-out Time:"));
  Text8 = Control<QLineEdit>(this, "Text8", 360, 960, 1335, 315);
  Text8->setText(QStringLiteral("Text8"));
  Text9 = Control<QLineEdit>(this, "Text9", 2520, 960, 1335, 315);
  Text9->setText(QStringLiteral("Text9"));
  Label2 = Control<QLabel>(this, "Label2", 120, 1440, 4095, 495);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setText(QStringLiteral("Label2"));
  Label11 = Control<QLabel>(this, "Label11", 360, 2040, 2775, 255);
  Label11->setText(QStringLiteral("Impresora"));
  Combo3 = Control<QComboBox>(this, "Combo3", 360, 2280, 3615, 315);
  Command1 = Control<QPushButton>(this, "Command1", 360, 2880, 1095, 375);
  Command1->setText(QStringLiteral("C&heck In"));
  Command2 = Control<QPushButton>(this, "Command2", 2880, 2880, 1095, 375);
  Command2->setText(QStringLiteral("&Cancel"));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box
  // would then press one of them.
  Command1->setAutoDefault(false);
  Command2->setAutoDefault(false);

  setTabOrder(Combo1, Text8);
  setTabOrder(Text8, Text9);
  setTabOrder(Text9, Combo3);
  setTabOrder(Combo3, Command1);
  setTabOrder(Command1, Command2);

  connect(Combo1, &QComboBox::activated, this, &Ticket_Quorvel::Combo1_Click);
  connect(Text8, &QLineEdit::textChanged, this, &Ticket_Quorvel::Text8_Change);
  connect(Text9, &QLineEdit::textChanged, this, &Ticket_Quorvel::Text9_Change);
  connect(Combo3, &QComboBox::activated, this, &Ticket_Quorvel::Combo3_Click);
  connect(Command1, &QPushButton::clicked, this, &Ticket_Quorvel::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Ticket_Quorvel::Command2_Click);
  // Focus changes have no signal on these widgets, so the window watches their events through
  // eventFilter.
  Combo1->installEventFilter(this);
  Text8->installEventFilter(this);
  Text9->installEventFilter(this);
}

void Ticket_Quorvel::Carga() {
  // Three cases follow from modo_. "1" is shown and waits for the user; "0" skips the captions and
  // accepts by itself at the end of Carga; any other value, such as "2", loads the captions but
  // presses nothing, so the ticket ends as not accepted.
  const bool silencioso = modo_ == QLatin1String("0");
  // Only "1" is ever seen: other values close the window as soon as it comes up.
  if (modo_ == QLatin1String("1")) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
  } else {
    // The window still counts as shown for Qt, so exec and showEvent work as usual while nothing
    // appears on the screen.
    setAttribute(Qt::WA_DontShowOnScreen);
  }
  if (silencioso) {
    setFixedSize(0, 0);
  } else {
    AplicaFuenteIdioma(this);
    Label1->setText(ModeloTicket::Rotulo(81, QStringLiteral("Room:")));
    Command2->setText(ModeloTicket::Rotulo(1, QStringLiteral("&Cancel")));
    Command1->setText(ModeloTicket::Rotulo(7, QStringLiteral("C&heck In")));
    Label10->setText(ModeloTicket::Rotulo(90, QStringLiteral("Check-out Time:")));
    Label9->setText(ModeloTicket::Rotulo(91, QStringLiteral("Check-out Date:")));
    Label11->setText(ModeloTicket::Rotulo(1050, QStringLiteral("Impresora")));
    // The captions keep their place; one that the font or the language makes longer grows
    // to the right instead of being cut.
    for (QLabel* l : {Label1, Label9, Label10, Label11})
      l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
  }
  QFont grande = Label2->font();
  grande.setBold(true);
  grande.setPointSizeF(15.75);
  Label2->setFont(grande);

  modelo_.Carga(!silencioso);
  Combo1->clear();
  Combo1->addItems(modelo_.Habitaciones);
  if (!modelo_.Habitaciones.isEmpty()) Combo1->setCurrentIndex(0);
  Combo3->clear();
  Combo3->addItems(modelo_.EntradasImpresora);
  // An entry is selected only where the stored printer says so; a box without a selection
  // shows no text.
  Combo3->setCurrentIndex(modelo_.ImpresoraElegida);

  // The request's room replaces the text of the first entry selected above, whether or not the
  // list contains it.
  Combo1->setEditText(modelo_.Habitacion);
  Text8->setText(modelo_.FechaSalida);
  Text9->setText(modelo_.HoraSalida);
  // All three boxes are read-only: the ticket is for the stay the request named.
  Combo1->setEnabled(false);
  Text8->setEnabled(Combo1->isEnabled());
  Text9->setEnabled(Combo1->isEnabled());
  // The instruction goes in last: filling Text8 and Text9 fires their textChanged handlers, which
  // clear Label2.
  Label2->setText(modelo_.Instruccion);

  // The boxes must be filled by now, as Command1_Click passes their texts to the model.
  if (silencioso) Command1_Click();
}

// The result comes from aceptado_ and not from exec, so Escape or the title bar's close button
// gives false when nothing was accepted.
bool Ticket_Quorvel::Muestra() {
  exec();
  return aceptado_;
}

void Ticket_Quorvel::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  if (modo_ == QLatin1String("1")) {
    raise();
    activateWindow();
    return;
  }
  QPointer<Ticket_Quorvel> yo(this);
  // The zero timer fires once the loop of exec is running. Calling done straight from the show
  // event would come before that loop exists, and it would then wait with nobody to end it.
  QTimer::singleShot(0, this, [yo] {
    if (!yo) return;
    yo->hide();
    yo->done(yo->aceptado_ ? QDialog::Accepted : QDialog::Rejected);
  });
}

// Entering a text box selects its whole text; leaving Combo1 or Text8 runs its check. The event is
// passed on to the base class in each case, so the control still handles its own focus change.
bool Ticket_Quorvel::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::FocusIn && (objeto == Text8 || objeto == Text9)) {
    static_cast<QLineEdit*>(objeto)->selectAll();
  } else if (evento->type() == QEvent::FocusOut) {
    // A message box or a menu taking the focus is not the user leaving the box.
    const Qt::FocusReason razon = static_cast<QFocusEvent*>(evento)->reason();
    if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
      if (objeto == Combo1) Combo1_LostFocus();
      if (objeto == Text8) Text8_LostFocus();
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void Ticket_Quorvel::Combo1_Click() { Label2->clear(); }
void Ticket_Quorvel::Text8_Change() { Label2->clear(); }
void Ticket_Quorvel::Text9_Change() { Label2->clear(); }

void Ticket_Quorvel::Combo1_LostFocus() {
  // The message box and the setFocus below can move the focus again and bring this handler back
  // in. The flag, shared with Text8_LostFocus, ends such a nested call at once.
  if (comprobando_) return;
  comprobando_ = true;
  Protegido("Combo1_LostFocus", [this] {
    if (!ModeloTicket::HabitacionValida(Combo1->currentText())) {
      Mensaje(QStringLiteral("Invalid room number"), Caja::Critical, QStringLiteral("Error"));
      Combo1->setFocus();
    }
  });
  // Reached after an error as well, since Protegido lets no exception out; otherwise the checks
  // would stay switched off.
  comprobando_ = false;
}

void Ticket_Quorvel::Text8_LostFocus() {
  if (comprobando_) return;
  comprobando_ = true;
  Protegido("Text8_LostFocus", [this] {
    QString texto = Text8->text();
    const ModeloTicket::Fecha r = ModeloTicket::CompruebaFecha(texto);
    if (r == ModeloTicket::Fecha::Valida) {
      // A valid date is written back and ends the check here; only the two failures go on to the
      // message and return the focus to the box.
      Text8->setText(texto);
      return;
    }
    const QString aviso =
        r == ModeloTicket::Fecha::NoEsFecha
            ? ModeloTicket::Rotulo(106, QStringLiteral("The check-out date is not a valid date."))
            : ModeloTicket::Rotulo(107, QStringLiteral("The check-out date must be later than today."));
    Mensaje(aviso, Caja::Critical, QStringLiteral("Error"));
    Text8->selectAll();
    Text8->setFocus();
  });
  comprobando_ = false;
}

void Ticket_Quorvel::Combo3_Click() {
  // The model is told at once when the user picks an entry. The activated signal does not fire for
  // the selection made by Carga.
  Protegido("Combo3_Click", [this] { modelo_.EligeImpresora(Combo3->currentText()); });
}

void Ticket_Quorvel::Command1_Click() {
  Protegido("Command1_Click", [this] {
    const bool acepta = modelo_.Acepta(Combo1->currentText(), Text8->text(), Text9->text(), Combo3->currentText());
    // The instruction is refreshed after a refusal too, and the window then stays open for another
    // try.
    Label2->setText(modelo_.Instruccion);
    if (!acepta) return;
    aceptado_ = true;
    // Only a visible window is closed here. In the other modes showEvent does it, because with
    // modo_ "0" this runs inside the constructor, before exec.
    if (modo_ == QLatin1String("1")) Command2_Click();
  });
}

// Serves both cancelling and the end of an acceptance; aceptado_ tells the two apart.
void Ticket_Quorvel::Command2_Click() {
  hide();
  done(aceptado_ ? QDialog::Accepted : QDialog::Rejected);
}

void InstalaVentanaTicket() { FijaVentanaTicket(&MuestraVentanaTicket); }
