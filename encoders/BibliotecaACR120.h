#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The reader library of the ACR120 encoder, as this program uses it: exactly the calls the
// driver makes, with their arguments and results. The vendor ships the library only for
// another platform; a site that has a build of it for this one names its absolute path in
// the settings file (key "ACR120Library"), and tests put a simulated reader behind it.
//
// Results: 0 success; a negative value is the library's failure code. Open answers the
// handle (0 for an open reader; a positive value is no open reader).
class BibliotecaACR120 {
 public:
  virtual ~BibliotecaACR120() = default;
  virtual qint16 Open(qint16 puerto) = 0;
  virtual qint16 Close(qint16 manejador) = 0;
  // tipoEtiqueta: 2 or FF Mifare 1K, 3 Mifare 4K, 5 Ultralight; serie: up to 11 bytes.
  virtual qint16 Select(qint16 manejador, quint8* tipoEtiqueta, quint8* longitudSerie, quint8* serie) = 0;
  // grupo: the sector's first 4-block group; tipoClave AA key A, BB key B; claveGuardada 0
  // (the key comes with the call).
  virtual qint16 Login(qint16 manejador, quint8 grupo, quint8 tipoClave, quint8 claveGuardada, const quint8* clave) = 0;
  virtual qint16 Read(qint16 manejador, quint8 bloque, quint8* datos) = 0;
  virtual qint16 Write(qint16 manejador, quint8 bloque, const quint8* datos) = 0;
};

// Binds the interface to a shared object that exports the library's C functions
// (ACR120_Open, ACR120_Close, ACR120_Select, ACR120_Login, ACR120_Read, ACR120_Write).
// The path must be absolute: a bare name would be looked up along the loader's search
// path, where any folder could supply a library of that name. nullptr, with the reason in
// error, when the path is not absolute, the object does not load, or a function is missing.
std::unique_ptr<BibliotecaACR120> CargaBibliotecaACR120(const QString& ruta, QString* error = nullptr);
