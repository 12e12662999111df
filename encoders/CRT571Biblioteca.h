#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The three calls of the CRT-571 dispenser's vendor library that Grabador_CRT571 makes,
// one virtual function each, so that a simulated dispenser can stand in for the device.
// The arguments and results are exactly those the class relies on: a handle above 0 is
// an open link; ExecuteCommand answers 0 when the exchange took place and fills the
// reply type, the three status bytes and the reply data.
class InterfazCRT571 {
 public:
  virtual ~InterfazCRT571() = default;
  virtual qint32 CommOpenWithBaut(const QByteArray& puerto, qint32 baudios) = 0;
  virtual qint32 ExecuteCommand(qint32 handle, quint8 direccion, quint8 cm, quint8 pm, qint32 txLen, const quint8* tx,
                                quint8* replyType, quint8* st0, quint8* st1, quint8* st2, qint32* rxLen,
                                quint8* rx) = 0;
  virtual qint32 CommClose(qint32 handle) = 0;
};

// The vendor's shared object, loaded from an absolute path. A path that is not absolute,
// a file that does not load or lacks one of the three symbols leaves the library unusable:
// every open then fails (handle 0), so the dispenser reports its open failure.
// The port name "COMn" is handed to the library as the device it stands for on this
// system (RutaPuertoCOM).
class BibliotecaCRT571 final : public InterfazCRT571 {
 public:
  explicit BibliotecaCRT571(const QString& ruta);
  ~BibliotecaCRT571() override;
  Q_DISABLE_COPY_MOVE(BibliotecaCRT571)

  bool Cargada() const { return open_ != nullptr && ejecuta_ != nullptr && cierra_ != nullptr; }
  QString Error() const { return error_; }

  qint32 CommOpenWithBaut(const QByteArray& puerto, qint32 baudios) override;
  qint32 ExecuteCommand(qint32 handle, quint8 direccion, quint8 cm, quint8 pm, qint32 txLen, const quint8* tx,
                        quint8* replyType, quint8* st0, quint8* st1, quint8* st2, qint32* rxLen, quint8* rx) override;
  qint32 CommClose(qint32 handle) override;

 private:
  using FnOpen = int (*)(const char*, unsigned int);
  using FnEjecuta = int (*)(int, unsigned char, unsigned char, unsigned char, int, unsigned char*, unsigned char*,
                            unsigned char*, unsigned char*, unsigned char*, int*, unsigned char*);
  using FnCierra = int (*)(int);
  void* modulo_ = nullptr;
  FnOpen open_ = nullptr;
  FnEjecuta ejecuta_ = nullptr;
  FnCierra cierra_ = nullptr;
  QString error_;
};

// The device a serial port name "COMn" stands for: the file or link "COMn" in the program
// folder when it exists, else /dev/ttyS<n-1>. Any other name is returned unchanged.
QString RutaPuertoCOM(const QString& nombre);

// The absolute path of the CRT-571 library from cfg.xml (key CRT571Library); empty when
// not set.
QString RutaBibliotecaCRT571();
