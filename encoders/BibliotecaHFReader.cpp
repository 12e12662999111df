/*
 * Loads the network reader's shared object at run time and exposes its C functions through
 * BibliotecaHFReader. The factory accepts an absolute path, creates the wrapper and returns it
 * only once every function is bound. From then on the wrapper keeps no reader state: the device
 * address and the connection handle belong to the caller and travel with the calls.
 */
#include "encoders/BibliotecaHFReader.h"
#include "platform/BibliotecaDinamica.h"

#include <QDir>

#include <cstdint>
#include <type_traits>

namespace {

using u8 = uint8_t;
using FnOpenNetPort = int32_t (*)(int32_t, const char*, u8*, int32_t*);
using FnDir = int32_t (*)(u8*, int32_t);
using FnRequest = int32_t (*)(u8*, u8, u8*, u8*, int32_t);
using FnAnticoll = int32_t (*)(u8*, u8, u8*, u8*, int32_t);
using FnSelect = int32_t (*)(u8*, u8*, u8*, u8*, int32_t);
using FnAuthKey = int32_t (*)(u8*, u8, u8, const u8*, u8*, int32_t);
using FnRead = int32_t (*)(u8*, u8, u8*, u8*, int32_t);
using FnWrite = int32_t (*)(u8*, u8, const u8*, u8*, int32_t);
using FnTres = int32_t (*)(u8*, u8, u8, u8, int32_t);
using FnClose = int32_t (*)(int32_t);

// Each override is a plain pass-through, so result codes, error bytes and output buffers reach the
// caller just as the library leaves them. No pointer is checked before use, which is why Carga
// must have returned true first.
class HFReaderCargado final : public BibliotecaHFReader {
 public:
  explicit HFReaderCargado(const QString& ruta) : lib_(ruta) {}

  bool Carga(QString* error) {
    if (!AbreBiblioteca(lib_, error)) return false;
    ResolutorBiblioteca busca(lib_, error);
    // The names must match the exports exactly. Several pointers share one type, so binding, say,
    // openRf_ to "CloseRf" would compile and load without complaint and only misbehave at the
    // reader.
    busca(openNetPort_, "OpenNetPort");
    busca(changeTo14443A_, "ChangeTo14443A");
    busca(openRf_, "OpenRf");
    busca(request_, "ISO14443ARequest");
    busca(anticoll_, "ISO14443AAnticoll");
    busca(select_, "ISO14443ASelect");
    busca(authKey_, "ISO14443AAuthKey");
    busca(read_, "ISO14443ARead");
    busca(write_, "ISO14443AWrite");
    busca(setBeep_, "SetBeep");
    busca(setLED_, "SetLED");
    busca(closeRf_, "CloseRf");
    busca(closeNetPort_, "CloseNetPort");
    return busca.Completa();
  }

  // The handle comes back through h, not as the return value, which is the result code; the later
  // calls take that handle as their last argument.
  qint32 OpenNetPort(qint32 p, const char* ip, quint8* d, qint32* h) override { return openNetPort_(p, ip, d, h); }
  qint32 ChangeTo14443A(quint8* d, qint32 h) override { return changeTo14443A_(d, h); }
  qint32 OpenRf(quint8* d, qint32 h) override { return openRf_(d, h); }
  qint32 ISO14443ARequest(quint8* d, quint8 m, quint8* t, quint8* e, qint32 h) override {
    return request_(d, m, t, e, h);
  }
  qint32 ISO14443AAnticoll(quint8* d, quint8 r, quint8* u, quint8* e, qint32 h) override {
    return anticoll_(d, r, u, e, h);
  }
  qint32 ISO14443ASelect(quint8* d, quint8* u, quint8* s, quint8* e, qint32 h) override { return select_(d, u, s, e, h); }
  // The type t comes before the sector s and both are quint8, so swapping them would compile: key
  // B on sector 5 is t = 1, s = 5.
  qint32 ISO14443AAuthKey(quint8* d, quint8 t, quint8 s, const quint8* k, quint8* e, qint32 h) override {
    return authKey_(d, t, s, k, e, h);
  }
  qint32 ISO14443ARead(quint8* d, quint8 b, quint8* x, quint8* e, qint32 h) override { return read_(d, b, x, e, h); }
  qint32 ISO14443AWrite(quint8* d, quint8 b, const quint8* x, quint8* e, qint32 h) override {
    return write_(d, b, x, e, h);
  }
  qint32 SetBeep(quint8* d, quint8 a, quint8 b, quint8 c, qint32 h) override { return setBeep_(d, a, b, c, h); }
  qint32 SetLED(quint8* d, quint8 a, quint8 b, quint8 c, qint32 h) override { return setLED_(d, a, b, c, h); }
  qint32 CloseRf(quint8* d, qint32 h) override { return closeRf_(d, h); }
  // Takes the handle alone, unlike the other calls on an open connection, which also carry the
  // device address.
  qint32 CloseNetPort(qint32 h) override { return closeNetPort_(h); }

 private:
  QLibrary lib_;
  FnOpenNetPort openNetPort_ = nullptr;
  // These three take just the address and the handle, so they share one function type.
  FnDir changeTo14443A_ = nullptr, openRf_ = nullptr, closeRf_ = nullptr;
  FnRequest request_ = nullptr;
  FnAnticoll anticoll_ = nullptr;
  FnSelect select_ = nullptr;
  FnAuthKey authKey_ = nullptr;
  FnRead read_ = nullptr;
  FnWrite write_ = nullptr;
  FnTres setBeep_ = nullptr, setLED_ = nullptr;
  FnClose closeNetPort_ = nullptr;
};

}  // namespace

std::unique_ptr<BibliotecaHFReader> CargaBibliotecaHFReader(const QString& ruta, QString* error) {
  // The error pointer is optional, so it is tested before the reason is stored.
  if (ruta.isEmpty() || !QDir::isAbsolutePath(ruta)) {
    if (error) *error = QStringLiteral("the HFReader library path must be absolute: \"%1\"").arg(ruta);
    return nullptr;
  }
  auto lib = std::make_unique<HFReaderCargado>(ruta);
  // One missing function rejects the whole library, so a caller never holds an object with a null
  // entry.
  if (!lib->Carga(error)) return nullptr;
  return lib;
}
