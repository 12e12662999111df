/*
 * Turns Kestrel.xml into a ConfigKestrel and back, and prepares the summary of what was loaded.
 * LoadConfig reads the whole file into memory, parses it, copies each element that is present over
 * the struct's defaults, and then fills in user, computer and IP from the system whether or not
 * the file could be used. Failures are gathered in LecturaConfig, whose reason is worded to follow
 * the file's path in a message. SaveConfig builds a new document from the struct and does not
 * start from the old file. EncryptFtpConfig joins the two: load, scramble the FTP values, save.
 */
#include "proxy/ConfigKestrel.h"

#include "proxy/CifradoKestrel.h"
#include "proxy/RegistrosKestrel.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/MotivoXml.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace {

using tinyxml2::XMLElement;

// An integer attribute whose "%d" gives 0 takes the fallback.
void LeeEntero(const XMLElement* e, const char* atributo, int fallback, int& destino) {
  const int v = ReadIntAttribute(e->Attribute(atributo));
  destino = v == 0 ? fallback : v;
}

// Only "S" or "s" switches a setting on. A missing value attribute, an empty one or any other word
// is off.
bool LeeInterruptor(const XMLElement* e) {
  const char* v = e->Attribute("value");
  return v != nullptr && QByteArray(v).compare("S", Qt::CaseInsensitive) == 0;
}

// A missing attribute gives a null array and attribute="" an empty one that is not null.
// valorAutostart relies on that difference; isEmpty() is true for both.
QByteArray LeeTexto(const XMLElement* e, const char* atributo) {
  const char* v = e->Attribute(atributo);
  return v == nullptr ? QByteArray() : QByteArray(v);
}

const char* SN(bool b) { return b ? "S" : "N"; }

}  // namespace

// The path is set at construction so that a caller can replace it before LoadConfig, which reads
// whatever rutaConfig holds by then.
ConfigKestrel::ConfigKestrel() : rutaConfig(RutaConfigPorDefecto()) {}

QString RutaConfigPorDefecto() { return RutaPrograma(QStringLiteral("Kestrel.xml")); }

// With the program in /opt/k, "logs\day" becomes "/opt/k/logs/day" and "..\x" becomes "/opt/x".
// The backslashes are replaced first, since the absolute-path test and cleanPath work on "/". An
// empty path stays empty rather than turning into the program folder.
QString RutaDesdePrograma(const QString& ruta) {
  QString r = ruta;
  r.replace(u'\\', u'/');
  if (r.isEmpty() || QDir::isAbsolutePath(r)) return r;
  return QDir::cleanPath(CarpetaPrograma() + u'/' + r);
}

// sscanf skips leading blanks and stops at the first character that does not fit, so " 12abc"
// gives 12 and "abc" gives 0. A result of 0 therefore does not tell a written zero from a missing
// or unreadable value.
int ReadIntAttribute(const char* texto) {
  int v = 0;
  if (texto == nullptr || std::sscanf(texto, "%d", &v) != 1) return 0;
  return v;
}

namespace {

// The file's bytes; false with the reason when it cannot be read. Opened without waiting
// (a pipe named as the settings would hold the start) and only a regular file is read.
bool LeeFichero(const QString& ruta, QByteArray& contenido, LecturaConfig& l) {
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only these two errors mean that there is no file. Any other, such as a denied permission,
    // leaves existe true, which stops EncryptFtpConfig from writing defaults over a file it could
    // not read.
    l.existe = errno != ENOENT && errno != ENOTDIR;
    l.motivo = l.existe ? QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno))
                        : QStringLiteral("does not exist");
    return false;
  }
  struct stat info {};
  // The check is made on the open descriptor, so it describes the very file that will be read even
  // if the path changes meanwhile. If fstat itself fails, info is still all zeros and the reason
  // falls to "is not a file".
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    l.motivo = S_ISDIR(info.st_mode) ? QStringLiteral("is a folder, not a file") : QStringLiteral("is not a file");
    return false;
  }
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure: the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The reason is taken before close, which may change errno.
      l.motivo = QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    contenido.append(buffer, n);
  }
  ::close(fd);
  return true;
}

// A port as the file gives it. A missing or empty attribute is not set, as an empty value
// is everywhere in the file: the default stays. Anything else must be a port number in
// decimal, 1-65535 (blanks around it allowed); "0", "abc" or "5070x" is no port and the file
// cannot be used, rather than the proxy listening where nobody said.
bool LeePuerto(const XMLElement* e, int porDefecto, int& destino, LecturaConfig& l) {
  const QByteArray valor = LeeTexto(e, "port");
  const QByteArray limpio = valor.trimmed();
  if (limpio.isEmpty()) {
    destino = porDefecto;
    return true;
  }
  // Checking the digits first refuses signs, so "+5070" is no port. toUInt then reuses the flag
  // and clears it when the number does not fit, as with "99999999999".
  bool esNumero = std::all_of(limpio.cbegin(), limpio.cend(), [](char c) { return c >= '0' && c <= '9'; });
  const uint puerto = esNumero ? limpio.toUInt(&esNumero) : 0;
  if (esNumero && puerto >= 1 && puerto <= 65535) {
    destino = static_cast<int>(puerto);
    return true;
  }
  l.motivo = QStringLiteral("has %1 port=\"%2\", which is not a port (1-65535)")
                 .arg(QLatin1String(e->Name()), QString::fromUtf8(valor));
  return false;
}

// A log level as the file gives it: a missing or empty attribute is 0, as "%d" reads it;
// otherwise a whole number 0-9 (blanks around it allowed). Anything else ("-1", "10", a
// word) would silence or misplace the lines the proxy must keep, so the file cannot be
// used, as with a bad port.
bool LeeNivel(const XMLElement* e, const char* atributo, int& destino, LecturaConfig& l) {
  const QByteArray valor = LeeTexto(e, atributo);
  const QByteArray limpio = valor.trimmed();
  if (limpio.isEmpty()) {
    destino = 0;
    return true;
  }
  // Exactly one digit is accepted, so "7" gives 7 while "07" is refused although its value would
  // be in range.
  if (limpio.size() == 1 && limpio[0] >= '0' && limpio[0] <= '9') {
    destino = limpio[0] - '0';
    return true;
  }
  l.motivo = QStringLiteral("has NivDbg %1=\"%2\", which is not a log level (0-9)")
                 .arg(QLatin1String(atributo), QString::fromUtf8(valor));
  return false;
}

}  // namespace

// Elements missing from the file leave their fields as they were on entry, so the defaults hold
// only if c arrives freshly constructed.
LecturaConfig LoadConfig(ConfigKestrel& c) {
  LecturaConfig l;
  tinyxml2::XMLDocument doc;
  // Stays null when reading, parsing or finding the root fails. The element block is then skipped,
  // but the identity at the end is still read.
  const XMLElement* raiz = nullptr;
  QByteArray contenido;
  if (!LeeFichero(c.rutaConfig, contenido, l)) {
    l.ok = false;
  } else if (doc.Parse(contenido.constData(), static_cast<size_t>(contenido.size())) != tinyxml2::XML_SUCCESS) {
    l.ok = false;
    l.motivo = QStringLiteral("is ") + MotivoErrorXml(doc, contenido);
  } else if ((raiz = doc.FirstChildElement("Kestrel")) == nullptr) {
    l.ok = false;
    l.motivo = QStringLiteral("has no root element Kestrel");
  }
  if (raiz != nullptr) {
    if (const XMLElement* e = raiz->FirstChildElement("Version")) LeeEntero(e, "version", 1, c.version);
    // Once one value is bad the remaining ports and levels are not read, so l.motivo keeps the
    // first reason found. The other settings are still loaded, though l.ok ends up false.
    bool usable = true;  // every port and level a value
    if (const XMLElement* e = raiz->FirstChildElement("PrtSrv")) {
      c.servidorPMS = LeeTexto(e, "server");
      // The fallback repeats the initial value in the struct, so a missing PrtSrv and a PrtSrv
      // without port both give 5070. The two places must change together, and likewise 5071 for
      // PrtGrb.
      usable = LeePuerto(e, 5070, c.puertoPMS, l);
    }
    if (const XMLElement* e = raiz->FirstChildElement("PrtGrb"); e != nullptr && usable)
      usable = LeePuerto(e, 5071, c.puertoGrb, l);
    // A missing NivDbg keeps both levels at their default of 9, while a NivDbg without one of its
    // attributes sets that level to 0.
    if (const XMLElement* e = raiz->FirstChildElement("NivDbg"); e != nullptr && usable)
      usable = LeeNivel(e, "Scr", c.nivelPantalla, l) && LeeNivel(e, "Fch", c.nivelFichero, l);
    if (!usable) l.ok = false;
    if (const XMLElement* e = raiz->FirstChildElement("DbgPath")) c.carpetaLog = QString::fromUtf8(LeeTexto(e, "path"));
    if (const XMLElement* e = raiz->FirstChildElement("Autostart")) {
      c.autostart = LeeInterruptor(e);
      c.valorAutostart = LeeTexto(e, "value");
    }
    if (const XMLElement* e = raiz->FirstChildElement("HideWin")) c.ocultaVentana = LeeInterruptor(e);
    if (const XMLElement* e = raiz->FirstChildElement("IconTray")) c.iconoBandeja = LeeInterruptor(e);
    if (const XMLElement* e = raiz->FirstChildElement("HidxClo")) c.ocultaAlCerrar = LeeInterruptor(e);
    if (const XMLElement* e = raiz->FirstChildElement("FTP")) {
      c.ftpServidor = LeeTexto(e, "server");
      c.ftpUsuario = LeeTexto(e, "user");
      c.ftpPassword = LeeTexto(e, "pass");
    }
    if (const XMLElement* e = raiz->FirstChildElement("KA_P2")) c.kaP2 = LeeInterruptor(e);
    if (const XMLElement* e = raiz->FirstChildElement("KR_P2")) c.krP2 = LeeInterruptor(e);
    if (const XMLElement* e = raiz->FirstChildElement("wskc")) {
      c.wskc = LeeTexto(e, "wskc");
      if (c.wskc.isEmpty()) c.wskc = "ws";
    }
    if (const XMLElement* e = raiz->FirstChildElement("wsdefault")) c.wsDefecto = LeeTexto(e, "wsdefault");
    // Emptied first so that loading again into the same struct does not keep pairs that have left
    // the file.
    c.tablaKC.clear();
    if (const XMLElement* lista = raiz->FirstChildElement("kclist")) {
      for (const XMLElement* e = lista->FirstChildElement("kc"); e != nullptr; e = e->NextSiblingElement("kc")) {
        const QByteArray kc = LeeTexto(e, "kc");
        const QByteArray ws = LeeTexto(e, "ws");
        // A pair lacking either half is ignored, which includes the blank one SaveConfig writes.
        // When a kc is repeated, the last one in the file wins.
        if (!kc.isEmpty() && !ws.isEmpty()) c.tablaKC.insert(kc, ws);
      }
    }
  }

  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr && *pw->pw_name != '\0')
    c.usuario = QString::fromLocal8Bit(pw->pw_name);
  char nombre[1024] = {};
  // One byte less than the buffer is offered, so the name ends in a zero even if the system cuts
  // it short.
  if (::gethostname(nombre, sizeof nombre - 1) == 0 && nombre[0] != '\0') {
    c.computador = QString::fromLocal8Bit(nombre);
    c.host = c.computador;
  }
  GetLocalIPs(c);
  return l;
}

void GetLocalIPs(ConfigKestrel& c) {
  char nombre[256] = {};
  if (::gethostname(nombre, 255) != 0) {
    // Saved at once, before later calls can change errno. It is shown in decimal and hexadecimal:
    // 22 gives "Error WS=22-16".
    const int e = errno;
    c.ip = QStringLiteral("Error WS=%1-%2").arg(e).arg(QString::number(e, 16).toUpper());
    return;
  }
  addrinfo pista{};
  pista.ai_family = AF_INET;
  // Without a socket type getaddrinfo may list each address several times, once per type, and the
  // joined text would repeat it.
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(nombre, nullptr, &pista, &lista) != 0 || lista == nullptr) return;
  QStringList ips;
  for (const addrinfo* a = lista; a != nullptr; a = a->ai_next) {
    char texto[INET_ADDRSTRLEN] = {};
    // The cast holds because the AF_INET hint limits the results to IPv4 addresses.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, texto, sizeof texto) != nullptr) ips << QString::fromLatin1(texto);
  }
  ::freeaddrinfo(lista);
  if (!ips.isEmpty()) c.ip = ips.join(u'|');
}

// The destination is always the default path, not c.rutaConfig, so settings loaded from elsewhere
// are not written back there.
bool SaveConfig(const ConfigKestrel& c, QString* motivo) {
  tinyxml2::XMLDocument doc;
  XMLElement* raiz = doc.NewElement("Kestrel");
  doc.InsertEndChild(raiz);
  // Appends an empty element under the root, so the order of the calls below is the order in the
  // file. The document owns the elements; nothing here frees them.
  auto hijo = [&](const char* nombre) {
    XMLElement* e = doc.NewElement(nombre);
    raiz->InsertEndChild(e);
    return e;
  };
  hijo("Version")->SetAttribute("version", 1);
  XMLElement* srv = hijo("PrtSrv");
  // An empty server is written as server="", which LoadConfig reads back as server mode.
  srv->SetAttribute("server", c.servidorPMS.constData());
  srv->SetAttribute("port", c.puertoPMS);
  hijo("PrtGrb")->SetAttribute("port", c.puertoGrb);
  XMLElement* niv = hijo("NivDbg");
  niv->SetAttribute("Scr", c.nivelPantalla);
  niv->SetAttribute("Fch", c.nivelFichero);
  hijo("DbgPath")->SetAttribute("path", c.carpetaLog.toUtf8().constData());
  hijo("Autostart")->SetAttribute("value", SN(c.autostart));
  hijo("HideWin")->SetAttribute("value", SN(c.ocultaVentana));
  hijo("IconTray")->SetAttribute("value", SN(c.iconoBandeja));
  hijo("HidxClo")->SetAttribute("value", SN(c.ocultaAlCerrar));
  XMLElement* ftp = hijo("FTP");
  ftp->SetAttribute("server", c.ftpServidor.constData());
  ftp->SetAttribute("user", c.ftpUsuario.constData());
  ftp->SetAttribute("pass", c.ftpPassword.constData());
  hijo("KA_P2")->SetAttribute("value", SN(c.kaP2));
  hijo("KR_P2")->SetAttribute("value", SN(c.krP2));
  hijo("wskc")->SetAttribute("wskc", c.wskc.constData());
  hijo("wsdefault")->SetAttribute("wsdefault", c.wsDefecto.constData());
  XMLElement* plantilla = doc.NewElement("kc");
  plantilla->SetAttribute("kc", "");
  plantilla->SetAttribute("ws", "");
  hijo("kclist")->InsertEndChild(plantilla);

  tinyxml2::XMLPrinter impresora;
  doc.Print(&impresora);
  // Owner-only from the first byte: the file holds the FTP values. Written whole or not at
  // all, never through a link planted at its path.
  const QString ruta = RutaConfigPorDefecto();
  QString porque;
  // CStrSize counts the closing zero byte, which must not reach the file.
  const Escritura e = GuardaFichero(ruta, QByteArray(impresora.CStr(), impresora.CStrSize() - 1),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner, true, &porque);
  if (e == Escritura::Enlace) AvisaEnlace(ruta);
  if (e == Escritura::Fallo && motivo != nullptr) *motivo = porque;
  return e == Escritura::Hecha;
}

bool EncryptFtpConfig(ConfigKestrel& c, QString* error) {
  // SaveConfig writes to the default path, so the load is forced to the same one; a path the
  // caller had set is dropped.
  c.rutaConfig = RutaConfigPorDefecto();
  // A file that is there but unusable would be replaced by the defaults: the site's
  // settings would be lost.
  if (const LecturaConfig l = LoadConfig(c); !l.ok && l.existe) {
    if (error != nullptr) *error = c.rutaConfig + u' ' + l.motivo;
    return false;
  }
  // Reached also when the file does not exist: the defaults are then saved as a new Kestrel.xml.
  const ClavesFTP claves = ClavesFTPKestrel();
  // The copy keeps the plain text apart from the output, since both would otherwise be the same
  // array while it is being written.
  EncryptText(QByteArray(c.ftpServidor), claves.servidor, c.ftpServidor);
  EncryptText(QByteArray(c.ftpUsuario), claves.usuario, c.ftpUsuario);
  EncryptText(QByteArray(c.ftpPassword), claves.password, c.ftpPassword);
  QString motivo;
  if (SaveConfig(c, &motivo)) return true;
  if (error != nullptr && !motivo.isEmpty())
    *error = RutaConfigPorDefecto() + QStringLiteral(" cannot be written: ") + motivo;
  return false;
}

// Only reads the struct, so it belongs after LoadConfig, which fills in the identity and the path.
// The FTP values are not listed.
QStringList LineasConfig(const ConfigKestrel& c) {
  QStringList l;
  l << QStringLiteral("Version: %1").arg(QLatin1String(kVersionKestrel));
  l << QStringLiteral("User: %1").arg(c.usuario) << QStringLiteral("Computer: %1").arg(c.computador)
    << QStringLiteral("Host: %1").arg(c.host) << QStringLiteral("IP: %1").arg(c.ip);
  l << QStringLiteral("Debug: %1,%2").arg(c.nivelPantalla).arg(c.nivelFichero);
  l << QStringLiteral("Configuration: %1").arg(c.rutaConfig);
  if (c.ModoServidor())
    l << QStringLiteral("Mode: Server, port %1").arg(c.puertoPMS);
  else
    l << QStringLiteral("Mode: Client, connect to %1:%2").arg(QString::fromLatin1(c.servidorPMS)).arg(c.puertoPMS);
  l << QString::fromLatin1(c.autostart ? "Autostart" : "No autostart")
    << QString::fromLatin1(c.ocultaVentana ? "Hidden window" : "Show window")
    << QString::fromLatin1(c.iconoBandeja ? "Icon minimized" : "Window minimized")
    << QString::fromLatin1(c.ocultaAlCerrar ? "Hide instead of closing" : "Normal close")
    << QString::fromLatin1(c.kaP2 ? "KA_P2=S" : "KA_P2=N") << QString::fromLatin1(c.krP2 ? "KR_P2=S" : "KR_P2=N");
  const QString actual = QDir::currentPath();
  if (!actual.isEmpty()) l << QStringLiteral("Working directory: %1").arg(actual);
  l << QStringLiteral("WS or KC: %1").arg(QString::fromLatin1(c.wskc))
    << QStringLiteral("Default WS: %1").arg(QString::fromLatin1(c.wsDefecto));
  if (c.tablaKC.isEmpty()) {
    l << QStringLiteral("KC list empty");
  } else {
    // QMap is walked in key order, so the pairs come out sorted by kc and not as the file lists
    // them.
    for (auto it = c.tablaKC.cbegin(); it != c.tablaKC.cend(); ++it)
      l << QStringLiteral("KC list: %1->%2").arg(QString::fromLatin1(it.key()), QString::fromLatin1(it.value()));
  }
  return l;
}
