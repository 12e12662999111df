// ServicioQuiltaPrueba: a stand-in for the site's encoder service. It listens on a TCP
// port, speaks the service's link, prints every task it receives and answers each with
// success, so that a hotel's IT staff can see what the interface program sends.

#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Company keys, passwords and integrity values stay off the screen and out of any capture
// of it.
QString SinClaves(QString tarea) {
  // The name is captured and put back as it was written, so KEY="A1" prints as KEY="***". The
  // value runs to the next double quote, and an empty one is masked too.
  static const QRegularExpression clave(
      QStringLiteral("\\b(mifare[a-z0-9]*|nfcb|passwd[a-z0-9]*|clave|key)=\"[^\"]*\""),
      QRegularExpression::CaseInsensitiveOption);
  return tarea.replace(clave, QStringLiteral("\\1=\"***\""));
}

}  // namespace

// Exits with 2 for a bad port or address and 1 when the port cannot be opened; otherwise runs
// until the event loop ends.
int main(int argc, char** argv) {
  QCoreApplication aplicacion(argc, argv);
  QCommandLineParser opciones;
  opciones.setApplicationDescription(QStringLiteral(
      "Stand-in for the encoder service: prints each task it receives and answers it with success."));
  opciones.addHelpOption();
  opciones.addOption({QStringLiteral("port"), QStringLiteral("TCP port to listen on (0: any free one)."),
                      QStringLiteral("port"), QStringLiteral("0")});
  opciones.addOption({QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                      QStringLiteral("address"), QStringLiteral("127.0.0.1")});
  opciones.addOption({QStringLiteral("static-key-hex"),
                      QStringLiteral("The company's static key as hex digits (column claveestatica)."),
                      QStringLiteral("hex")});
  opciones.addOption({QStringLiteral("static-key-text"),
                      QStringLiteral("The static key as text (sites of the oldest service generation)."),
                      QStringLiteral("text")});
  opciones.addOption({QStringLiteral("reply"), QStringLiteral("Answer every task with this text."),
                      QStringLiteral("text")});
  opciones.process(aplicacion);

  // The hex form wins when both keys are given. With neither, the static key is empty and the
  // connection key comes from the two handshake values alone.
  QByteArray clave = opciones.isSet(QStringLiteral("static-key-hex"))
                         ? QByteArray::fromHex(opciones.value(QStringLiteral("static-key-hex")).toLatin1())
                         : opciones.value(QStringLiteral("static-key-text")).toLatin1();
  ServicioQuiltaPrueba servicio(clave);
  // The rule keeps its defaults (any connection, any task, no limit), so it covers every task. An
  // empty text still gives the default reply.
  if (opciones.isSet(QStringLiteral("reply"))) {
    ServicioQuiltaPrueba::Regla regla;
    regla.accion.respuesta = opciones.value(QStringLiteral("reply"));
    servicio.AnadeRegla(regla);
  }
  bool ok = false;
  const uint puerto = opciones.value(QStringLiteral("port")).toUInt(&ok);
  const QHostAddress direccion(opciones.value(QStringLiteral("address")));
  // The range is checked before the cast to 16 bits, where 65536 would turn into 0, meaning any
  // free port. The address must be a numeric IP; a host name gives a null address.
  if (!ok || puerto > 65535 || direccion.isNull()) {
    std::fputs("invalid --port or --address\n", stderr);
    return 2;
  }
  if (!servicio.Escucha(static_cast<quint16>(puerto), direccion)) {
    std::fprintf(stderr, "cannot listen: %s\n", qPrintable(servicio.Error()));
    return 1;
  }
  // Prints the port really bound, which differs from the option when that was 0. The flush lets a
  // program reading through a pipe see the line at once.
  std::printf("listening on %s:%u\n", qPrintable(direccion.toString()), servicio.Puerto());
  std::fflush(stdout);
  // The signal comes before the reply is written, so a task is on the screen even if its answer
  // fails.
  QObject::connect(&servicio, &ServicioQuiltaPrueba::TareaRecibida, [](const ServicioQuiltaPrueba::Registro& r) {
    std::printf("connection %d, task:\n%s\n", r.conexion, SinClaves(r.tarea).toUtf8().constData());
    std::fflush(stdout);
  });
  return QCoreApplication::exec();
}
