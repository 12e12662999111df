/*
 * Presses the cancel button of the exchange window while a local test service stays silent, and
 * checks that the blocked call ends soon with a failed result and an empty reply. MuestraQuilta
 * holds the test's thread while the window is open, so the press has to come from a timer started
 * beforehand, which the window's event loop runs.
 */
#include "encoderservice/QuiltaConexion.h"
#include "encoderservice/TareaEncoderServicio.h"
#include "encoderservice/ui/QuiltaConexionQt.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Secretos.h"
#include "tests/support/SitioPrueba.h"
#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The Cancel button of the window: the exchange stops at once and the window closes after
// it has unwound, with a failure and an empty reply.
TEST(VentanaQuilta, CancelButtonEndsTheExchangeAndClosesTheWindow) {
  SitioPrueba sitio;
  ReiniciaAjustes();
  ServicioQuiltaPrueba servicio(Secreto(QStringLiteral("ClaveEstaticaServicio")).toLatin1());
  ASSERT_TRUE(servicio.Escucha());
  ServicioQuiltaPrueba::Regla silencio;
  silencio.accion.silencio = true;
  servicio.AnadeRegla(silencio);
  InstalaVentanaQuilta();

  QuiltaConexion conexion;
  conexion.CargarDatos(QStringLiteral("HUESPED"), QStringLiteral("<quilta/>"), QStringLiteral("127.0.0.1"),
                       servicio.Puerto(), 30, true);
  bool pulsado = false;
  QTimer pulsa;
  QObject::connect(&pulsa, &QTimer::timeout, [&] {
    // The press waits until the service has recorded a task, so it interrupts an exchange under
    // way and not one that has yet to reach the service.
    if (servicio.Tareas().isEmpty()) return;
    if (auto* ventana = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (auto* boton = ventana->findChild<QPushButton*>()) {
        boton->click();
        pulsado = true;
        pulsa.stop();
      }
    }
  });
  pulsa.start(50);
  QElapsedTimer reloj;
  reloj.start();
  MuestraQuilta(conexion);
  EXPECT_TRUE(pulsado);
  EXPECT_FALSE(conexion.ResultadoEnvio);
  EXPECT_TRUE(conexion.Respuesta.TipoStr().isEmpty());
  EXPECT_LT(reloj.elapsed(), 5000);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  FijaVentanaQuilta(nullptr);
}

}  // namespace
