// PeerTapwell: a stand-in for the Tapwell encoder program. It listens on a TCP port, keeps
// one virtual Mifare card, answers the link's commands and prints each command it receives
// with its answer, so that a hotel's IT staff can try the encoder link without the encoder.

#include "tools/tapwellpeer/PeerTapwell.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Keys sent to validate a sector and the trailers written stay off the screen.
QString Muestra(const QByteArray& carga) {
  const QByteArray orden = carga.left(5);
  QByteArray visible = carga;
  if (orden == "VAL_B" && carga.size() > 7) visible = carga.left(7) + QByteArray(carga.size() - 7, '*');
  if (orden == "ESC_B" && carga.size() > 6 && (static_cast<uint8_t>(carga[5]) % 4 == 3 || static_cast<uint8_t>(carga[5]) >= 128))
    visible = carga.left(6) + QByteArray(carga.size() - 6, '*');
  // The command word as text, its bytes as hex.
  QString texto = QString::fromLatin1(visible.left(5));
  for (qsizetype i = 5; i < visible.size(); ++i)
    texto += visible[i] == '*' ? QStringLiteral(" **")
                               : QStringLiteral(" %1").arg(static_cast<uint8_t>(visible[i]), 2, 16, QLatin1Char('0')).toUpper();
  return texto.isEmpty() ? QStringLiteral("(empty frame)") : texto;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication aplicacion(argc, argv);
  QCommandLineParser opciones;
  opciones.setApplicationDescription(
      QStringLiteral("Stand-in for the Tapwell encoder program: answers the encoder link with one virtual Mifare card."));
  opciones.addHelpOption();
  opciones.addOption({QStringLiteral("port"), QStringLiteral("TCP port to listen on (0: any free one)."),
                      QStringLiteral("port"), QStringLiteral("5080")});
  opciones.addOption({QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                      QStringLiteral("address"), QStringLiteral("127.0.0.1")});
  opciones.addOption({QStringLiteral("card"), QStringLiteral("Card kind: 1k or 4k (default 1k)."), QStringLiteral("kind"),
                      QStringLiteral("1k")});
  opciones.addOption({QStringLiteral("uid"), QStringLiteral("Card UID as hex (4 or 7 bytes)."), QStringLiteral("hex"),
                      QStringLiteral("1A2B3C4D")});
  opciones.addOption({QStringLiteral("silent-start"),
                      QStringLiteral("Leave the empty start frame unanswered, as some encoder programs do.")});
  opciones.process(aplicacion);

  PeerTapwell peer;
  const QString tipo = opciones.value(QStringLiteral("card")).toLower();
  const QByteArray uid = QByteArray::fromHex(opciones.value(QStringLiteral("uid")).toLatin1());
  if ((tipo != QLatin1String("1k") && tipo != QLatin1String("4k")) || (uid.size() != 4 && uid.size() != 7)) {
    std::fputs("invalid --card or --uid\n", stderr);
    return 2;
  }
  peer.tarjeta.FijaTipo(tipo == QLatin1String("4k") ? TipoTarjetaVirtual::Mifare4K : TipoTarjetaVirtual::Mifare1K);
  peer.tarjeta.FijaUID(Bytes(uid.begin(), uid.end()));
  peer.fallos.callaVacia = opciones.isSet(QStringLiteral("silent-start"));
  bool ok = false;
  const uint puerto = opciones.value(QStringLiteral("port")).toUInt(&ok);
  const QHostAddress direccion(opciones.value(QStringLiteral("address")));
  if (!ok || puerto > 65535 || direccion.isNull()) {
    std::fputs("invalid --port or --address\n", stderr);
    return 2;
  }
  if (!peer.Escucha(static_cast<quint16>(puerto), direccion)) {
    std::fprintf(stderr, "cannot listen: %s\n", qPrintable(peer.Error()));
    return 1;
  }
  std::printf("listening on %s:%u\n", qPrintable(direccion.toString()), peer.Puerto());
  std::fflush(stdout);
  size_t avisados = 0;
  QObject::connect(&peer, &PeerTapwell::CargaRecibida, [&](const QByteArray& carga, const QByteArray& respuesta) {
    std::printf("%s -> %s\n", qPrintable(Muestra(carga)), qPrintable(Muestra(respuesta)));
    // A real card would have locked the sector for good.
    const std::vector<int>& malos = peer.tarjeta.TrailersInvalidosEscritos();
    for (; avisados < malos.size(); ++avisados)
      std::printf("warning: the trailer written to sector %d breaks the access-bit rule\n", malos[avisados]);
    std::fflush(stdout);
  });
  return QCoreApplication::exec();
}
