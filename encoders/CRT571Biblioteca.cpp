/*
 * Binds three C functions of a shared library at run time and forwards each virtual call to them,
 * converting Qt types on the way. The constructor either finds all three or leaves Cargada() false
 * with a reason in Error(). From then on an unusable library is never called: the open answers 0
 * and the other two calls answer -1. RutaPuertoCOM translates the port name just before the link
 * is opened, and RutaBibliotecaCRT571 reads a library path from cfg.xml.
 */
#include "encoders/CRT571Biblioteca.h"

#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <dlfcn.h>

#include <array>

BibliotecaCRT571::BibliotecaCRT571(const QString& ruta) {
  // Only an absolute path: a bare name would let the loader's search path pick any
  // library of that name.
  if (ruta.isEmpty() || !QDir::isAbsolutePath(ruta)) {
    error_ = QStringLiteral("the CRT-571 library path is not absolute: \"%1\"").arg(ruta);
    return;
  }
  // RTLD_NOW resolves the library's undefined symbols here, so a missing dependency fails the load
  // instead of a later command; RTLD_LOCAL keeps its symbols from satisfying those of libraries
  // loaded afterwards.
  modulo_ = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
  if (modulo_ == nullptr) {
    error_ = QString::fromLocal8Bit(dlerror());
    return;
  }
  open_ = reinterpret_cast<FnOpen>(dlsym(modulo_, "CommOpenWithBaut"));
  ejecuta_ = reinterpret_cast<FnEjecuta>(dlsym(modulo_, "ExecuteCommand"));
  cierra_ = reinterpret_cast<FnCierra>(dlsym(modulo_, "CommClose"));
  if (!Cargada()) error_ = QStringLiteral("the CRT-571 library lacks CommOpenWithBaut, ExecuteCommand or CommClose");
}

BibliotecaCRT571::~BibliotecaCRT571() {
  // Tests the module and not Cargada(): a library that loaded but lacks a symbol still has to be
  // released.
  if (modulo_ != nullptr) dlclose(modulo_);
}

qint32 BibliotecaCRT571::CommOpenWithBaut(const QByteArray& puerto, qint32 baudios) {
  if (!Cargada()) return 0;
  const QByteArray ruta = QFile::encodeName(RutaPuertoCOM(QString::fromLatin1(puerto)));
  return open_(ruta.constData(), static_cast<unsigned int>(baudios));
}

qint32 BibliotecaCRT571::ExecuteCommand(qint32 handle, quint8 direccion, quint8 cm, quint8 pm, qint32 txLen,
                                        const quint8* tx, quint8* replyType, quint8* st0, quint8* st1, quint8* st2,
                                        qint32* rxLen, quint8* rx) {
  if (!Cargada()) return -1;
  // The library takes the command data through a non-const pointer; it gets a copy.
  std::array<unsigned char, 1025> datos{};
  for (qint32 i = 0; i < txLen && i < 1025; ++i) datos[static_cast<size_t>(i)] = tx[i];
  // Starts at 0, so a call that returns without setting the length reports no reply data.
  int recibidos = 0;
  const int r = ejecuta_(handle, direccion, cm, pm, txLen, datos.data(), replyType, st0, st1, st2, &recibidos, rx);
  *rxLen = recibidos;
  return r;
}

qint32 BibliotecaCRT571::CommClose(qint32 handle) { return Cargada() ? cierra_(handle) : -1; }

QString RutaPuertoCOM(const QString& nombre) {
  static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = com.match(nombre);
  if (!m.hasMatch()) return nombre;
  const QString enCarpeta = QDir(CarpetaPrograma()).filePath(nombre);
  if (QFileInfo::exists(enCarpeta)) return enCarpeta;
  // COM ports count from 1 and ttyS devices from 0: COM3 becomes /dev/ttyS2.
  return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
}

QString RutaBibliotecaCRT571() {
  const QString cfg = QDir(CarpetaPrograma()).filePath(QStringLiteral("cfg.xml"));
  DocumentoXml doc;
  // An absent or unreadable cfg.xml gives an empty path, which the constructor rejects as not
  // absolute.
  if (!QFileInfo::exists(cfg) || !CfgXml_Cargar(doc, cfg)) return {};
  return CfgXml_Leer(doc, QStringLiteral("CRT571Library")).trimmed();
}
