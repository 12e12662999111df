// The stand-in service as the command-line program that a hotel's IT staff run: it says
// where it listens and prints the tasks it receives.

#include "encoderservice/QuiltaConexion.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Secretos.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioPrueba.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(ServicioQuiltaPrograma, PrintsTheTasksItAnswers) {
  SitioPrueba sitio;
  ReiniciaAjustes();
  QProcess programa;
  programa.start(ProgramaIFC::CarpetaCompilacion() + QStringLiteral("/tools/servicioquilta/ServicioQuiltaPrueba"),
                 {QStringLiteral("--static-key-text"), Secreto(QStringLiteral("ClaveEstaticaServicio"))});
  ASSERT_TRUE(programa.waitForStarted(5000));
  QByteArray salida;
  while (!salida.contains('\n') && programa.waitForReadyRead(5000)) salida += programa.readAllStandardOutput();
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on 127.0.0.1:(\\d+)")).match(QString::fromUtf8(salida));
  ASSERT_TRUE(m.hasMatch()) << salida.toStdString();

  QuiltaConexion conexion;
  conexion.CargarDatos(QString(), QString(), QStringLiteral("127.0.0.1"), m.captured(1).toInt(), 2);
  conexion.Ejecuta();
  EXPECT_TRUE(conexion.ResultadoEnvio);
  // What arrived while the exchange handled events is already waiting.
  salida += programa.readAllStandardOutput();
  while (!salida.contains("orden=\"7327\"") && programa.waitForReadyRead(3000)) salida += programa.readAllStandardOutput();
  EXPECT_TRUE(salida.contains("<tarea funcion=\"empresa\" accion=\"get\" orden=\"7327\">")) << salida.toStdString();
  programa.terminate();
  programa.waitForFinished(3000);
}

}  // namespace
