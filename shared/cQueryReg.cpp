/*
 * Gives callers a Windows-style registry of keys and typed values kept in a file of this system.
 * Lookups read the store anew through Lectura; changes take the lock, load, edit and save, and
 * answer with an EstadoReg code. Keys are named either by a text path, split by SeparaRaiz into
 * root and subkey, or by a numeric handle, which Resuelve turns into a root, path and access kept
 * in abiertas_. File associations, class lookups and the shell folder lists are built from those
 * basic reads and writes, so a change of several steps is saved step by step.
 */
#include "shared/cQueryReg.h"

#include "shared/AlmacenRegistro.h"
#include "shared/Ansi.h"
#include "shared/EscrituraFicheros.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

// A root under its number, its full name and its short prefix. The prefix includes the backslash,
// so it matches a whole first piece of a path.
struct NombreDeRaiz {
  quint32 raiz;
  const char* nombre;
  const char* prefijo;
};

constexpr std::array<NombreDeRaiz, 7> kRaices{{
    {Raiz::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR\\"},
    {Raiz::CurrentUser, "HKEY_CURRENT_USER", "HKCU\\"},
    {Raiz::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM\\"},
    {Raiz::Users, "HKEY_USERS", "HKU\\"},
    {Raiz::PerformanceData, "HKEY_PERFORMANCE_DATA", "HKPD\\"},
    {Raiz::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC\\"},
    {Raiz::DynData, "HKEY_DYN_DATA", "HKDD\\"},
}};

// One path for the whole process; empty means that none has been set and the default location
// applies.
QString& AlmacenFijado() {
  static QString ruta;
  return ruta;
}

bool EsRaiz(quint32 raiz) {
  for (const auto& r : kRaices) {
    if (r.raiz == raiz) return true;
  }
  return false;
}

// An unknown root number falls back to ClassesRoot instead of failing.
quint32 RaizOClases(quint32 raiz) { return EsRaiz(raiz) ? raiz : Raiz::ClassesRoot; }

// Texts are stored in the ANSI code page with a closing zero, which DatosATexto cuts off again.
QByteArray TextoADatos(const QString& texto) { return AnsiDeTexto(texto) + '\0'; }

// The text of a stored text value: up to its first zero (the terminating one included).
QString DatosATexto(const QByteArray& datos) {
  const qsizetype cero = datos.indexOf('\0');
  return TextoDeAnsi(cero < 0 ? datos : datos.left(cero));
}

// A list of texts as one text: everything from the last zero on is dropped and the other
// zeros become blanks. The list's closing zero is left out first, as the registry's read
// size counts it, so "a", "b" reads "a b".
QString ExtraeValor(const QByteArray& datos) {
  // For the bytes a, 0, b, 0, 0 the closing zero goes first, then the cut falls at index 3 and
  // leaves a, 0, b. Without this step the cut would fall at index 4 and the result would end in a
  // blank.
  QByteArray d = datos.endsWith('\0') ? datos.chopped(1) : datos;
  const qsizetype ultimo = d.lastIndexOf('\0');
  if (ultimo >= 0) d.truncate(ultimo);
  d.replace('\0', ' ');
  return TextoDeAnsi(d);
}

// Reads up to four bytes, lowest first: hex 10 27 gives 10000. Missing bytes count as 0 and bytes
// past the fourth are ignored. The cast through quint8 keeps a byte such as FF from being
// sign-extended over the higher ones.
quint32 DatosANumero(const QByteArray& datos) {
  quint32 n = 0;
  for (int i = 0; i < 4 && i < datos.size(); ++i) n |= static_cast<quint32>(static_cast<quint8>(datos[i])) << (8 * i);
  return n;
}

// Eight hex digits, then the same bits as a signed number: 10 gives "0x0000000A (10)" and
// 4294967295 gives "0xFFFFFFFF (-1)".
QString NumeroComoTexto(quint32 n) {
  return QStringLiteral("0x%1 (%2)").arg(QString::number(n, 16).toUpper().rightJustified(8, u'0')).arg(static_cast<qint32>(n));
}

// Each byte is followed by a blank, the last one too. The bytes 10 and 255 give "0A FF " with
// dosCifras and "A FF " without it.
QString BytesComoTexto(const QByteArray& datos, bool dosCifras) {
  QString texto;
  for (const char b : datos) {
    texto += QString::number(static_cast<quint8>(b), 16).toUpper().rightJustified(dosCifras ? 2 : 1, u'0');
    texto += u' ';
  }
  return texto;
}

// The data text of one value in a value listing; nullopt when the value is not listed.
std::optional<QString> TextoListado(const ValorRegistro& v) {
  switch (v.tipo) {
    case TipoReg::Texto:
    case TipoReg::TextoExpandible:
      return DatosATexto(v.datos);
    case TipoReg::ListaTextos:
      return ExtraeValor(v.datos);
    case TipoReg::Numero:
      // Listings show numbers as signed decimals, so FFFFFFFF reads "-1" here while GetReg returns
      // 4294967295.
      return QString::number(static_cast<qint32>(DatosANumero(v.datos)));
    default:
      // Other types without data are left out of the listing, whereas an empty text is listed as
      // "".
      if (v.datos.isEmpty()) return std::nullopt;
      return BytesComoTexto(v.datos, true);
  }
}

QString UsuarioDelSistema() {
  std::array<char, 4096> buffer{};
  passwd pw{};
  passwd* resultado = nullptr;
  // On failure the name is 255 blanks; ShellFolders trims it to nothing and then uses the default
  // user's folders. On success pw_name points into the local buffer, so it is copied into a
  // QString before returning.
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &resultado) != 0 || !resultado)
    return QString(255, u' ');
  return QString::fromLocal8Bit(resultado->pw_name);
}

// One read of the store for the operations that only look.
struct Lectura {
  // Reads take no lock. The keys handed out by Clave belong to almacen, so a Lectura has to stay
  // alive while they are in use.
  explicit Lectura(const QString& ruta) : almacen(ruta) { almacen.Carga(); }
  ClaveRegistro* Clave(const ClaveResuelta& c) { return almacen.Clave(c.raiz, c.subclave); }
  AlmacenRegistro almacen;
};

const QString kClases = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\");

}  // namespace

QString NombreRaiz(quint32 raiz) {
  for (const auto& r : kRaices) {
    if (r.raiz == raiz) return QString::fromLatin1(r.nombre);
  }
  return {};
}

// Splits a path into root and subkey, dropping outer blanks and one closing backslash. Both
// "HKEY_CURRENT_USER\Software\X\" and "HKCU\Software\X" give CurrentUser and "Software\X". The
// default root counts only when the text names none. Root names are matched with case.
ClaveResuelta SeparaRaiz(const QString& clave, quint32 raizDefecto) {
  QString texto = clave.trimmed();
  if (texto.endsWith(u'\\')) texto.chop(1);
  if (texto.contains(QStringLiteral("HKEY_"))) {
    const qsizetype barra = texto.indexOf(u'\\');
    const QString nombre = barra < 0 ? texto : texto.left(barra);
    // The piece before the first backslash is always dropped in this branch: if it is not one of
    // the known names the root stays ClassesRoot, and raizDefecto is not looked at.
    ClaveResuelta r{Raiz::ClassesRoot, barra < 0 ? QString() : texto.mid(barra + 1)};
    for (const auto& raiz : kRaices) {
      if (nombre == QLatin1String(raiz.nombre)) r.raiz = raiz.raiz;
    }
    return r;
  }
  for (const auto& raiz : kRaices) {
    if (texto.startsWith(QLatin1String(raiz.prefijo))) {
      return {raiz.raiz, texto.mid(static_cast<qsizetype>(qstrlen(raiz.prefijo)))};
    }
  }
  // With no root in the text, the whole of it is the subkey.
  return {RaizOClases(raizDefecto), texto};
}

QString RutaAlmacenRegistro() {
  if (!AlmacenFijado().isEmpty()) return AlmacenFijado();
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Habitalis/registro");
}

// Affects the objects built by the default constructor from now on; existing ones keep the path
// they copied into ruta_. An empty path brings back the default location.
void FijaAlmacenRegistro(const QString& ruta) { AlmacenFijado() = ruta; }

cQueryReg::cQueryReg() : cQueryReg(RutaAlmacenRegistro()) {}

// The user name is read once here and serves ShellFolders for the object's life.
cQueryReg::cQueryReg(const QString& rutaAlmacen) : ruta_(rutaAlmacen), usuario_(UsuarioDelSistema()) {}

int cQueryReg::CreateKey(const QString& clave) {
  const ClaveResuelta c = SeparaRaiz(clave, Raiz::ClassesRoot);
  if (!AlmacenRegistro::RutaValida(c.subclave)) return EstadoReg::ParametroIncorrecto;
  // The lock comes before the load and is held until the function returns. Loading first would let
  // another holder save in between, and Guarda would then overwrite that change with the older
  // content.
  BloqueoRegistro bloqueo(ruta_);
  AlmacenRegistro almacen(ruta_);
  if (!bloqueo.Tomado() || !almacen.Carga()) return EstadoReg::AccesoDenegado;
  // An existing key counts as success and the file is not rewritten.
  if (almacen.Clave(c.raiz, c.subclave)) return EstadoReg::Correcto;
  almacen.Clave(c.raiz, c.subclave, true);
  return almacen.Guarda() ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

bool cQueryReg::ExistKey(const QString& clave, quint32 raiz) {
  Lectura l(ruta_);
  return l.Clave(SeparaRaiz(clave, raiz)) != nullptr;
}

QString cQueryReg::ClassCLSID(const QString& progId) {
  // kClases names its root, so the 0 is never used as a default. SeparaRaiz serves here to strip
  // that root, because QueryRegBase expects a bare subkey path. The result is empty when the class
  // is not registered.
  return QueryRegBase(SeparaRaiz(kClases + progId + QStringLiteral("\\clsid"), 0).subclave, Raiz::LocalMachine);
}

// Follows two links, from the program identifier to its CLSID and from there to the TypeLib, each
// held in a key's default value. A missing CLSID stops the search, as the second path could not be
// formed.
QString cQueryReg::ClassTypeLib(const QString& progId) {
  const QString clsid = ClassCLSID(progId);
  if (clsid.isEmpty()) return {};
  return QueryRegBase(SeparaRaiz(kClases + QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\TypeLib"), 0).subclave,
                      Raiz::LocalMachine);
}

// A missing key, a missing value and a value of another type all read 0, or "0x00000000 (0)" as
// text. GetRegType tells those cases from a stored 0.
QVariant cQueryReg::GetRegDWord(const QString& clave, const QString& valor, quint32 raiz, bool comoTexto) {
  Lectura l(ruta_);
  quint32 n = 0;
  if (ClaveRegistro* k = l.Clave(SeparaRaiz(clave, raiz))) {
    const ValorRegistro* v = k->Valor(valor);
    if (v && v->tipo == TipoReg::Numero) n = DatosANumero(v->datos);
  }
  return comoTexto ? QVariant(NumeroComoTexto(n)) : QVariant(n);
}

// The result's type follows the stored value: text, quint32 or byte array, with comoTexto turning
// the last two into text. A null QVariant means a missing key or value, or a type not handled
// here.
QVariant cQueryReg::GetReg(const QString& clave, const QString& valor, quint32 raiz, bool comoTexto) {
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(SeparaRaiz(clave, raiz));
  const ValorRegistro* v = k ? k->Valor(valor) : nullptr;
  if (!v) return {};
  switch (v->tipo) {
    case TipoReg::Texto:
    case TipoReg::TextoExpandible:
      return DatosATexto(v->datos);
    case TipoReg::ListaTextos:
      return ExtraeValor(v->datos);
    case TipoReg::Numero:
      return comoTexto ? QVariant(NumeroComoTexto(DatosANumero(v->datos))) : QVariant(DatosANumero(v->datos));
    case TipoReg::Binario:
      return comoTexto ? QVariant(BytesComoTexto(v->datos, true)) : QVariant(v->datos);
    default:
      return {};
  }
}

quint32 cQueryReg::GetRegType(const QString& clave, const QString& valor, quint32 raiz) {
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(SeparaRaiz(clave, raiz));
  const ValorRegistro* v = k ? k->Valor(valor) : nullptr;
  // 0 is the answer for a missing key or value.
  return v ? v->tipo : 0;
}

QVariant cQueryReg::GetRegBinary(const QString& clave, const QString& valor, quint32 raiz, bool comoTexto) {
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(SeparaRaiz(clave, raiz));
  const ValorRegistro* v = k ? k->Valor(valor) : nullptr;
  const QByteArray datos = v && v->tipo == TipoReg::Binario ? v->datos : QByteArray();
  // Bytes below 16 show one digit here, so 0A FF reads "A FF ", where GetReg gives "0A FF ".
  // Anything that is not binary reads as empty data, not as a null QVariant.
  return comoTexto ? QVariant(BytesComoTexto(datos, false)) : QVariant(datos);
}

QString cQueryReg::GetRegString(const QString& clave, const QString& valor, quint32 raiz) {
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(SeparaRaiz(clave, raiz));
  const ValorRegistro* v = k ? k->Valor(valor) : nullptr;
  // Lists of texts are refused too; GetReg is the one that joins them.
  if (!v || (v->tipo != TipoReg::Texto && v->tipo != TipoReg::TextoExpandible)) return {};
  return DatosATexto(v->datos);
}

// Returns the key's default value, the one with an empty name. The path goes to the store as it
// is, so it must not carry a root name; callers split it off first. A text of 299 characters is
// returned, while one of 300 gives an empty result.
QString cQueryReg::QueryRegBase(const QString& clave, quint32 raiz) {
  Lectura l(ruta_);
  ClaveRegistro* k = l.almacen.Clave(RaizOClases(raiz), clave);
  const ValorRegistro* v = k ? k->Valor(QString()) : nullptr;
  if (!v || (v->tipo != TipoReg::Texto && v->tipo != TipoReg::TextoExpandible)) return {};
  const QString texto = DatosATexto(v->datos);
  // The value is read into a buffer of 300 characters, its terminating zero included.
  return texto.size() >= 300 ? QString() : texto;
}

// Sets one value, replacing both type and data if the name exists. The data is prepared before the
// lock is taken, so a value that is not a number returns without touching the store. With crear
// false a missing key gives NoEncontrado. A type other than the four handled writes no value, yet
// the key may still be created and saved.
int cQueryReg::SetReg(const QString& clave, const QString& nombreValor, const QVariant& valor, quint32 raiz,
                      quint32 tipo, bool crear) {
  const ClaveResuelta c = SeparaRaiz(clave, raiz);
  if (!AlmacenRegistro::RutaValida(c.subclave)) return EstadoReg::ParametroIncorrecto;
  QByteArray datos;
  switch (tipo) {
    case TipoReg::Texto:
    case TipoReg::TextoExpandible:
      datos = TextoADatos(valor.toString());
      break;
    case TipoReg::Binario:
      datos = valor.toByteArray();
      break;
    case TipoReg::Numero: {
      bool ok = false;
      const qint64 n = valor.toLongLong(&ok);
      if (!ok) return EstadoReg::ParametroIncorrecto;
      // Keeps the low 32 bits, so -1 is stored as FF FF FF FF. The bytes go lowest first, as
      // DatosANumero reads them: 10000 becomes 10 27 00 00.
      const auto u = static_cast<quint32>(n);
      for (int i = 0; i < 4; ++i) datos.append(static_cast<char>((u >> (8 * i)) & 0xFF));
      break;
    }
    default:
      break;
  }
  BloqueoRegistro bloqueo(ruta_);
  AlmacenRegistro almacen(ruta_);
  if (!bloqueo.Tomado() || !almacen.Carga()) return EstadoReg::AccesoDenegado;
  ClaveRegistro* k = almacen.Clave(c.raiz, c.subclave, crear);
  if (!k) return EstadoReg::NoEncontrado;
  const bool escribe = tipo == TipoReg::Texto || tipo == TipoReg::TextoExpandible || tipo == TipoReg::Binario ||
                       tipo == TipoReg::Numero;
  if (escribe) {
    if (ValorRegistro* v = k->Valor(nombreValor)) {
      v->tipo = tipo;
      v->datos = datos;
    } else {
      k->valores.append({nombreValor, tipo, datos});
    }
  }
  return almacen.Guarda() ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

// With a value name this removes that value; without one it removes the key. Unlike
// DeleteKeyWin95, it does not look for subkeys first.
int cQueryReg::DeleteKey(const QString& clave, const QString& nombreValor, quint32 raiz) {
  if (!nombreValor.isEmpty()) return DeleteValue(clave, nombreValor, raiz);
  const ClaveResuelta c = SeparaRaiz(clave, RaizOClases(raiz));
  // A root itself cannot be deleted.
  if (c.subclave.isEmpty()) return EstadoReg::AccesoDenegado;
  BloqueoRegistro bloqueo(ruta_);
  AlmacenRegistro almacen(ruta_);
  if (!bloqueo.Tomado() || !almacen.Carga()) return EstadoReg::AccesoDenegado;
  if (!almacen.Borra(c.raiz, c.subclave)) return EstadoReg::NoEncontrado;
  return almacen.Guarda() ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

int cQueryReg::DeleteValue(const QString& clave, const QString& nombreValor, quint32 raiz) {
  // An empty name reports success and changes nothing, so the default value is not removed through
  // here.
  if (nombreValor.isEmpty()) return EstadoReg::Correcto;
  const ClaveResuelta c = SeparaRaiz(clave, RaizOClases(raiz));
  BloqueoRegistro bloqueo(ruta_);
  AlmacenRegistro almacen(ruta_);
  if (!bloqueo.Tomado() || !almacen.Carga()) return EstadoReg::AccesoDenegado;
  ClaveRegistro* k = almacen.Clave(c.raiz, c.subclave);
  if (!k) return EstadoReg::NoEncontrado;
  const qsizetype antes = k->valores.size();
  k->valores.removeIf([&](const ValorRegistro& v) { return v.nombre.compare(nombreValor, Qt::CaseInsensitive) == 0; });
  // An unchanged count means that no name matched, upper and lower case being equal, and the file
  // is left unwritten.
  if (k->valores.size() == antes) return EstadoReg::NoEncontrado;
  return almacen.Guarda() ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

bool cQueryReg::EnumKeys(QStringList& lista, const QString& clave) {
  // Index 0 is an empty placeholder, so the names start at 1. The caller's old list is replaced
  // even when the key is missing and the answer is false.
  lista = QStringList{QString()};
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(SeparaRaiz(clave, Raiz::ClassesRoot));
  if (!k) return false;
  for (const auto& [_, hijo] : k->hijos) lista.append(hijo.nombre);
  return true;
}

bool cQueryReg::EnumValues(QStringList& lista, const QString& clave) {
  return EnumValuesByType(lista, clave, 0);
}

bool cQueryReg::EnumValuesByType(QStringList& lista, const QString& clave, quint32 tipo) {
  const ClaveResuelta c = SeparaRaiz(clave, Raiz::ClassesRoot);
  // The list is laid out as a placeholder at 0, then pairs with the name at odd indexes and its
  // data at the next even one. The first pair is the default value, and the stored values follow
  // from index 3. These three entries are there even when the key does not exist.
  lista = QStringList{QString(), QStringLiteral("(Default)"), QueryRegBase(c.subclave, c.raiz)};
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(c);
  if (!k) return false;
  for (const ValorRegistro& v : k->valores) {
    if (tipo != 0) {
      const bool deTexto = v.tipo == TipoReg::Texto || v.tipo == TipoReg::TextoExpandible || v.tipo == TipoReg::ListaTextos;
      // Asking for Texto also brings expandable texts and lists of texts; another type has to
      // match exactly, so asking for TextoExpandible leaves plain texts out. Type 0 lists all
      // types.
      if (tipo == TipoReg::Texto ? !deTexto : v.tipo != tipo) continue;
    }
    const std::optional<QString> datos = TextoListado(v);
    if (!datos) continue;
    // A name is cut at its first zero character, as a zero-terminated one would be.
    const qsizetype cero = v.nombre.indexOf(QChar(u'\0'));
    lista.append(cero < 0 ? v.nombre : v.nombre.left(cero));
    lista.append(*datos);
  }
  return true;
}

// Exports one key to a file of its own, readable by its owner only; the store is not changed. A
// path without a root is looked up under CurrentUser. A symbolic link at the target is reported
// through AvisaEnlace and, like a failed write, gives AccesoDenegado.
int cQueryReg::RegSaveKey(const QString& clave, const QString& fichero) {
  Lectura l(ruta_);
  ClaveRegistro* k = l.Clave(SeparaRaiz(clave, Raiz::CurrentUser));
  if (!k) return EstadoReg::NoEncontrado;
  const Escritura e =
      GuardaFichero(fichero, AlmacenRegistro::Serializa(*k), QFileDevice::ReadOwner | QFileDevice::WriteOwner, true);
  if (e == Escritura::Enlace) AvisaEnlace(fichero);
  return e == Escritura::Hecha ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

// Deletes the keys of a class in turn: program identifier, CLSID and type library. Each identifier
// is read before the key that holds it goes. The steps are saved one by one, so an early return
// leaves the earlier deletions done.
int cQueryReg::UnRegister(const QString& progId) {
  const QString clsid = ClassCLSID(progId);
  if (clsid.isEmpty()) return EstadoReg::NoEncontrado;
  int estado = DeleteKey(kClases + progId, QString(), Raiz::LocalMachine);
  if (estado != EstadoReg::Correcto) return estado;
  // ClassTypeLib cannot be used at this point, since it starts from the program identifier's key,
  // which has just been deleted.
  const QString typeLib =
      QueryRegBase(SeparaRaiz(kClases + QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\TypeLib"), 0).subclave,
                   Raiz::LocalMachine);
  // A class without a type library ends here, with its CLSID key still in place.
  if (typeLib.isEmpty()) return EstadoReg::NoEncontrado;
  estado = DeleteKey(kClases + QStringLiteral("CLSID\\") + clsid, QString(), Raiz::LocalMachine);
  if (estado == EstadoReg::Correcto) estado = DeleteKey(kClases + QStringLiteral("TypeLib\\") + typeLib, QString(), Raiz::LocalMachine);
  return estado;
}

// Root numbers work as handles without being opened and carry full access; others must come from
// OpenKeyEx and not have been closed. The caller gets a copy of the entry.
bool cQueryReg::Resuelve(quint32 clave, Abierta& abierta) const {
  if (EsRaiz(clave)) {
    abierta = {clave, QString(), AccesoReg::Total};
    return true;
  }
  const auto it = abiertas_.find(clave);
  if (it == abiertas_.end()) return false;
  abierta = it->second;
  return true;
}

namespace {

// Joins two pieces without leaving a stray backslash when either is empty, so a root's empty path
// plus "Software" is just "Software".
QString Une(const QString& ruta, const QString& subclave) {
  if (ruta.isEmpty()) return subclave;
  if (subclave.isEmpty()) return ruta;
  return ruta + u'\\' + subclave;
}

}  // namespace

// Opens a subkey of a root or of an open handle; an empty subkey opens the same key under a new
// handle. On failure resultado is left as it was.
int cQueryReg::OpenKeyEx(quint32 clave, const QString& subclave, quint32, quint32 acceso, quint32& resultado) {
  Abierta base{};
  if (!Resuelve(clave, base)) return EstadoReg::AsaNoValida;
  QString sub = subclave;
  if (sub.endsWith(u'\\')) sub.chop(1);
  if (!AlmacenRegistro::RutaValida(sub)) return EstadoReg::ParametroIncorrecto;
  const QString ruta = Une(base.ruta, sub);
  Lectura l(ruta_);
  if (!l.almacen.Clave(base.raiz, ruta)) return EstadoReg::NoEncontrado;
  resultado = siguienteAsa_++;
  // The handle keeps the path, not the key, and each use looks it up again. If the key has been
  // deleted meanwhile, the handle still resolves and the later call answers ClaveBorrada. The
  // access asked for is recorded here and tested when RegSetValue2 writes.
  abiertas_[resultado] = {base.raiz, ruta, acceso};
  return EstadoReg::Correcto;
}

int cQueryReg::OpenKeyQuery(quint32 clave, const QString& subclave, quint32, quint32, quint32& resultado) {
  return OpenKeyEx(clave, subclave, 0, AccesoReg::Consulta, resultado);
}

int cQueryReg::CloseKey(quint32 clave) {
  // Closing a root does nothing and succeeds. Any other handle can be closed once; a second try
  // gives AsaNoValida.
  if (EsRaiz(clave)) return EstadoReg::Correcto;
  return abiertas_.erase(clave) > 0 ? EstadoReg::Correcto : EstadoReg::AsaNoValida;
}

int cQueryReg::QueryInfoKey(quint32 clave, quint32& longitudMaximaNombreValor) {
  Abierta a{};
  if (!Resuelve(clave, a)) return EstadoReg::AsaNoValida;
  Lectura l(ruta_);
  const ClaveRegistro* k = l.almacen.Clave(a.raiz, a.ruta);
  if (!k) return EstadoReg::ClaveBorrada;
  // The length leaves out the closing zero, while the enumeration calls ask for room that includes
  // it: if the longest name has 8 characters, the caller must offer 9.
  longitudMaximaNombreValor = 0;
  for (const ValorRegistro& v : k->valores)
    longitudMaximaNombreValor = std::max(longitudMaximaNombreValor, static_cast<quint32>(v.nombre.size()));
  return EstadoReg::Correcto;
}

int cQueryReg::EnumKeyEx(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre) {
  Abierta a{};
  if (!Resuelve(clave, a)) return EstadoReg::AsaNoValida;
  Lectura l(ruta_);
  const ClaveRegistro* k = l.almacen.Clave(a.raiz, a.ruta);
  if (!k) return EstadoReg::ClaveBorrada;
  // The store is read again at each call, so an index can point at another subkey if keys were
  // added or deleted since the previous one.
  if (indice >= k->hijos.size()) return EstadoReg::NoHayMas;
  const QString& n = std::next(k->hijos.begin(), indice)->second.nombre;
  // longitudNombre comes in as the room available, closing zero included, and goes out as the
  // length without it. For "Shell", a room of 5 gives MasDatos and asks for 6; a room of 6
  // succeeds and returns 5. A caller in a loop therefore has to set it again before each call.
  if (static_cast<quint32>(n.size()) + 1 > longitudNombre) {
    longitudNombre = static_cast<quint32>(n.size()) + 1;
    return EstadoReg::MasDatos;
  }
  nombre = n;
  longitudNombre = static_cast<quint32>(n.size());
  return EstadoReg::Correcto;
}

// Common base of EnumValue and EnumValueString. Name and data are given together or not at all,
// but the type is set even when the answer is MasDatos.
int cQueryReg::EnumValorCrudo(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre, quint32& tipo,
                              QByteArray& datos, quint32& longitudDatos) {
  Abierta a{};
  if (!Resuelve(clave, a)) return EstadoReg::AsaNoValida;
  Lectura l(ruta_);
  const ClaveRegistro* k = l.almacen.Clave(a.raiz, a.ruta);
  if (!k) return EstadoReg::ClaveBorrada;
  if (indice >= static_cast<quint32>(k->valores.size())) return EstadoReg::NoHayMas;
  const ValorRegistro& v = k->valores[indice];
  const auto largoNombre = static_cast<quint32>(v.nombre.size());
  const auto largoDatos = static_cast<quint32>(v.datos.size());
  tipo = v.tipo;
  // Either room being too small returns both needed sizes, so one retry is enough while the value
  // stays the same. The data room is counted in bytes with nothing added, since a stored text
  // already carries its closing zero.
  if (largoNombre + 1 > longitudNombre || largoDatos > longitudDatos) {
    longitudNombre = largoNombre + 1;
    longitudDatos = largoDatos;
    return EstadoReg::MasDatos;
  }
  nombre = v.nombre;
  longitudNombre = largoNombre;
  datos = v.datos;
  longitudDatos = largoDatos;
  return EstadoReg::Correcto;
}

int cQueryReg::EnumValueString(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre, quint32,
                               quint32& tipo, QString& datos, quint32& longitudDatos) {
  QByteArray crudo;
  const int estado = EnumValorCrudo(clave, indice, nombre, longitudNombre, tipo, crudo, longitudDatos);
  // The text is set on success alone. longitudDatos still counts the stored bytes, so "abc" saved
  // through SetReg reports 4.
  if (estado == EstadoReg::Correcto) datos = TextoDeAnsi(crudo);
  return estado;
}

int cQueryReg::EnumValue(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre, quint32,
                         quint32& tipo, QByteArray& datos, quint32& longitudDatos) {
  return EnumValorCrudo(clave, indice, nombre, longitudNombre, tipo, datos, longitudDatos);
}

// Writes a text value whatever type and length the caller passes, as those arguments are ignored;
// an existing value of another type becomes a text. The key is not created again if it was deleted
// after opening, and ClaveBorrada is returned.
int cQueryReg::RegSetValue2(quint32 clave, const QString& nombreValor, quint32, const QString& texto, quint32) {
  Abierta a{};
  if (!Resuelve(clave, a)) return EstadoReg::AsaNoValida;
  // KEY_SET_VALUE is the bit that write access carries.
  if ((a.acceso & 0x2) == 0) return EstadoReg::AccesoDenegado;
  BloqueoRegistro bloqueo(ruta_);
  AlmacenRegistro almacen(ruta_);
  if (!bloqueo.Tomado() || !almacen.Carga()) return EstadoReg::AccesoDenegado;
  ClaveRegistro* k = almacen.Clave(a.raiz, a.ruta);
  if (!k) return EstadoReg::ClaveBorrada;
  if (ValorRegistro* v = k->Valor(nombreValor)) {
    v->tipo = TipoReg::Texto;
    v->datos = TextoADatos(texto);
  } else {
    k->valores.append({nombreValor, TipoReg::Texto, TextoADatos(texto)});
  }
  return almacen.Guarda() ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

int cQueryReg::DeleteKeyWin95(quint32 clave, const QString& subclave) {
  Abierta a{};
  if (!Resuelve(clave, a)) return EstadoReg::AsaNoValida;
  const QString ruta = Une(a.ruta, subclave);
  // An empty subkey would mean the key of the handle itself, which this call refuses to delete.
  if (ruta.isEmpty() || subclave.isEmpty()) return EstadoReg::AccesoDenegado;
  BloqueoRegistro bloqueo(ruta_);
  AlmacenRegistro almacen(ruta_);
  if (!bloqueo.Tomado() || !almacen.Carga()) return EstadoReg::AccesoDenegado;
  const ClaveRegistro* k = almacen.Clave(a.raiz, ruta);
  if (!k) return EstadoReg::NoEncontrado;
  // Like the registry's own key deletion, a key that still has subkeys stays.
  if (!k->hijos.empty()) return EstadoReg::AccesoDenegado;
  // The key was found just above under the same lock, so the result of Borra needs no test.
  almacen.Borra(a.raiz, ruta);
  return almacen.Guarda() ? EstadoReg::Correcto : EstadoReg::AccesoDenegado;
}

namespace {

// "txt" becomes ".txt"; a text with a dot anywhere in it is kept as it is.
QString ConPunto(const QString& extension) {
  const QString e = extension.trimmed();
  return e.contains(u'.') ? e : u'.' + e;
}

}  // namespace

// Registers a command for an extension. With "hab", "visor", "&Ver" and no progId, ".hab" points
// to "progID.hab"; under that class's shell key, "Ver" holds the caption "&Ver" and "Ver\command"
// holds visor.exe "%1". No status is returned: if the association or the shell key cannot be set
// up, the remaining steps are skipped.
void cQueryReg::AsociarExt(const QString& extension, const QString& programa, const QString& verbo, bool porDefecto,
                           const QString& progId, const QString& descripcion) {
  const QString ext = ConPunto(extension);
  QString prog = programa.trimmed();
  // An empty program stays empty: with ".exe" added it would make a command of its own.
  if (!prog.isEmpty() && !prog.contains(u'.')) prog += QStringLiteral(".exe");
  // The blank separates the program from the quoted "%1" added later. An empty program gets none,
  // so the test before writing the command still sees it as empty.
  if (!prog.isEmpty()) prog += u' ';
  const QString caption = verbo.trimmed();
  const QString id = progId.trimmed().isEmpty() ? QStringLiteral("progID") + ext : progId.trimmed();
  const QString desc = descripcion.trimmed().isEmpty() ? QStringLiteral("Descripción de ") + id : descripcion.trimmed();
  QString nombreVerbo = caption;
  // The first "&" marks the shortcut letter in the menu caption; it is taken out of the key name
  // and kept in the caption.
  const qsizetype amp = nombreVerbo.indexOf(u'&');
  if (amp >= 0) nombreVerbo.remove(amp, 1);

  // An extension that already has a class keeps it, and then progId and descripcion are not used.
  if (QueryRegBase(ext, Raiz::ClassesRoot).isEmpty()) {
    SetReg(ext, QString(), id, Raiz::ClassesRoot);
    SetReg(id, QString(), desc, Raiz::ClassesRoot);
  }
  // Read back rather than taken from id, because the class may be one that was there before. Empty
  // means that the write above did not succeed.
  const QString actual = QueryRegBase(ext, Raiz::ClassesRoot);
  if (actual.isEmpty()) return;
  const QString shell = QStringLiteral("Software\\Classes\\") + actual + QStringLiteral("\\shell");
  // CreateKey has no root argument and takes ClassesRoot by default, so the path must spell out
  // the local machine's name.
  if (CreateKey(NombreRaiz(Raiz::LocalMachine) + u'\\' + shell) != EstadoReg::Correcto) return;
  const bool abrir = nombreVerbo.compare(QStringLiteral("open"), Qt::CaseInsensitive) == 0;
  // The verb "open" gets no caption of its own, and its key is written in lower case whatever case
  // the caller used.
  if (!abrir) SetReg(shell + u'\\' + nombreVerbo, QString(), caption, Raiz::LocalMachine);
  if (!prog.isEmpty()) {
    const QString orden = abrir ? QStringLiteral("open\\command") : nombreVerbo + QStringLiteral("\\command");
    SetReg(shell + u'\\' + orden, QString(), prog + QStringLiteral("\"%1\""), Raiz::LocalMachine);
  }
  // The default value of the shell key names the verb used on a double click.
  if (porDefecto) SetReg(shell, QString(), nombreVerbo, Raiz::LocalMachine);
}

// Stores the icon as file and index, so "visor" with 2 becomes "visor.exe,2". An empty icon
// removes the DefaultIcon key instead. An extension without a class is left alone.
void cQueryReg::AsociarIcono(const QString& extension, const QString& icono, int indice) {
  const QString ext = ConPunto(extension);
  QString fichero = icono.trimmed();
  if (!fichero.isEmpty() && !fichero.contains(u'.')) fichero += QStringLiteral(".exe");
  const QString id = QueryRegBase(ext, Raiz::ClassesRoot);
  if (id.isEmpty()) return;
  const QString clave = QStringLiteral("Software\\Classes\\") + id + QStringLiteral("\\DefaultIcon");
  if (fichero.isEmpty()) {
    DeleteKey(clave, QString(), Raiz::LocalMachine);
  } else {
    SetReg(clave, QString(), fichero + u',' + QString::number(indice), Raiz::LocalMachine);
  }
}

void cQueryReg::DesasociarExt(const QString& extension) {
  const QString ext = ConPunto(extension);
  // The class name has to be read before the extension's key is deleted, since it is stored there.
  const QString id = QueryRegBase(ext, Raiz::ClassesRoot);
  if (id.isEmpty()) return;
  DeleteKey(ext, QString(), Raiz::ClassesRoot);
  DeleteKey(id, QString(), Raiz::ClassesRoot);
}

namespace {

// Status of ShellFolders when a name turns up twice.
constexpr int kClaveRepetida = 457;

// Adds a pair at the end unless the name is already there in any case; the first one then stays
// and the answer is false. The list keeps the order of insertion.
bool Anade(cQueryReg::Coleccion& c, const QString& clave, const QString& valor) {
  for (const auto& [k, _] : c) {
    if (k.compare(clave, Qt::CaseInsensitive) == 0) return false;
  }
  c.append({clave, valor});
  return true;
}

}  // namespace

// Collects folder names and paths in two parallel lists, from the user's shell folders, then the
// local machine's key, then two fixed entries. The first repeated name stops the work with
// kClaveRepetida, but what was gathered so far is still handed over.
int cQueryReg::ShellFolders(bool soloNombres, bool usuarioActual, Coleccion& coleccion) {
  Coleccion carpetas;
  Coleccion nombres;
  const QString usuario = usuario_.trimmed();
  const QString shell = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  // The user's own branch is used when it is asked for and the name is known; otherwise it is
  // ".Default".
  const QString claveUsuario = QStringLiteral("HKEY_USERS\\") +
                               (!usuario.isEmpty() && usuarioActual ? usuario : QStringLiteral(".Default")) + shell;
  const auto recoge = [&](const QString& clave, bool soloRutas) {
    QStringList pares;
    // A missing key adds nothing and is not an error; false is kept for a repeated name.
    if (!EnumValues(pares, clave)) return true;
    // Starts at 1 to skip the placeholder and takes name and data in pairs. The pair "(Default)"
    // comes first for both keys, so in the second pass the absolute-path test also keeps it from
    // counting as a repeat when its text is not a path.
    for (qsizetype i = 1; i + 1 < pares.size(); i += 2) {
      // A path of this system is absolute; the workstation's had a drive, as in C:\.
      if (soloRutas && !pares[i + 1].startsWith(u'/')) continue;
      if (!Anade(nombres, pares[i], pares[i]) || !Anade(carpetas, pares[i], pares[i + 1])) return false;
    }
    return true;
  };
  int estado = EstadoReg::Correcto;
  if (!recoge(claveUsuario, false) ||
      !recoge(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"), true) ||
      !Anade(nombres, QStringLiteral("WindowsDir"), QStringLiteral("WindowsDir")) ||
      !Anade(carpetas, QStringLiteral("WindowsDir"), QStringLiteral("/etc")) ||
      !Anade(nombres, QStringLiteral("SystemDir"), QStringLiteral("SystemDir")) ||
      !Anade(carpetas, QStringLiteral("SystemDir"), QStringLiteral("/usr/lib")))
    estado = kClaveRepetida;
  // The paths are kept even when the caller asked for names alone, because GetFolder searches
  // them.
  carpetas_ = carpetas;
  coleccion = soloNombres ? nombres : carpetas;
  return estado;
}

QString cQueryReg::GetFolder(const QString& nombre) {
  // The first call fills carpetas_ through ShellFolders for the current user; c is just the
  // required output. Later calls answer from what the last ShellFolders left, so changes in the
  // store, or a call made for the default user, show here accordingly.
  if (carpetas_.isEmpty()) {
    Coleccion c;
    ShellFolders(false, true, c);
  }
  for (const auto& [k, v] : carpetas_) {
    if (k.compare(nombre, Qt::CaseInsensitive) == 0) return v;
  }
  return {};
}
