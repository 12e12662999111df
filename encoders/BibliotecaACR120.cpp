/*
 * Loads the ACR120 shared object at run time and presents its C functions as a BibliotecaACR120.
 * The factory checks the path, builds the wrapper and has it bind its function pointers; after
 * that each virtual call goes straight through its pointer, with arguments and result unchanged.
 */
#include "encoders/BibliotecaACR120.h"
#include "platform/BibliotecaDinamica.h"

#include <QDir>

#include <cstdint>
#include <type_traits>

namespace {

// The exported C functions, with the argument widths the driver relies on.
using FnOpen = int16_t (*)(int16_t);
using FnClose = int16_t (*)(int16_t);
using FnSelect = int16_t (*)(int16_t, uint8_t*, uint8_t*, uint8_t*);
using FnLogin = int16_t (*)(int16_t, uint8_t, uint8_t, uint8_t, const uint8_t*);
using FnRead = int16_t (*)(int16_t, uint8_t, uint8_t*);
using FnWrite = int16_t (*)(int16_t, uint8_t, const uint8_t*);

// The pointers are null until Carga succeeds and the calls don't test them, so an object may be
// handed out only after that.
class BibliotecaCargada final : public BibliotecaACR120 {
 public:
  explicit BibliotecaCargada(const QString& ruta) : lib_(ruta) {}

  bool Carga(QString* error) {
    if (!AbreBiblioteca(lib_, error)) return false;
    // Symbols are looked up by name alone: a function whose real signature differs from its alias
    // still binds, and fails only when called.
    ResolutorBiblioteca busca(lib_, error);
    busca(open_, "ACR120_Open");
    busca(close_, "ACR120_Close");
    busca(select_, "ACR120_Select");
    busca(login_, "ACR120_Login");
    busca(read_, "ACR120_Read");
    busca(write_, "ACR120_Write");
    return busca.Completa();
  }

  qint16 Open(qint16 puerto) override { return open_(puerto); }
  qint16 Close(qint16 h) override { return close_(h); }
  qint16 Select(qint16 h, quint8* tipo, quint8* longitud, quint8* serie) override {
    return select_(h, tipo, longitud, serie);
  }
  qint16 Login(qint16 h, quint8 grupo, quint8 tipoClave, quint8 guardada, const quint8* clave) override {
    return login_(h, grupo, tipoClave, guardada, clave);
  }
  qint16 Read(qint16 h, quint8 bloque, quint8* datos) override { return read_(h, bloque, datos); }
  qint16 Write(qint16 h, quint8 bloque, const quint8* datos) override { return write_(h, bloque, datos); }

 private:
  QLibrary lib_;
  FnOpen open_ = nullptr;
  FnClose close_ = nullptr;
  FnSelect select_ = nullptr;
  FnLogin login_ = nullptr;
  FnRead read_ = nullptr;
  FnWrite write_ = nullptr;
};

}  // namespace

// A path such as "lib.so" is refused before any load is tried, while "/opt/lib.so" goes on to the
// loader.
std::unique_ptr<BibliotecaACR120> CargaBibliotecaACR120(const QString& ruta, QString* error) {
  if (ruta.isEmpty() || !QDir::isAbsolutePath(ruta)) {
    if (error) *error = QStringLiteral("the ACR120 library path must be absolute: \"%1\"").arg(ruta);
    return nullptr;
  }
  auto lib = std::make_unique<BibliotecaCargada>(ruta);
  // On failure the partly bound object is destroyed here, and the caller gets only nullptr and the
  // reason left by Carga.
  if (!lib->Carga(error)) return nullptr;
  return lib;
}
