// The rental ticket: the keypad code, the ticket as the rental request meets it (silent,
// interactive through the real window driven on the offscreen platform, refused), the
// window's checks, and what the library needs to show it in a host.

#include "comlibrary/Impresoras.h"
#include "comlibrary/ModeloTicket.h"
#include "comlibrary/TicketQuorvel.h"
#include "comlibrary/ui/AplicacionLibreria.h"
#include "comlibrary/ui/Ticket_Quorvel.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/CfgTablas.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/Utilidades.h"
#include "tests/support/PantallaAusente.h"
#include "tests/support/SitioEmision.h"
#include "tests/support/SitioPrueba.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(TicketQuorvelCodigo, RoomDigitsDayAndSlotMakeTheCode) {
  struct Caso {
    const char* que;
    const char* habitacion;
    QDate fecha;
    QTime hora;
    const char* habitacion4;
    const char* codigo;  // s1 d1 s2 d2 s3 d3 s4 slot
  };
  // 2024 (even year): day 131 as it is; 2025 (odd year): day 10 + 400 = 410.
  const Caso casos[] = {
      {"short room padded with zeros", "12", QDate(2024, 5, 10), QTime(12, 0), "0012", "51132155"},
      {"long room keeps its last four", "12345", QDate(2024, 5, 10), QTime(12, 0), "2345", "71435185"},
      {"odd year adds to the day", "0101", QDate(2025, 1, 10), QTime(1, 59), "0101", "14114021"},
      {"time on the first boundary starts slot 2", "0000", QDate(2024, 1, 1), QTime(2, 0), "0000", "20100102"},
      {"time after the last boundary is slot 7", "0000", QDate(2024, 1, 1), QTime(23, 59), "0000", "70100107"},
      {"time on the last boundary is slot 7", "0000", QDate(2024, 1, 1), QTime(17, 0), "0000", "70100107"},
      {"room with letters has no code", "10A", QDate(2024, 1, 1), QTime(12, 0), "010A", ""},
  };
  for (const Caso& c : casos) {
    QString habitacion = QString::fromLatin1(c.habitacion);
    EXPECT_EQ(GeneraCodigoTicket(habitacion, c.fecha, c.hora).toStdString(), c.codigo) << c.que;
    EXPECT_EQ(habitacion.toStdString(), c.habitacion4) << c.que;
  }
}

const QRegularExpression kInstruccion(QStringLiteral("^C \\+ # \\+ \\d{8}$"));

class ImpresorasFalsas final : public CatalogoImpresoras {
 public:
  QStringList NombresDispositivo() override { return nombres; }
  QString Actual() const override { return actual; }
  void FijaActual(const QString& nombre) override { actual = nombre; }

  QStringList nombres{QStringLiteral("Laser A"), QStringLiteral("Recepcion")};
  QString actual;
};

// The demo site (clock at 10/05/2024 15:30) in rental mode: the library's ticket installed
// as the card core's ticket, fake printers and scripted message boxes.
class PruebaTicket : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio_ = std::make_unique<SitioEmision>(MotorBD::SQLite);
    cajas_ = std::make_unique<CajasGuionizadas>();
    FijaImpresoras(&impresoras);
    FijaDialogoTicket(&TicketQuorvel);
    InstalaVentanaTicket();
  }
  void TearDown() override {
    FijaVentanaTicket(nullptr);
    FijaDialogoTicket(nullptr);
    FijaImpresoras(nullptr);
    cajas_.reset();
    sitio_.reset();
  }

  qint16 ImprimeTicket(const QString& habitacion, const QString& mostrar, const QString& fecha = "20240512",
                       const QString& hora = "1200") {
    clsGrabacion g;
    QVariant room = habitacion;
    QString dOut = fecha, tOut = hora, show = mostrar, host;
    return g.ImprimeTicket(room, dOut, tOut, show, host);
  }

  QString ImpresoraGuardada() { return TextoNz(Lee_CFG(QStringLiteral("impresora"))); }
  void GuardaImpresora(const QString& nombre) {
    sitio_->Ejecuta(QStringLiteral("UPDATE cfg SET impresora = ?"), {nombre});
    sitio_->Recarga();
  }

  ImpresorasFalsas impresoras;
  std::unique_ptr<SitioEmision> sitio_;
  std::unique_ptr<CajasGuionizadas> cajas_;
};

int g_ventanas = 0;

// Requests that never show a window: the status, the result text, and whether the window
// was asked for (a counting stand-in for the window, accepting).
TEST_F(PruebaTicket, RequestsThatShowNoWindow) {
  struct Caso {
    const char* que;
    const char* habitacion;
    const char* mostrar;
    qint16 estado;
    bool conInstruccion;
    int ventanas;
  };
  const Caso casos[] = {
      {"silent ticket is accepted with the keypad instruction", "101", "0", 0, true, 0},
      {"show-message 2 closes unaccepted at once", "101", "2", 1, true, 0},
      {"a private room never reaches the ticket", "107", "0", 1, false, 0},
      {"a room that does not exist never reaches the ticket", "9999", "1", 1, false, 0},
      {"show-message 1 is the window's to answer", "101", "1", 0, false, 1},
  };
  FijaVentanaTicket([] {
    ++g_ventanas;
    return true;
  });
  for (const Caso& c : casos) {
    g_ventanas = 0;
    EXPECT_EQ(ImprimeTicket(QString::fromLatin1(c.habitacion), QString::fromLatin1(c.mostrar)), c.estado) << c.que;
    const QString texto = Estado().TextoResultadoOperacion;
    EXPECT_EQ(kInstruccion.match(texto).hasMatch(), c.conInstruccion) << c.que << ": " << texto.toStdString();
    EXPECT_EQ(g_ventanas, c.ventanas) << c.que;
  }
  EXPECT_TRUE(cajas_->mostradas.empty());

  // A room whose last four characters are not digits has no code: no instruction, refused.
  Estado().MostrarMensajes = QStringLiteral("0");
  CamposTarjeta[1] = QStringLiteral("010A");
  CamposTarjeta[5] = QStringLiteral("12/05/2024");
  CamposTarjeta[7] = QStringLiteral("12:00");
  EXPECT_FALSE(TicketQuorvel(false));
  EXPECT_TRUE(Estado().TextoResultadoOperacion.isEmpty());
}

Ticket_Quorvel* VentanaAbierta() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<Ticket_Quorvel*>(w); t && t->isVisible()) return t;
  }
  return nullptr;
}

// A ticket that asks a person is refused, logged, where no window can show: a call off the
// GUI thread (widgets live there only), a screenless platform where nobody answers (a
// server's host), or no window installed (the interface program).
TEST_F(PruebaTicket, InteractiveTicketIsRefusedWhereNoWindowCanShow) {
  sitio_->bd.sitio.PonMarca(QStringLiteral("debug.txt"));
  bool aceptado = true;
  std::thread otro([&] {
    Estado().MostrarMensajes = QStringLiteral("1");
    aceptado = TicketQuorvel(true);
  });
  otro.join();
  EXPECT_FALSE(aceptado);
  cajas_->respondePersona = false;
  // Should a window open all the same, it is closed rather than left waiting for ever.
  QTimer guarda;
  QObject::connect(&guarda, &QTimer::timeout, [] {
    if (Ticket_Quorvel* t = VentanaAbierta()) t->Command2_Click();
  });
  guarda.start(1000);
  EXPECT_EQ(ImprimeTicket(QStringLiteral("101"), QStringLiteral("1")), 1);
  guarda.stop();
  cajas_->respondePersona = true;
  FijaVentanaTicket(nullptr);
  EXPECT_EQ(ImprimeTicket(QStringLiteral("101"), QStringLiteral("1")), 1);
  QFile log(FicheroLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << FicheroLog().toStdString();
  const QByteArray lineas = log.readAll();
  EXPECT_TRUE(lineas.contains("Ticket_Quorvel 0  The rental ticket can only be shown on the host's GUI thread"));
  EXPECT_TRUE(lineas.contains("Ticket_Quorvel 0  No screen to show the rental ticket on (platform offscreen)"));
  EXPECT_TRUE(lineas.contains("Ticket_Quorvel 0  No window to show the rental ticket in"));
  EXPECT_EQ(VentanaAbierta(), nullptr);
}

// What the test saw of the window while the request waited on it.
struct Vista {
  bool vista = false;
  bool encima = false;
  QString habitacion, fecha, hora, instruccion, impresora, actualAlCargar;
  QStringList impresoras;
  bool abiertaTrasAceptar = false;
};

// Runs a rental request with show-message "1" and, once the window is up, the steps the
// person takes: optionally choosing a printer entry, then the accept button; the cancel
// button when the window is still open after that.
qint16 ConPersona(const std::function<qint16()>& peticion, const QString& eleccion, Vista& v,
                  const CatalogoImpresoras& impresoras) {
  QTimer reloj;
  reloj.setInterval(10);
  QObject::connect(&reloj, &QTimer::timeout, [&] {
    Ticket_Quorvel* t = VentanaAbierta();
    if (!t) return;
    reloj.stop();
    v.vista = true;
    v.encima = t->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    v.habitacion = t->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText();
    v.fecha = t->findChild<QLineEdit*>(QStringLiteral("Text8"))->text();
    v.hora = t->findChild<QLineEdit*>(QStringLiteral("Text9"))->text();
    v.instruccion = t->findChild<QLabel*>(QStringLiteral("Label2"))->text();
    auto* combo3 = t->findChild<QComboBox*>(QStringLiteral("Combo3"));
    for (int i = 0; i < combo3->count(); ++i) v.impresoras << combo3->itemText(i);
    v.impresora = combo3->currentText();
    v.actualAlCargar = impresoras.Actual();
    if (!eleccion.isEmpty()) {
      const int i = combo3->findText(eleccion);
      combo3->setCurrentIndex(i);
      emit combo3->activated(i);
    }
    t->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    v.abiertaTrasAceptar = t->isVisible();
    if (v.abiertaTrasAceptar) t->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
  });
  reloj.start();
  return peticion();
}

TEST_F(PruebaTicket, InteractiveTicketDrivenThroughItsWindow) {
  struct Caso {
    const char* que;
    const char* guardada;  // cfg impresora before the request
    const char* eleccion;  // entry the person picks; "" picks none
    const char* seleccionAlCargar;
    const char* actualAlCargar;
    bool abiertaTrasAceptar;
    qint16 estado;
    const char* guardadaDespues;
    const char* actualDespues;
  };
  const Caso casos[] = {
      {"with (Null) accept only refreshes the code; cancel gives 1", "(Null)", "", "(Null)", "", true, 1, "(Null)",
       ""},
      {"a chosen printer: accept closes, printer current and stored", "(Null)", "Recepcion", "(Null)", "", false, 0,
       "Recepcion", "Recepcion"},
      {"the stored printer is selected and made current at load", "Laser A", "", "Laser A", "Laser A", false, 0,
       "Laser A", "Laser A"},
      {"a stored printer no longer installed leaves the box empty, which accepts", "Gone", "", "", "", false, 0,
       "Gone", ""},
  };
  for (const Caso& c : casos) {
    GuardaImpresora(QString::fromLatin1(c.guardada));
    impresoras.actual.clear();
    Vista v;
    const qint16 estado = ConPersona([&] { return ImprimeTicket(QStringLiteral("101"), QStringLiteral("1")); },
                                     QString::fromLatin1(c.eleccion), v, impresoras);
    ASSERT_TRUE(v.vista) << c.que;
    EXPECT_TRUE(v.encima) << c.que;
    EXPECT_EQ(v.habitacion, QStringLiteral("0101")) << c.que;
    EXPECT_EQ(v.fecha, QStringLiteral("12/05/2024")) << c.que;
    EXPECT_EQ(v.hora, QStringLiteral("12:00")) << c.que;
    EXPECT_TRUE(kInstruccion.match(v.instruccion).hasMatch()) << c.que << ": " << v.instruccion.toStdString();
    EXPECT_EQ(v.impresoras, (QStringList{"(Null)", "Laser A", "Recepcion"})) << c.que;
    EXPECT_EQ(v.impresora.toStdString(), c.seleccionAlCargar) << c.que;
    EXPECT_EQ(v.actualAlCargar.toStdString(), c.actualAlCargar) << c.que;
    EXPECT_EQ(v.abiertaTrasAceptar, c.abiertaTrasAceptar) << c.que;
    EXPECT_EQ(estado, c.estado) << c.que;
    EXPECT_EQ(ImpresoraGuardada().toStdString(), c.guardadaDespues) << c.que;
    EXPECT_EQ(impresoras.actual.toStdString(), c.actualDespues) << c.que;
    EXPECT_EQ(Estado().TextoResultadoOperacion, v.instruccion) << c.que;
  }
  EXPECT_EQ(VentanaAbierta(), nullptr);
}

// The checks of the room and date boxes, on a window that is loaded but never shown.
TEST_F(PruebaTicket, RoomAndDateChecksStopAtTheBoxAtFault) {
  Estado().MostrarMensajes = QStringLiteral("1");
  CamposTarjeta[1] = QStringLiteral("0101");
  CamposTarjeta[5] = QStringLiteral("12/05/2024");
  CamposTarjeta[7] = QStringLiteral("12:00");
  Ticket_Quorvel t(impresoras);
  auto* combo1 = t.findChild<QComboBox*>(QStringLiteral("Combo1"));
  auto* text8 = t.findChild<QLineEdit*>(QStringLiteral("Text8"));
  EXPECT_EQ(combo1->count(), 20);  // every room of the demo hotel
  EXPECT_FALSE(combo1->isEnabled() || text8->isEnabled());
  // Captions in the site's language, the design text where the translations have none.
  EXPECT_EQ(t.findChild<QLabel*>(QStringLiteral("Label11"))->text(), QStringLiteral("Printer"));
  EXPECT_EQ(ModeloTicket::Rotulo(99999, QStringLiteral("Design")), QStringLiteral("Design"));

  struct Caso {
    const char* que;
    QLineEdit* caja;  // nullptr: the room box
    const char* texto;
    const char* aviso;  // "" for none
    const char* textoDespues;
  };
  const QString t106 = ModeloTicket::Rotulo(106, {}), t107 = ModeloTicket::Rotulo(107, {});
  const Caso casos[] = {
      {"an empty room", nullptr, "", "Invalid room number", ""},
      {"a room not in the hotel", nullptr, "0999' OR '1'='1", "Invalid room number", "0999' OR '1'='1"},
      {"a room of the hotel", nullptr, "0102", "", "0102"},
      {"text that is no date", text8, "31/02/2025", "106", "31/02/2025"},
      {"today is refused", text8, "10/05/2024", "107", "10/05/2024"},
      {"a past date is refused", text8, "09/05/2024", "107", "09/05/2024"},
      {"tomorrow is taken and rewritten", text8, "11/5/2024", "", "11/05/2024"},
  };
  for (const Caso& c : casos) {
    cajas_->mostradas.clear();
    if (c.caja) {
      c.caja->setText(QString::fromUtf8(c.texto));
      t.Text8_LostFocus();
    } else {
      combo1->setEditText(QString::fromUtf8(c.texto));
      t.Combo1_LostFocus();
    }
    const QString esperado = QString::fromUtf8(c.aviso) == QLatin1String("106")   ? t106
                             : QString::fromUtf8(c.aviso) == QLatin1String("107") ? t107
                                                                                   : QString::fromUtf8(c.aviso);
    if (esperado.isEmpty()) {
      EXPECT_TRUE(cajas_->mostradas.empty()) << c.que;
    } else {
      ASSERT_EQ(cajas_->mostradas.size(), 1u) << c.que;
      EXPECT_EQ(cajas_->mostradas[0].texto, esperado) << c.que;
      EXPECT_EQ(cajas_->mostradas[0].titulo, QStringLiteral("Error")) << c.que;
      EXPECT_EQ(cajas_->mostradas[0].estilo, Caja::Critical) << c.que;
    }
    EXPECT_EQ((c.caja ? c.caja->text() : combo1->currentText()).toStdString(), c.textoDespues) << c.que;
  }
  EXPECT_FALSE(t.Aceptado());
}

// Which GUI platform the library may start a GUI application on; none means a core
// application, where an interactive ticket is refused instead of the host being ended. A
// platform that opens a device of the machine cannot be checked beforehand and is passed over.
TEST(AplicacionLibreria, GuiPlatformOnlyWhereOneCanStart) {
  QTemporaryDir vacia;
  struct Caso {
    const char* que;
    std::vector<std::pair<const char*, QString>> variables;
    const char* plataforma;
  };
  const Caso casos[] = {
      {"nothing set", {}, ""},
      {"an installed platform named", {{"QT_QPA_PLATFORM", "offscreen"}}, "offscreen"},
      {"a platform that is not installed", {{"QT_QPA_PLATFORM", "nosuch"}}, ""},
      {"the first installed one of a list", {{"QT_QPA_PLATFORM", "nosuch;minimal"}}, "minimal;offscreen"},
      {"one that opens a device of the machine", {{"QT_QPA_PLATFORM", "eglfs"}}, ""},
      {"one that opens nothing after one that opens a device", {{"QT_QPA_PLATFORM", "linuxfb;offscreen"}}, "offscreen"},
      {"an X display nobody serves", {{"DISPLAY", ":987"}}, ""},
      {"a Wayland socket that is not there",
       {{"WAYLAND_DISPLAY", "wayland-987"}, {"XDG_RUNTIME_DIR", vacia.path()}},
       ""},
  };
  for (const Caso& c : casos) {
    QProcessEnvironment entorno;
    for (const auto& [nombre, valor] : c.variables) entorno.insert(QString::fromLatin1(nombre), valor);
    EXPECT_EQ(PlataformaGrafica(entorno).toStdString(), c.plataforma) << c.que;
  }
  // Qt's X platform, named by the host or not, is taken where the X server accepts the
  // connection, and passed over where it does not.
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  const PantallaQueNoAbre abre{"an X server that accepts", pantallas.QueAbre(), {}};
  for (const QString& elegida : {QString(), QStringLiteral("xcb;offscreen")}) {
    QProcessEnvironment entorno = abre.Entorno(QProcessEnvironment());
    if (!elegida.isEmpty()) entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), elegida);
    EXPECT_EQ(PlataformaGrafica(entorno).toStdString(), "xcb;offscreen") << elegida.toStdString();
  }
  for (const PantallaQueNoAbre& pantalla : pantallas.Filas()) {
    QProcessEnvironment entorno = pantalla.Entorno(QProcessEnvironment());
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb;offscreen"));
    EXPECT_EQ(PlataformaGrafica(entorno).toStdString(), "offscreen") << pantalla.nombre;
  }
}

// The system's printers come from the CUPS list, through lpstat found on PATH.
TEST(ImpresorasCups, ListsTheDestinationsLpstatNamesAndNoneWithoutIt) {
  QTemporaryDir bin;
  const QByteArray antes = qgetenv("PATH");
  struct Caso {
    const char* que;
    const char* guion;  // "" for no lpstat at all
    QStringList nombres;
  };
  const Caso casos[] = {
      {"no lpstat", "", {}},
      {"two destinations", "#!/bin/sh\n[ \"$1\" = -e ] && printf 'Laser_A\\nRecepcion\\n'\n",
       {"Laser_A", "Recepcion"}},
      {"a scheduler that does not answer", "#!/bin/sh\necho 'lpstat: No destinations' >&2\nexit 1\n", {}},
  };
  qputenv("PATH", bin.path().toLocal8Bit());
  for (const Caso& c : casos) {
    QFile f(bin.filePath(QStringLiteral("lpstat")));
    f.remove();
    if (*c.guion) {
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.guion);
      f.close();
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ImpresorasCups cups;
    EXPECT_EQ(cups.NombresDispositivo(), c.nombres) << c.que;
  }
  qputenv("PATH", antes);
}

}  // namespace
