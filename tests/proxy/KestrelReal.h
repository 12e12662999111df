#pragma once

// The fixture of the end-to-end tests: the real Kestrel offscreen in a temporary folder, a
// PMS test client, and scripted workstations on 127.0.0.2 and 127.0.0.3 sharing the
// workstation port.

#include "platform/Espera.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaKestrel.h"
#include "tests/support/PuestoKestrel.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

inline const QHostAddress kA(QStringLiteral("127.0.0.2"));
inline const QHostAddress kB(QStringLiteral("127.0.0.3"));

// The forwarding threads of the program: those named as the program, the main thread
// aside (the framework's pool threads and the daily log's writer go under names of their own).
inline int HilosDeReenvio(qint64 pid) {
  int n = 0;
  const QDir tareas(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& tid : tareas.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile nombre(tareas.filePath(tid + QStringLiteral("/comm")));
    if (tid.toLongLong() != pid && nombre.open(QIODevice::ReadOnly) && nombre.readAll().trimmed() == "Kestrel") ++n;
  }
  return n;
}

// A run of the copied program to its end, with its standard output and error apart.
struct Salida {
  int codigo = -1;  // -1: killed after the time, or a crash
  QString out, err;
};
inline Salida Ejecuta(const ProgramaKestrel& k, const QStringList& argumentos, int milisegundos = 10000) {
  QProcess p;
  p.setProcessEnvironment(k.Entorno());
  p.setWorkingDirectory(k.Carpeta());
  p.start(k.Carpeta() + QStringLiteral("/Kestrel"), argumentos);
  if (!p.waitForFinished(milisegundos)) {
    p.kill();
    p.waitForFinished();
    return {-1, QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
}

class KestrelReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kestrel.Prepara()) GTEST_SKIP() << kestrel.Error().toStdString();
    puertoGrb = PuertoLibreEn({kA, kB});
    puertoPMS = PuertoLibre();
    ASSERT_NE(puertoGrb, 0);
  }
  QString Config(const QString& extra) const {
    return QStringLiteral("<PrtSrv server=\"\" port=\"%1\"/><PrtGrb port=\"%2\"/><NivDbg Scr=\"9\" Fch=\"%3\"/>"
                          "<DbgPath path=\"log\"/><Autostart value=\"S\"/>")
               .arg(puertoPMS)
               .arg(puertoGrb)
               .arg(nivelFichero) +
           extra;
  }
  // A port found free can be taken by another test before the proxy listens on it: the
  // proxy then says so in its log, and is started again on another port.
  void Arranca(const QString& extra = {}) {
    for (int intento = 0; intento < 3; ++intento) {
      kestrel.EscribeConfig(Config(extra));
      ASSERT_TRUE(kestrel.Arranca());
      ASSERT_TRUE(EsperaHasta(
          [&] {
            const QString log = kestrel.Log();
            // Level-0 lines, in the file at every level.
            return log.contains(QLatin1String("Server: Started")) || log.contains(QLatin1String("Server: No started"));
          },
          10000))
          << kestrel.Salida().toStdString() << kestrel.Log().toStdString();
      if (!kestrel.Log().contains(QLatin1String("Server: No started"))) return;
      kestrel.Termina();
      QFile::remove(kestrel.RutaLog());
      puertoPMS = PuertoLibre();
    }
    FAIL() << "the proxy found no free PMS port: " << kestrel.Log().toStdString();
  }
  std::unique_ptr<ClientePMS> Conecta() {
    auto c = std::make_unique<ClientePMS>();
    EXPECT_TRUE(c->Conecta(puertoPMS));
    EXPECT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: Connection in use")));
    return c;
  }
  // Nothing more arrives within the time.
  static bool NadaMas(ClientePMS& c, int ms = 600) {
    const auto antes = c.Recibidos().size();
    EsperaConEventos(ms);
    return c.Recibidos().size() == antes;
  }

  ProgramaKestrel kestrel;
  quint16 puertoGrb = 0;
  quint16 puertoPMS = 0;
  int nivelFichero = 9;  // Fch: the lines of levels up to it reach the daily file
};
