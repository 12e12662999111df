/*
 * Keeps a tree of registry-style keys in memory and moves it to and from one JSON file. Carga
 * fills the roots, Clave and Borra then walk them by path, and Guarda writes them all back; all
 * three of these refuse to work until a load has succeeded. Neither Carga nor Guarda takes the
 * file lock, so the caller has to hold a BloqueoRegistro across both for changes by two processes
 * not to overwrite each other.
 */
#include "shared/AlmacenRegistro.h"

#include "shared/EscrituraFicheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

namespace {

// The upper-cased map key is not written, since loading derives it again from "n". The type is
// widened to qint64 so that the whole quint32 range fits a JSON integer.
QJsonObject ClaveAJson(const ClaveRegistro& clave) {
  QJsonArray hijos;
  for (const auto& [_, hijo] : clave.hijos) hijos.append(ClaveAJson(hijo));
  QJsonArray valores;
  for (const ValorRegistro& v : clave.valores) {
    valores.append(QJsonObject{{QStringLiteral("n"), v.nombre},
                               {QStringLiteral("t"), static_cast<qint64>(v.tipo)},
                               {QStringLiteral("d"), QString::fromLatin1(v.datos.toBase64())}});
  }
  return QJsonObject{{QStringLiteral("n"), clave.nombre}, {QStringLiteral("k"), hijos}, {QStringLiteral("v"), valores}};
}

// On false, `clave` may be half filled, so the caller has to drop it. A missing "k" or "v" reads
// as an empty array and is accepted as a key without subkeys or values.
bool JsonAClave(const QJsonObject& o, ClaveRegistro& clave) {
  if (!o.value(QStringLiteral("n")).isString()) return false;
  clave.nombre = o.value(QStringLiteral("n")).toString();
  for (const QJsonValue& h : o.value(QStringLiteral("k")).toArray()) {
    ClaveRegistro hijo;
    if (!h.isObject() || !JsonAClave(h.toObject(), hijo)) return false;
    // Taken before the move empties `hijo`. Of two siblings whose names differ only in case, the
    // later one replaces the earlier.
    const QString k = hijo.nombre.toUpper();
    clave.hijos[k] = std::move(hijo);
  }
  for (const QJsonValue& v : o.value(QStringLiteral("v")).toArray()) {
    const QJsonObject ov = v.toObject();
    // Qt's default would skip illegal characters and yield other bytes; with this option a damaged
    // value fails the load instead.
    const auto datos = QByteArray::fromBase64Encoding(ov.value(QStringLiteral("d")).toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!ov.value(QStringLiteral("n")).isString() || !ov.value(QStringLiteral("t")).isDouble() || !datos) return false;
    clave.valores.append({ov.value(QStringLiteral("n")).toString(),
                          static_cast<quint32>(ov.value(QStringLiteral("t")).toInteger()), *datos});
  }
  return true;
}

// The classes root is a view of the machine's classes key, as on the workstation: what is
// written through one is read through the other.
constexpr quint32 kRaizClases = 0x80000000;
constexpr quint32 kRaizMaquina = 0x80000002;

// Root 0x80000000 with ".txt" becomes 0x80000002 with "Software\Classes\.txt"; an empty path
// becomes "Software\Classes" itself, so it is no longer a root afterwards.
void AliasClases(quint32& raiz, QString& ruta) {
  if (raiz != kRaizClases) return;
  raiz = kRaizMaquina;
  ruta = ruta.isEmpty() ? QStringLiteral("Software\\Classes") : QStringLiteral("Software\\Classes\\") + ruta;
}

}  // namespace

// The pointer stays good while other subkeys are added, because std::map does not move its nodes;
// erasing this key or its parent ends it.
ClaveRegistro* ClaveRegistro::Hijo(const QString& n) {
  const auto it = hijos.find(n.toUpper());
  return it == hijos.end() ? nullptr : &it->second;
}

// The pointer goes into the list's storage, so adding or removing a value can invalidate it.
ValorRegistro* ClaveRegistro::Valor(const QString& n) {
  for (ValorRegistro& v : valores) {
    if (v.nombre.compare(n, Qt::CaseInsensitive) == 0) return &v;
  }
  return nullptr;
}

AlmacenRegistro::AlmacenRegistro(QString ruta) : ruta_(std::move(ruta)) {}

bool AlmacenRegistro::Carga() {
  raices_.clear();
  // Stays false through every early return below, which is what makes Clave and Guarda refuse
  // after a failed load.
  cargado_ = false;
  QFile f(ruta_);
  if (!f.exists()) {
    // A missing file counts as loaded, so that the first Guarda can create it.
    cargado_ = true;
    return true;
  }
  if (!f.open(QIODevice::ReadOnly)) return false;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  for (const QJsonValue& r : doc.object().value(QStringLiteral("raices")).toArray()) {
    const QJsonObject o = r.toObject();
    ClaveRegistro clave;
    if (!o.value(QStringLiteral("h")).isDouble() || !JsonAClave(o, clave)) {
      // Roots read before the bad one are dropped too: a load gives the whole store or nothing.
      raices_.clear();
      return false;
    }
    raices_[static_cast<quint32>(o.value(QStringLiteral("h")).toInteger())] = std::move(clave);
  }
  cargado_ = true;
  return true;
}

bool AlmacenRegistro::Guarda() {
  // A store that could not be read is left as it is rather than replaced by a partial one.
  if (!cargado_) return false;
  const QFileInfo info(ruta_);
  QDir().mkpath(info.absolutePath());
  QJsonArray raices;
  for (const auto& [h, clave] : raices_) {
    QJsonObject o = ClaveAJson(clave);
    // The root number sits beside "n", "k" and "v" in the same object. A root's empty name is
    // written as well, because JsonAClave demands a text there.
    o.insert(QStringLiteral("h"), static_cast<qint64>(h));
    raices.append(o);
  }
  const Escritura e =
      GuardaFichero(ruta_, QJsonDocument(QJsonObject{{QStringLiteral("raices"), raices}}).toJson(QJsonDocument::Indented),
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner, true);
  if (e == Escritura::Enlace) AvisaEnlace(ruta_);
  return e == Escritura::Hecha;
}

bool AlmacenRegistro::RutaValida(const QString& ruta) {
  if (ruta.isEmpty()) return true;
  // A separator at either end or two in a row gives an empty part, so "\Software", "Software\" and
  // "A\\B" are all refused.
  for (const QString& parte : ruta.split(u'\\')) {
    if (parte.isEmpty()) return false;
  }
  return true;
}

ClaveRegistro* AlmacenRegistro::Clave(quint32 raiz, const QString& rutaPedida, bool crear) {
  if (!cargado_ || !RutaValida(rutaPedida)) return nullptr;
  QString ruta = rutaPedida;
  AliasClases(raiz, ruta);
  auto it = raices_.find(raiz);
  if (it == raices_.end()) {
    // A root always exists, so asking for one adds it even without `crear`; a longer path under an
    // absent root adds nothing.
    if (!crear) return ruta.isEmpty() ? &raices_[raiz] : nullptr;
    it = raices_.emplace(raiz, ClaveRegistro{}).first;
  }
  ClaveRegistro* actual = &it->second;
  if (ruta.isEmpty()) return actual;
  for (const QString& parte : ruta.split(u'\\')) {
    ClaveRegistro* hijo = actual->Hijo(parte);
    if (!hijo) {
      if (!crear) return nullptr;
      ClaveRegistro nueva;
      // Keeps the spelling of whoever made the key first; later requests in another case find it
      // by the upper-cased map key.
      nueva.nombre = parte;
      hijo = &actual->hijos.emplace(parte.toUpper(), std::move(nueva)).first->second;
    }
    actual = hijo;
  }
  return actual;
}

bool AlmacenRegistro::Borra(quint32 raiz, const QString& rutaPedida) {
  // The empty path is refused before AliasClases runs, or a request to remove the classes root
  // would turn into removing "Software\Classes" from the machine root.
  if (rutaPedida.isEmpty() || !RutaValida(rutaPedida)) return false;
  QString ruta = rutaPedida;
  AliasClases(raiz, ruta);
  // For "Software\Classes\.txt" the cut is at 16: the parent is "Software\Classes" and ".TXT" is
  // erased from it with its whole subtree. A single name gives -1, so the parent is the root and
  // mid(0) is the full name.
  const qsizetype corte = ruta.lastIndexOf(u'\\');
  ClaveRegistro* padre = Clave(raiz, corte < 0 ? QString() : ruta.left(corte));
  if (!padre) return false;
  return padre->hijos.erase(ruta.mid(corte + 1).toUpper()) > 0;
}

QByteArray AlmacenRegistro::Serializa(const ClaveRegistro& clave) {
  return QJsonDocument(ClaveAJson(clave)).toJson(QJsonDocument::Indented);
}

struct BloqueoRegistro::Impl {
  explicit Impl(const QString& ruta) : bloqueo(ruta) {}
  QLockFile bloqueo;
};

BloqueoRegistro::BloqueoRegistro(const QString& ruta) {
  // The lock file can only be made in a folder that exists, and on a first run it may not.
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  impl_ = new Impl(ruta + QStringLiteral(".lock"));
  // Waits up to five seconds and does not raise on failure; the caller has to ask Tomado before
  // touching the store.
  tomado_ = impl_->bloqueo.tryLock(5000);
}

BloqueoRegistro::~BloqueoRegistro() {
  if (tomado_) impl_->bloqueo.unlock();
  delete impl_;
}
