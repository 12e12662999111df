// End to end: the real Habitalis_IFC on a demo site switched to the encoder service
// answers a PMS key request with the guest task sent to a stand-in service over TCP.

#include "shared/Secretos.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"
#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The static key a new installation has (the program writes its secrets file with it).
QByteArray ClavePorDefecto() {
  // The table is searched by name and its first match is returned as raw bytes; a name that is not
  // in it gives an empty key.
  for (const SecretoPorDefecto& s : TablaSecretos())
    if (QLatin1String(s.nombre) == u"ClaveEstaticaServicio") return QByteArray(s.valor);
  return {};
}

// Runs the statements in order on the program's own hotel.mdb. After a failure the short-circuit
// on ok keeps later statements from executing, and the function returns false.
bool EjecutaEnSitio(const ProgramaIFC& programa, const QStringList& sentencias, const QVariantList& valores = {}) {
  const QString conexion = QUuid::createUuid().toString();
  bool ok = true;
  {
    // The inner block destroys the handle and its queries before removeDatabase, because Qt wants
    // no open use of a connection when it is removed.
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ok = bd.open();
    for (const QString& sql : sentencias) {
      QSqlQuery q(bd);
      q.prepare(sql);
      // The whole value list is bound to a statement that has a placeholder. Here the port goes to
      // the cfg update, and the cfg_quilta update, which has no '?', gets nothing.
      for (const QVariant& v : valores)
        if (sql.contains(u'?')) q.addBindValue(v);
      ok = ok && q.exec();
      if (!ok) ADD_FAILURE() << q.lastError().text().toStdString();
    }
  }
  QSqlDatabase::removeDatabase(conexion);
  return ok;
}

TEST(ProgramaServicio, KeyRequestGoesToTheEncoderService) {
  ServicioQuiltaPrueba servicio(ClavePorDefecto());
  ASSERT_TRUE(servicio.Escucha());
  ServicioQuiltaPrueba::Regla falla;
  // Connections count from zero and each task opens its own, so the first card gets the default
  // answer and the second this refusal.
  falla.conexion = 1;
  falla.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:074\" registros=\"0\"/></quilta>");
  servicio.AnadeRegla(falla);

  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // The settings are written before the program starts. With the company codes present and
  // actualizado_core at 1, the first request sends just the guest task, which the count of one
  // below relies on.
  ASSERT_TRUE(EjecutaEnSitio(programa,
                             {QStringLiteral("UPDATE cfg SET sistemaquilta = 1, versionqtl = 0, quiltaip = '127.0.0.1', "
                                             "quiltatimeout = 2, quiltapuerto = ?"),
                              QStringLiteral("UPDATE cfg_quilta SET codemp1 = '255', codemp2 = '1234', "
                                             "actualizado_core = 1")},
                             {servicio.Puerto()}));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();

  const QStringList hecha =
      pms.Pide(QStringLiteral("KR|RN101|GA240510|TI140000|GD240512|DT12:00|KTN|K#1|KC1|G#75|WSPC1|"));
  ASSERT_EQ(hecha.size(), 1);
  EXPECT_TRUE(hecha[0].startsWith(u"KA|ASOK|CT0000 ")) << hecha[0].toStdString();
  ASSERT_EQ(servicio.Tareas().size(), 1);
  const QString tarea = servicio.Tareas()[0];
  // Room 101 of the request reaches the task as 0101, the four-digit form used by the site.
  EXPECT_TRUE(tarea.startsWith(QLatin1String("<!--Huesped: 0101--><quilta><tarea funcion=\"tarjeta\" accion=\"uso\"")))
      << tarea.toStdString();
  EXPECT_TRUE(tarea.contains(QLatin1String("codemp1=\"255\" codemp2=\"1234\""))) << tarea.toStdString();
  // The date is the arrival, GA240510, and the hour may be anything from 10 to 19: the text needs
  // 240510 followed by a 1.
  EXPECT_TRUE(tarea.contains(QLatin1String("fchval=\"24051012")) || tarea.contains(QLatin1String("fchval=\"2405101")))
      << tarea.toStdString();

  // The service refuses the second card: the request is not done.
  const QStringList rehusada =
      pms.Pide(QStringLiteral("KR|RN102|GA240510|TI140000|GD240512|DT12:00|KTN|K#1|KC1|G#76|WSPC1|"));
  ASSERT_EQ(rehusada.size(), 1);
  EXPECT_TRUE(rehusada[0].startsWith(u"KA|ASRY|CT0001 ")) << rehusada[0].toStdString();
  // One more task, not three: FC:074 does not start the format-and-resend sequence that FC:075
  // does.
  EXPECT_EQ(servicio.Tareas().size(), 2);

  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

}  // namespace
