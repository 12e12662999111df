#include "platform/PantallaX.h"

#include "platform/AutorizacionX.h"
#include "platform/ConexionConPlazo.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPuertoX = 6000;

bool Numero(const QByteArray& texto, int maximo, int& valor) {
  const auto cifra = [](char c) { return c >= '0' && c <= '9'; };
  if (texto.isEmpty() || texto.size() > 5 || !std::all_of(texto.begin(), texto.end(), cifra)) return false;
  valor = texto.toInt();
  return valor <= maximo;
}

QString Errno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

bool NadieAhi(int numero) { return numero == ENOENT || numero == ECONNREFUSED; }

// The attempts to reach the server, and why none did.
struct Intentos {
  int plazoSegundos;
  QStringList lugares;        // where nothing took the connection
  int error = 0;              // the last failure that was not "nobody there"
  bool fueraDePlazo = false;
  QString otro;               // a failure that ended the attempts before any place was tried

  // Records a failed connection to a place; false when no other place may be tried.
  bool Falla(const QString& lugar, const Paso& p) {
    if (p.resultado == Paso::FueraDePlazo) {
      fueraDePlazo = true;
      return false;
    }
    if (!lugares.contains(lugar)) lugares << lugar;
    if (!NadieAhi(p.numero)) error = p.numero;
    return true;
  }
  QString Motivo() const {
    if (fueraDePlazo) return QStringLiteral("the X server did not answer within %1 seconds").arg(plazoSegundos);
    if (!otro.isEmpty()) return otro;
    QString motivo = QStringLiteral("no X server takes the connection at ") + lugares.join(QStringLiteral(" nor at "));
    if (error != 0) motivo += QStringLiteral(" (") + Errno(error) + u')';
    return motivo;
  }
};

// Over TCP to the host's X port, trying each of its addresses in turn.
Descriptor ConectaPantallaTcp(const QByteArray& protocolo, QByteArray host, int numero, PlazoConexion plazo,
                              Intentos& intentos) {
  int familia = AF_UNSPEC;
  if (protocolo == "inet") familia = AF_INET;
  else if (protocolo == "inet6") familia = AF_INET6;
  else if (!protocolo.isEmpty() && protocolo != "tcp") {
    intentos.otro = QStringLiteral("no X connection goes by the protocol ") + QString::fromLocal8Bit(protocolo);
    return {};
  }
  if (host.isEmpty()) host = "localhost";
  const auto puerto = static_cast<quint16>(kPuertoX + numero);
  const QString lugar = QString::fromLocal8Bit(host) + u':' + QString::number(puerto);
  Resolucion r;
  if (host.startsWith('[') && host.endsWith(']')) {
    r = Resuelve(host.mid(1, host.size() - 2), puerto, AF_INET6, true, plazo);
  } else {
    r = Resuelve(host, puerto, familia, true, plazo);
    if (r.direcciones.empty()) r = Resuelve(host, puerto, familia, false, plazo);
  }
  if (r.fueraDePlazo) {
    intentos.otro = QStringLiteral("the address of %1 was not found within %2 seconds")
                        .arg(QString::fromLocal8Bit(host)).arg(intentos.plazoSegundos);
    return {};
  }
  if (r.direcciones.empty()) {
    intentos.otro = QStringLiteral("the address of %1 is not known (%2)").arg(QString::fromLocal8Bit(host), r.error);
    return {};
  }
  for (const Direccion& d : r.direcciones) {
    Descriptor s;
    const Paso p = ConectaDireccion(d, plazo, s);
    if (p.resultado == Paso::Hecho) return s;
    if (!intentos.Falla(lugar, p)) return {};
  }
  return {};
}

// On this machine: the X server's socket, first by its name in the abstract namespace, then
// in the file system, and with neither and no host or protocol named, over TCP to the
// loopback, in the order of the X client library.
Descriptor ConectaPantallaLocal(const NombrePantallaX& nombre, PlazoConexion plazo, Intentos& intentos) {
  if (!nombre.protocolo.isEmpty() && nombre.protocolo != "unix") {
    intentos.otro =
        QStringLiteral("no local X connection goes by the protocol ") + QString::fromLocal8Bit(nombre.protocolo);
    return {};
  }
  const QByteArray ruta = "/tmp/.X11-unix/X" + QByteArray::number(nombre.numero);
  const QString lugar = QString::fromLocal8Bit(ruta);
  for (const bool abstracto : {true, false}) {
    Descriptor s;
    const Paso p = ConectaLocal(ruta, abstracto, plazo, s);
    if (p.resultado == Paso::Hecho) return s;
    if (!intentos.Falla(lugar, p)) return {};
    // A socket of that name that fails otherwise than by not being there is the answer.
    if (abstracto && !NadieAhi(p.numero)) return {};
  }
  if (!nombre.protocolo.isEmpty() || !nombre.host.isEmpty()) return {};
  return ConectaPantallaTcp({}, {}, nombre.numero, plazo, intentos);
}

void Numero16(QByteArray& bytes, int valor) {
  bytes += static_cast<char>(valor & 0xff);
  bytes += static_cast<char>((valor >> 8) & 0xff);
}

QByteArray ConRelleno(const QByteArray& bytes) { return bytes + QByteArray((4 - bytes.size() % 4) % 4, '\0'); }

// Which server the client reached, as the Xauthority file names it: this machine by its
// name for a local socket and the loopback, else the server's address (the peer's, not this
// side's: an X server elsewhere is listed under its own address).
void FamiliaYDireccion(int fd, quint16& familia, QByteArray& direccion) {
  familia = kFamiliaXLocal;
  sockaddr_storage servidor {};
  socklen_t largo = sizeof servidor;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&servidor), &largo) == 0) {
    if (servidor.ss_family == AF_INET6) {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(servidor).sin6_addr;
      if (IN6_IS_ADDR_V4MAPPED(&a)) {
        if (std::memcmp(a.s6_addr + 12, "\x7f\0\0\x01", 4) != 0) {
          familia = kFamiliaXInternet;
          direccion = QByteArray(reinterpret_cast<const char*>(a.s6_addr + 12), 4);
        }
      } else if (!IN6_IS_ADDR_LOOPBACK(&a)) {
        familia = kFamiliaXInternet6;
        direccion = QByteArray(reinterpret_cast<const char*>(a.s6_addr), 16);
      }
    } else if (servidor.ss_family == AF_INET) {
      const in_addr& a = reinterpret_cast<const sockaddr_in&>(servidor).sin_addr;
      if (a.s_addr != htonl(INADDR_LOOPBACK)) {
        familia = kFamiliaXInternet;
        direccion = QByteArray(reinterpret_cast<const char*>(&a.s_addr), 4);
      }
    }
  }
  if (familia == kFamiliaXLocal) {
    char maquina[256] = {};
    if (::gethostname(maquina, sizeof maquina - 1) == 0) direccion = maquina;
  }
}

QString FalloPaso(const Paso& p, int plazoSegundos) {
  switch (p.resultado) {
    case Paso::Cerrado: return QStringLiteral("the X server closed the connection without a reply");
    case Paso::FueraDePlazo: return QStringLiteral("the X server did not answer within %1 seconds").arg(plazoSegundos);
    case Paso::Fallo: return QStringLiteral("the connection to the X server failed (%1)").arg(Errno(p.numero));
    case Paso::Hecho: break;
  }
  return {};
}

// The X connection setup: the request with the cookie for this display, the server's reply.
QString Establece(int fd, const NombrePantallaX& nombre, const QProcessEnvironment& entorno, PlazoConexion plazo,
                  int plazoSegundos) {
  quint16 familia = kFamiliaXLocal;
  QByteArray direccion;
  FamiliaYDireccion(fd, familia, direccion);
  // Without XAUTHORITY and HOME there is no file to read (and Qt would warn of a nameless one).
  const QString ruta = FicheroAutorizacionX(entorno);
  QFile fichero(ruta);
  const QByteArray autorizacion =
      !ruta.isEmpty() && fichero.open(QIODevice::ReadOnly) ? fichero.read(1 << 20) : QByteArray();
  const QByteArray cookie = CookieX(autorizacion, familia, direccion, QByteArray::number(nombre.numero));
  const QByteArray protocolo = cookie.isEmpty() ? QByteArray() : QByteArrayLiteral("MIT-MAGIC-COOKIE-1");

  // Byte order 'l' (least significant first), protocol 11.0.
  QByteArray peticion("l\0", 2);
  Numero16(peticion, 11);
  Numero16(peticion, 0);
  Numero16(peticion, static_cast<int>(protocolo.size()));
  Numero16(peticion, static_cast<int>(cookie.size()));
  Numero16(peticion, 0);
  peticion += ConRelleno(protocolo) + ConRelleno(cookie);
  if (const Paso p = EnviaTodo(fd, peticion, plazo); p.resultado != Paso::Hecho) return FalloPaso(p, plazoSegundos);

  char cabeza[8];
  if (const Paso p = LeeExacto(fd, cabeza, sizeof cabeza, plazo); p.resultado != Paso::Hecho)
    return FalloPaso(p, plazoSegundos);
  const int palabras = static_cast<uchar>(cabeza[6]) | (static_cast<uchar>(cabeza[7]) << 8);
  QByteArray resto(4 * palabras, '\0');
  if (const Paso p = LeeExacto(fd, resto.data(), static_cast<size_t>(resto.size()), plazo);
      p.resultado != Paso::Hecho)
    return FalloPaso(p, plazoSegundos);
  switch (cabeza[0]) {
    case 0:    // Failed, with a reason of the length the second byte gives
    case 2: {  // Authenticate: the whole rest is the reason
      QByteArray motivo = cabeza[0] == 0 ? resto.left(static_cast<uchar>(cabeza[1])) : resto;
      while (motivo.endsWith('\0')) motivo.chop(1);
      const QString texto = QString::fromLocal8Bit(motivo).simplified().left(200);
      const QString rechazo = QStringLiteral("the X server refused the connection");
      return texto.isEmpty() ? rechazo : rechazo + QStringLiteral(": ") + texto;
    }
    case 1: {
      // Success: the number of screens follows the fixed part of the server's description.
      if (resto.size() < 32) return QStringLiteral("the X server's description of itself is cut short");
      const int pantallas = static_cast<uchar>(resto[20]);
      if (nombre.pantalla >= pantallas)
        return QStringLiteral("the X server has no screen %1 (it has %2)").arg(nombre.pantalla).arg(pantallas);
      // The connection ends only once the server has seen it end: an X server whose last
      // client leaves starts over and drops whoever connected in the meantime, and the next
      // to connect is the window runtime, which ends the process when it cannot.
      ::shutdown(fd, SHUT_WR);
      char resto[256];
      while (LeeExacto(fd, resto, sizeof resto, plazo).resultado == Paso::Hecho) {
      }
      return {};
    }
    default:
      return QStringLiteral("the peer is no X server (its reply starts with byte %1)")
          .arg(static_cast<uchar>(cabeza[0]));
  }
}

}  // namespace

std::optional<NombrePantallaX> LeeNombrePantallaX(const QByteArray& entero) {
  NombrePantallaX n;
  QByteArray nombre = entero;
  if (const qsizetype barra = nombre.lastIndexOf('/'); barra >= 0) {
    n.protocolo = nombre.left(barra);
    nombre = nombre.mid(barra + 1);
  }
  const qsizetype dosPuntos = nombre.lastIndexOf(':');
  if (dosPuntos < 0) return std::nullopt;
  n.host = nombre.left(dosPuntos);
  const QByteArray resto = nombre.mid(dosPuntos + 1);
  const qsizetype punto = resto.indexOf('.');
  // The display's TCP port must be a port; a server describes at most 255 screens.
  if (!Numero(punto < 0 ? resto : resto.left(punto), 0xffff - kPuertoX, n.numero)) return std::nullopt;
  if (punto >= 0 && !Numero(resto.mid(punto + 1), 255, n.pantalla)) return std::nullopt;
  return n;
}

QString FalloPantallaX(const QByteArray& nombre, const QProcessEnvironment& entorno, int plazoSegundos) {
  const PlazoConexion plazo = std::chrono::steady_clock::now() + std::chrono::seconds(plazoSegundos);
  const std::optional<NombrePantallaX> leido = LeeNombrePantallaX(nombre);
  if (!leido) return QStringLiteral("not a display name");
  Intentos intentos{plazoSegundos, {}, 0, false, {}};
  const bool local = leido->protocolo == "unix" || leido->host.isEmpty() || leido->host == "unix";
  const Descriptor s = local ? ConectaPantallaLocal(*leido, plazo, intentos)
                             : ConectaPantallaTcp(leido->protocolo, leido->host, leido->numero, plazo, intentos);
  if (!s.Valido()) return intentos.Motivo();
  return Establece(s.fd(), *leido, entorno, plazo, plazoSegundos);
}
