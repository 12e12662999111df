/*
 * Keeps a small text file per ProgID and follows it from the name to a live object.
 * EscribeRegistroCOM and LeeRegistroCOM share the three key names, and CreaObjetoPorProgID goes
 * from the entry read to the library, its class factory and the object. The ProgID becomes a file
 * name, so the functions that write, remove or read an entry validate it first. The folder is
 * worked out on each call, so changing INTERZR_REGISTRO between a write and a read makes them look
 * in different places.
 */
#include "comlibrary/RegistroCOM.h"

#include "comlibrary/InterZR.h"
#include "shared/EscrituraFicheros.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

namespace {

const QString kClsid = QStringLiteral("CLSID");
const QString kBiblioteca = QStringLiteral("InprocServer32");
const QString kModelo = QStringLiteral("ThreadingModel");

QString RutaEntrada(const QString& progId) { return CarpetaRegistroCOM() + u'/' + progId; }

}  // namespace

QString CarpetaRegistroCOM() {
  const QString fijada = qEnvironmentVariable("INTERZR_REGISTRO");
  if (!fijada.isEmpty()) return QDir::cleanPath(fijada);
  return QDir::homePath() + QStringLiteral("/.local/share/InterZR/registro");
}

bool ProgIDValido(const QString& progId) {
  // One leading character and up to 126 more. The first cannot be a dot, which refuses "..", and
  // no position accepts a slash.
  static const QRegularExpression valido(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,126}$"));
  return valido.match(progId).hasMatch();
}

bool EscribeRegistroCOM(const QString& progId, const EntradaRegistroCOM& entrada) {
  if (!ProgIDValido(progId) || entrada.biblioteca.isEmpty()) return false;
  if (!QDir().mkpath(CarpetaRegistroCOM())) return false;
  const QString texto = kClsid + u'=' + entrada.clsid + u'\n' + kBiblioteca + u'=' + entrada.biblioteca + u'\n' +
                        kModelo + u'=' + entrada.modeloHilos + u'\n';
  const QString ruta = RutaEntrada(progId);
  const Escritura e = GuardaFichero(ruta, texto.toUtf8(),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther,
                                    true);
  // Enlace gets its own notice through AvisaEnlace, but like every result other than Hecha it
  // returns false.
  if (e == Escritura::Enlace) AvisaEnlace(ruta);
  return e == Escritura::Hecha;
}

bool BorraRegistroCOM(const QString& progId) {
  if (!ProgIDValido(progId)) return false;
  const QString ruta = RutaEntrada(progId);
  return !QFile::exists(ruta) || QFile::remove(ruta);
}

std::optional<EntradaRegistroCOM> LeeRegistroCOM(const QString& progId) {
  if (!ProgIDValido(progId)) return std::nullopt;
  QFile f(RutaEntrada(progId));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  EntradaRegistroCOM entrada;
  const QStringList lineas = QString::fromUtf8(f.readAll()).split(u'\n');
  for (const QString& linea : lineas) {
    const qsizetype igual = linea.indexOf(u'=');
    // Skips lines with no "=" or with nothing before it. Only the first "=" splits, so
    // "InprocServer32=/opt/a=b.so" keeps "/opt/a=b.so" as its value.
    if (igual <= 0) continue;
    const QString clave = linea.left(igual).trimmed();
    const QString valor = linea.mid(igual + 1).trimmed();
    // Unknown keys are ignored, and a repeated key keeps its last value.
    if (clave == kClsid) entrada.clsid = valor;
    if (clave == kBiblioteca) entrada.biblioteca = valor;
    if (clave == kModelo) entrada.modeloHilos = valor;
  }
  // Only the library path is required here; an empty CLSID is passed on for the library's
  // DllGetClassObject to judge.
  if (entrada.biblioteca.isEmpty()) return std::nullopt;
  return entrada;
}

void* CreaObjetoPorProgID(const QString& progId, const char* iid, QString* error) {
  const auto falla = [error](const QString& texto) -> void* {
    if (error) *error = texto;
    return nullptr;
  };
  const std::optional<EntradaRegistroCOM> entrada = LeeRegistroCOM(progId);
  if (!entrada) return falla(QStringLiteral("Class not registered: ") + progId);
  // The library stays loaded for the rest of the process, as an in-process server does while
  // its objects live; it is marked not to be unloaded anyway.
  void* biblioteca = ::dlopen(QFile::encodeName(entrada->biblioteca).constData(), RTLD_NOW | RTLD_LOCAL);
  // dlerror is read straight after the failed dlopen, since a later dl call would replace its
  // message.
  if (!biblioteca) return falla(QStringLiteral("Cannot load ") + entrada->biblioteca + QStringLiteral(": ") +
                                QString::fromLocal8Bit(::dlerror()));
  auto obtener = reinterpret_cast<InterZR_DllGetClassObject_t>(::dlsym(biblioteca, "DllGetClassObject"));
  if (!obtener) return falla(QStringLiteral("No DllGetClassObject in ") + entrada->biblioteca);
  void* fabrica = nullptr;
  // A named array keeps the bytes alive while the library reads the pointer.
  const QByteArray clsid = entrada->clsid.toUtf8();
  INTERZR_HRESULT hr = obtener(clsid.constData(), INTERZR_IID_IClassFactory, &fabrica);
  if (hr != INTERZR_S_OK || !fabrica) {
    // The unsigned cast prints INTERZR_E_FAIL as 0x80004005 instead of a negative number.
    return falla(QStringLiteral("DllGetClassObject failed: 0x%1").arg(static_cast<quint32>(hr), 8, 16, QChar(u'0')));
  }
  auto* f = static_cast<InterZR_ClassFactory*>(fabrica);
  void* objeto = nullptr;
  hr = f->lpVtbl->CreateInstance(f, nullptr, iid, &objeto);
  // The factory's reference is given back before the result is checked, so the failure return
  // below does not keep it.
  f->lpVtbl->Release(f);
  if (hr != INTERZR_S_OK || !objeto) {
    return falla(QStringLiteral("CreateInstance failed: 0x%1").arg(static_cast<quint32>(hr), 8, 16, QChar(u'0')));
  }
  return objeto;
}
