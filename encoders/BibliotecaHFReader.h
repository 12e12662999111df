#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The library of the ACM218 network reader, as this program uses it: exactly the calls
// the reader class makes, their arguments and results (0 success, else the library's
// result code). dirCom is the reader's device address, which every call may change; the
// card commands leave their own error byte in error. A site with a build of the library
// for this platform names its absolute path in the settings file; tests put a simulated
// reader behind it.
class BibliotecaHFReader {
 public:
  virtual ~BibliotecaHFReader() = default;
  virtual qint32 OpenNetPort(qint32 puerto, const char* ip, quint8* dirCom, qint32* manejador) = 0;
  virtual qint32 ChangeTo14443A(quint8* dirCom, qint32 manejador) = 0;
  virtual qint32 OpenRf(quint8* dirCom, qint32 manejador) = 0;
  virtual qint32 ISO14443ARequest(quint8* dirCom, quint8 modo, quint8* tipoEtiqueta, quint8* error,
                                  qint32 manejador) = 0;
  virtual qint32 ISO14443AAnticoll(quint8* dirCom, quint8 reservado, quint8* uid, quint8* error, qint32 manejador) = 0;
  virtual qint32 ISO14443ASelect(quint8* dirCom, quint8* uid, quint8* tamano, quint8* error, qint32 manejador) = 0;
  // tipoClave 0 key A, 1 key B; the sector number itself, not a block.
  virtual qint32 ISO14443AAuthKey(quint8* dirCom, quint8 tipoClave, quint8 sector, const quint8* clave, quint8* error,
                                  qint32 manejador) = 0;
  virtual qint32 ISO14443ARead(quint8* dirCom, quint8 bloque, quint8* datos, quint8* error, qint32 manejador) = 0;
  virtual qint32 ISO14443AWrite(quint8* dirCom, quint8 bloque, const quint8* datos, quint8* error,
                                qint32 manejador) = 0;
  virtual qint32 SetBeep(quint8* dirCom, quint8 a, quint8 b, quint8 c, qint32 manejador) = 0;
  virtual qint32 SetLED(quint8* dirCom, quint8 a, quint8 b, quint8 c, qint32 manejador) = 0;
  virtual qint32 CloseRf(quint8* dirCom, qint32 manejador) = 0;
  virtual qint32 CloseNetPort(qint32 manejador) = 0;
};

// Binds the interface to a shared object exporting those functions under their names.
// Only an absolute path is taken (a bare name would be searched for along the loader's
// path); nullptr, with the reason in error, when it does not load or lacks a function.
std::unique_ptr<BibliotecaHFReader> CargaBibliotecaHFReader(const QString& ruta, QString* error = nullptr);
