/*
 * Runs a Python FTP server as a child process for the tests, and reads zips back with a second
 * short Python script. Arranca starts the server on a free port and returns once it takes
 * connections or has failed; the destructor ends it.
 */
#include "tests/proxy/ServidorFTP.h"

#include "platform/Espera.h"
#include "tests/support/ClientePMS.h"

#include <QFileInfo>
#include <QTcpSocket>

namespace {

constexpr char kPython[] = "/usr/bin/python3";

constexpr char kGuion[] = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
puerto, home, usuario, clave = sys.argv[1:5]
a = DummyAuthorizer()
a.add_user(usuario, clave, home, perm="elradfmw")
FTPHandler.authorizer = a
FTPServer(("127.0.0.1", int(puerto)), FTPHandler).serve_forever()
)";

}  // namespace

ServidorFTP::ServidorFTP() { proceso_.setProcessChannelMode(QProcess::MergedChannels); }

// The script serves forever, so it has to be killed. This body runs before the members are
// destroyed, so the server is stopped before its temporary folder is removed.
ServidorFTP::~ServidorFTP() {
  if (proceso_.state() != QProcess::NotRunning) {
    proceso_.kill();
    proceso_.waitForFinished(3000);
  }
}

bool ServidorFTP::Arranca(QString* motivo) {
  if (!QFileInfo(QString::fromLatin1(kPython)).isExecutable()) {
    *motivo = QStringLiteral("no /usr/bin/python3");
    return false;
  }
  puerto_ = PuertoLibre();
  proceso_.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QString::fromLatin1(kGuion),
                                                QString::number(puerto_), home_.path(),
                                                QString::fromLatin1(kUsuario), QString::fromLatin1(kPassword)});
  // A child that has died also ends the wait, so a missing Python module is reported at once
  // instead of after 10 seconds. That is why the process state is checked again below.
  const bool listo = EsperaHasta(
      [this] {
        if (proceso_.state() == QProcess::NotRunning) return true;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, puerto_);
        return s.waitForConnected(100);
      },
      10000);
  if (!listo || proceso_.state() == QProcess::NotRunning) {
    *motivo = QStringLiteral("pyftpdlib did not start (scripts/install-deps installs python3-pyftpdlib): ") +
              QString::fromLocal8Bit(proceso_.readAll());
    return false;
  }
  return true;
}

// Gives name=base64/method per entry, joined by semicolons: a stored a.txt holding hi reads
// a.txt=aGk=/0. A failed checksum trips the assert, and its traceback is returned through the
// merged channels.
QString LeeZipConPython(const QString& zip) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromLatin1(kPython),
          {QStringLiteral("-c"),
           QStringLiteral("import base64, sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "assert z.testzip() is None\n"
                          "print(';'.join(i.filename + '=' + base64.b64encode(z.read(i)).decode() + '/' + "
                          "str(i.compress_type) for i in z.infolist()), end='')\n"),
           zip});
  p.waitForFinished(10000);
  return QString::fromLocal8Bit(p.readAll());
}
