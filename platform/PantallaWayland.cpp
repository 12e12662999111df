#include "platform/PantallaWayland.h"

#include "platform/ConexionConPlazo.h"

#include <QFile>

#include <cstring>

namespace {

// Messages of the Wayland wire: the object, then the size in bytes (high 16 bits) and the
// opcode (low 16 bits), then the arguments; words in the machine's byte order.
constexpr quint32 kPantalla = 1;      // the display object every client starts with
constexpr quint32 kRespuesta = 2;     // the first id a client creates: the sync's callback
constexpr quint16 kSincroniza = 0;    // display.sync(callback)
constexpr quint16 kHecho = 0;         // callback.done(serial)
constexpr quint16 kError = 0;         // display.error(object, code, message)
constexpr quint32 kMayorMensaje = 4096;

}  // namespace

QString FalloPantallaWayland(const QByteArray& nombre, const QByteArray& carpeta, int plazoSegundos) {
  QByteArray ruta = nombre;
  if (!ruta.startsWith('/')) {
    if (carpeta.isEmpty()) return QStringLiteral("XDG_RUNTIME_DIR, where its socket lies, is not set");
    ruta = carpeta + '/' + ruta;
  }
  const QString donde = QFile::decodeName(ruta);
  const PlazoConexion plazo = std::chrono::steady_clock::now() + std::chrono::seconds(plazoSegundos);
  const auto falla = [&](const Paso& p) {
    switch (p.resultado) {
      case Paso::Cerrado:
        return QStringLiteral("the compositor at %1 closed the connection without a reply").arg(donde);
      case Paso::FueraDePlazo:
        return QStringLiteral("the compositor at %1 did not answer within %2 seconds").arg(donde).arg(plazoSegundos);
      case Paso::Fallo: return donde + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(p.numero));
      case Paso::Hecho: break;
    }
    return QString();
  };
  Descriptor socket;
  if (const Paso p = ConectaLocal(ruta, false, plazo, socket); p.resultado != Paso::Hecho) {
    if (p.resultado == Paso::Fallo && p.numero == ENAMETOOLONG)
      return donde + QStringLiteral(": the path is too long for a socket");
    return falla(p);
  }
  const quint32 sincroniza[] = {kPantalla, (12u << 16) | kSincroniza, kRespuesta};
  const QByteArray peticion(reinterpret_cast<const char*>(sincroniza), sizeof sincroniza);
  if (const Paso p = EnviaTodo(socket.fd(), peticion, plazo); p.resultado != Paso::Hecho) return falla(p);
  for (;;) {
    quint32 cabeza[2];
    if (const Paso p = LeeExacto(socket.fd(), reinterpret_cast<char*>(cabeza), sizeof cabeza, plazo);
        p.resultado != Paso::Hecho)
      return falla(p);
    const quint32 largo = cabeza[1] >> 16;
    const auto codigo = static_cast<quint16>(cabeza[1] & 0xffff);
    if (largo < sizeof cabeza || largo > kMayorMensaje || largo % 4 != 0)
      return QStringLiteral("the peer at %1 is no Wayland compositor").arg(donde);
    QByteArray argumentos(static_cast<qsizetype>(largo - sizeof cabeza), '\0');
    if (const Paso p = LeeExacto(socket.fd(), argumentos.data(), static_cast<size_t>(argumentos.size()), plazo);
        p.resultado != Paso::Hecho)
      return falla(p);
    if (cabeza[0] == kRespuesta && codigo == kHecho) return {};
    if (cabeza[0] == kPantalla && codigo == kError) {
      // The object, the code, then the message: its length with the final zero, its bytes.
      QByteArray mensaje = argumentos.mid(12);
      mensaje.truncate(mensaje.indexOf('\0') < 0 ? mensaje.size() : mensaje.indexOf('\0'));
      return QStringLiteral("the compositor at %1 refused the connection: %2")
          .arg(donde, QString::fromLocal8Bit(mensaje).simplified().left(200));
    }
    // Anything else (a freed id, events of other objects) comes before the answer.
  }
}
