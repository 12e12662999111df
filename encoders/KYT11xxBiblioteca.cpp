/*
 * Binds the dispenser interface to a vendor shared object and passes the calls on to it. The
 * constructor loads the object and looks up its functions; if anything is missing, cargada_ stays
 * false and the calls do nothing or answer failure. The driver can thus run its normal path
 * without a library: the port does not open and polling ends at once with an error. The path comes
 * from cfg.xml in the program folder.
 */
#include "encoders/KYT11xxBiblioteca.h"

#include "encoders/CRT571Biblioteca.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <array>

namespace {
// dlsym gives null for a missing name, which the constructor checks afterwards. The cast takes the
// type of the destination pointer, so the declarations in the class must match the exported
// functions; the compiler cannot check it.
template <typename F>
void Simbolo(void* modulo, const char* nombre, F& destino) {
  destino = reinterpret_cast<F>(dlsym(modulo, nombre));
}
}  // namespace

BibliotecaKYT11xx::BibliotecaKYT11xx(const QString& ruta) {
  // Only an absolute path: a bare name would let the loader's search path pick any
  // library of that name.
  if (ruta.isEmpty() || !QDir::isAbsolutePath(ruta)) return;
  // RTLD_NOW makes an unresolved dependency fail here rather than in the middle of a command;
  // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  modulo_ = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
  if (modulo_ == nullptr) return;
  Simbolo(modulo_, "EnablePort", enable_);
  Simbolo(modulo_, "DisablePort", disable_);
  Simbolo(modulo_, "model", model_);
  Simbolo(modulo_, "mi_det", det_);
  Simbolo(modulo_, "card_stk_mov", mov_);
  Simbolo(modulo_, "card_eject", eject_);
  Simbolo(modulo_, "mi_sel_key", selKey_);
  Simbolo(modulo_, "mi_cng_tm_key", cngKey_);
  Simbolo(modulo_, "mi_wt_blk", wtBlk_);
  Simbolo(modulo_, "chk_res", chk_);
  Simbolo(modulo_, "delay", delay_);
  // One missing function disables the whole object; the handle stays open until the destructor.
  cargada_ = enable_ && disable_ && model_ && det_ && mov_ && eject_ && selKey_ && cngKey_ && wtBlk_ && chk_ && delay_;
}

BibliotecaKYT11xx::~BibliotecaKYT11xx() {
  if (modulo_ != nullptr) dlclose(modulo_);
}

qint16 BibliotecaKYT11xx::EnablePort(const QByteArray& puerto, qint32 bits, qint32 paridad, qint32 parada,
                                     qint32 baudios, qint32 control) {
  // 0 is the answer KYT_Conectar takes as a port that did not open.
  if (!cargada_) return 0;
  // Held in a local so that the bytes behind constData() live through the call.
  const QByteArray ruta = QFile::encodeName(RutaPuertoCOM(QString::fromLatin1(puerto)));
  return enable_(ruta.constData(), bits, paridad, parada, baudios, control);
}
void BibliotecaKYT11xx::DisablePort() {
  if (cargada_) disable_();
}
void BibliotecaKYT11xx::model() {
  if (cargada_) model_();
}
void BibliotecaKYT11xx::mi_det() {
  if (cargada_) det_();
}
void BibliotecaKYT11xx::card_stk_mov(qint32 a, qint32 b) {
  if (cargada_) mov_(a, b);
}
void BibliotecaKYT11xx::card_eject() {
  if (cargada_) eject_();
}
void BibliotecaKYT11xx::mi_sel_key(qint32 tipo) {
  if (cargada_) selKey_(tipo);
}
void BibliotecaKYT11xx::mi_cng_tm_key(qint32 sector, const quint8* clave12) {
  // The vendor function takes a non-const pointer, so it gets a copy. The caller must supply 12
  // readable bytes, even when no library is loaded.
  std::array<unsigned char, 12> k{};
  std::copy(clave12, clave12 + 12, k.begin());
  if (cargada_) cngKey_(sector, k.data());
}
void BibliotecaKYT11xx::mi_wt_blk(qint32 sector, qint32 bloque, const quint8* datos) {
  // The caller's buffer must hold 301 bytes, not just the block's 16.
  std::array<unsigned char, 301> d{};
  std::copy(datos, datos + 301, d.begin());
  if (cargada_) wtBlk_(sector, bloque, d.data());
}
qint32 BibliotecaKYT11xx::chk_res(quint8* res, qint32* len, quint8* prc, qint32* error) {
  // Answering "completed" with error -1 ends the driver's polling loop at once instead of letting
  // it run to its time limit.
  if (!cargada_) {
    *len = 0;
    *error = -1;
    return 1;
  }
  int l = 0, e = 0;
  const int r = chk_(res, &l, prc, &e);
  *len = l;
  *error = e;
  return r;
}
void BibliotecaKYT11xx::delay(qint32 unidades) {
  if (cargada_) delay_(unidades);
}

QString RutaBibliotecaKYT11xx() {
  const QString cfg = QDir(CarpetaPrograma()).filePath(QStringLiteral("cfg.xml"));
  DocumentoXml doc;
  // A missing or unreadable cfg.xml gives an empty path, which the constructor refuses, so the
  // library stays unusable.
  if (!QFileInfo::exists(cfg) || !CfgXml_Cargar(doc, cfg)) return {};
  return CfgXml_Leer(doc, QStringLiteral("KYT11xxLibrary")).trimmed();
}
