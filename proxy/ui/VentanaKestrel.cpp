/*
 * Shows the log as a table and lets the operator start, stop, ping and leave the proxy. Clicks on
 * the first three go straight to CKestrel, whose Botones signal sets which of them are enabled.
 * Log lines are queued to the window's thread before AnadeLinea touches the table. Closing the
 * window and pressing Exit share one path, which either hides the window or, once confirmed, emits
 * Salir. The CKestrel must outlive the window, whose destructor still reaches its log.
 */
#include "proxy/ui/VentanaKestrel.h"

#include "proxy/CKestrel.h"
#include "proxy/Interfaces.h"
#include "shared/CajaMensaje.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Rows kept in the table; the oldest go first, so a long run does not grow it without end.
constexpr int kFilasMax = 100;
}  // namespace

VentanaKestrel::VentanaKestrel(CKestrel& kestrel, QWidget* padre) : QDialog(padre), kestrel_(kestrel) {
  setWindowTitle(QStringLiteral("Kestrel"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  lista_ = new QTableWidget(0, 3, this);
  lista_->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Type"), QStringLiteral("Action")});
  lista_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista_->verticalHeader()->hide();
  lista_->horizontalHeader()->setStretchLastSection(true);
  lista_->setColumnWidth(0, 120);
  lista_->setColumnWidth(1, 60);
  QFont fuente(QStringLiteral("Courier New"));
  fuente.setStyleHint(QFont::TypeWriter);
  lista_->setFont(fuente);

  auto grupo = [this](const QString& titulo, QPushButton* boton) {
    auto* g = new QGroupBox(titulo, this);
    auto* l = new QHBoxLayout(g);
    l->addWidget(boton);
    return g;
  };
  start_ = new QPushButton(QStringLiteral("Start"), this);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  ping_ = new QPushButton(QStringLiteral("Ping"), this);
  auto* salir = new QPushButton(QStringLiteral("Exit"), this);
  // Stop and Ping stay disabled until a Botones signal says otherwise.
  stop_->setEnabled(false);
  ping_->setEnabled(false);
  auto* servidor = new QGroupBox(QStringLiteral("Server"), this);
  auto* ls = new QHBoxLayout(servidor);
  ls->addWidget(start_);
  ls->addWidget(stop_);
  auto* botones = new QHBoxLayout;
  botones->addWidget(servidor);
  botones->addWidget(grupo(QStringLiteral("Control"), ping_));
  botones->addStretch();
  botones->addWidget(grupo(QStringLiteral("Exit"), salir));
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(lista_);
  raiz->addLayout(botones);
  resize(900, 460);

  connect(start_, &QPushButton::clicked, &kestrel_, &CKestrel::OnBnClickedStart);
  connect(stop_, &QPushButton::clicked, &kestrel_, &CKestrel::OnBnClickedStop);
  connect(ping_, &QPushButton::clicked, &kestrel_, &CKestrel::OnBnClickedPing);
  connect(salir, &QPushButton::clicked, this, &VentanaKestrel::OnBnClickedExit);
  connect(&kestrel_, &CKestrel::Botones, this, [this](bool a, bool b, bool c) {
    start_->setEnabled(a);
    stop_->setEnabled(b);
    ping_->setEnabled(c);
  });

  // Lines come from any thread; the rows are added on the window's thread.
  QPointer<VentanaKestrel> yo(this);
  // The window is checked again when the queued call runs, as it may have gone since the line was
  // posted. The texts are captured by value because the call outlives this function.
  kestrel_.Diario()->FijaPantalla([yo](const QString& hora, int categoria, const QString& texto) {
    if (yo.isNull()) return;
    QMetaObject::invokeMethod(yo.data(), [yo, hora, categoria, texto] {
      if (!yo.isNull()) yo->AnadeLinea(hora, categoria, texto);
    }, Qt::QueuedConnection);
  });

  // Without the setting or a system tray no icon is made, and the other methods take a null
  // bandeja_ to mean plain minimising.
  if (kestrel_.Config().iconoBandeja && QSystemTrayIcon::isSystemTrayAvailable()) {
    bandeja_ = new QSystemTrayIcon(windowIcon(), this);
    bandeja_->setToolTip(QStringLiteral("Corvane:  Encoder Proxy"));
    connect(bandeja_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r != QSystemTrayIcon::DoubleClick) return;
      bandeja_->hide();
      // Changing a window flag hides the window in Qt, so showNormal has to come after it.
      setWindowFlag(Qt::WindowStaysOnTopHint, true);
      showNormal();
      activateWindow();
    });
  }
  // Half a second after start the window hides or minimises.
  QTimer::singleShot(500, this, [this] {
    // ocultaVentana hides the window without showing the tray icon, while Oculta leaves the icon
    // or a minimised window to come back by.
    if (kestrel_.Config().ocultaVentana)
      hide();
    else
      Oculta();
  });
}

// Clears the log's screen callback, so later lines are no longer sent towards this window.
VentanaKestrel::~VentanaKestrel() { kestrel_.Diario()->FijaPantalla({}); }

int VentanaKestrel::Filas() const { return lista_->rowCount(); }

// Must run on the window's thread. Rows are removed from the top until at most 99 are left, so the
// new one makes 100 at most.
void VentanaKestrel::AnadeLinea(const QString& hora, int categoria, const QString& texto) {
  while (lista_->rowCount() >= kFilasMax) lista_->removeRow(0);
  const int fila = lista_->rowCount();
  lista_->insertRow(fila);
  lista_->setItem(fila, 0, new QTableWidgetItem(hora));
  lista_->setItem(fila, 1, new QTableWidgetItem(QString::fromLatin1(EtiquetaCategoria(categoria))));
  lista_->setItem(fila, 2, new QTableWidgetItem(texto));
  lista_->scrollToBottom();
}

void VentanaKestrel::Oculta() {
  if (bandeja_ != nullptr) {
    hide();
    bandeja_->show();
  } else {
    showMinimized();
  }
}

void VentanaKestrel::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || bandeja_ == nullptr) return;
  if (isMinimized()) {
    // Hiding waits for the next turn of the event loop, when Qt has finished handling this state
    // change.
    QTimer::singleShot(0, this, [this] {
      hide();
      bandeja_->show();
    });
  } else {
    // Reached on a change to any state that is not minimised, maximising included: the icon shows
    // only while the window is away.
    bandeja_->hide();
  }
}

void VentanaKestrel::closeEvent(QCloseEvent* e) {
  // The close is refused in each case, so the window stays until the program ends; main leaves
  // through exit, which does not ask windows to close.
  e->ignore();
  OnBnClickedExit();
}

void VentanaKestrel::OnBnClickedExit() {
  // With ocultaAlCerrar set, even the Exit button only hides the window: no question is asked and
  // Salir is not emitted, which leaves SIGTERM or SIGINT to end the program.
  if (kestrel_.Config().ocultaAlCerrar) {
    if (kestrel_.Config().ocultaVentana)
      hide();
    else
      Oculta();
    return;
  }
  if (MuestraCaja(QStringLiteral("¿Exit program?"), Caja::YesNo | Caja::Question, QStringLiteral("Atencion")) !=
      Caja::RespYes)
    return;
  // main connects this to the orderly end, which stops the proxy first and leaves the event loop
  // 200 ms later.
  emit Salir();
}
