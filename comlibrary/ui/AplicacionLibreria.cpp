#include "comlibrary/ui/AplicacionLibreria.h"

#include "encoders/ui/ProgresoGrabadorVentana.h"
#include "encoderservice/ui/QuiltaConexionQt.h"
#include "issuing/ui/DialogosEmisionQt.h"
#include "platform/PlataformaQt.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

QString PlataformaGrafica(const QProcessEnvironment& entorno, QString* motivo) {
  const QString elegida = entorno.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
  const PlataformaElegida p = PlataformaQueArranca(elegida, entorno);
  if (p.plataforma.isEmpty() && !elegida.isEmpty() && motivo != nullptr)
    *motivo = QStringLiteral("QT_QPA_PLATFORM=%1 names no platform that can start here (%2)").arg(elegida, p.motivo);
  return p.plataforma;
}

void CreaAplicacionLibreria() {
  if (QCoreApplication::instance()) return;
  static char nombre[] = "InterZRtmp";
  static char opcion[] = "-platform";
  // The platform found usable is the one started, whatever Qt's own default would be.
  QString motivo;
  static QByteArray plataforma = PlataformaGrafica(QProcessEnvironment::systemEnvironment(), &motivo).toLocal8Bit();
  if (plataforma.isEmpty()) {
    // The host chose a platform and gets none: its operator is told where a service's
    // output goes, since the library has no window to say it in.
    if (!motivo.isEmpty())
      std::fprintf(stderr, "InterZRtmp: %s; it runs without windows\n", motivo.toLocal8Bit().constData());
    static int argc = 1;
    static char* argv[] = {nombre, nullptr};
    new QCoreApplication(argc, argv);
  } else {
    static int argc = 3;
    static char* argv[] = {nombre, opcion, plataforma.data(), nullptr};
    new QApplication(argc, argv);
  }
}

void InstalaVentanasLibreria() {
  if (!VentanasConPantalla()) return;
  InstalaCajaMensajeQt();
  InstalaDialogosEmision();
  InstalaProgresoGrabador();
  InstalaVentanaQuilta();
}
