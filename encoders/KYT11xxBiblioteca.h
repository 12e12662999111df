#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The calls of the KYT-11xx dispenser's vendor library that the driver makes, one virtual
// function each, so that a simulated dispenser can stand in for the device. Each command
// starts an operation of the dispenser; chk_res answers 1 once it has completed and then
// fills the response bytes, their count and the command's error number (0 = success).
class InterfazKYT11xx {
 public:
  virtual ~InterfazKYT11xx() = default;
  virtual qint16 EnablePort(const QByteArray& puerto, qint32 bits, qint32 paridad, qint32 parada, qint32 baudios,
                            qint32 control) = 0;
  virtual void DisablePort() = 0;
  virtual void model() = 0;
  virtual void mi_det() = 0;
  virtual void card_stk_mov(qint32 a, qint32 b) = 0;
  virtual void card_eject() = 0;
  virtual void mi_sel_key(qint32 tipo) = 0;
  virtual void mi_cng_tm_key(qint32 sector, const quint8* clave12) = 0;
  virtual void mi_wt_blk(qint32 sector, qint32 bloque, const quint8* datos) = 0;
  // res: 301 bytes; prc: 11 bytes.
  virtual qint32 chk_res(quint8* res, qint32* len, quint8* prc, qint32* error) = 0;
  virtual void delay(qint32 unidades) = 0;
};

// The vendor's shared object, loaded from an absolute path (cfg.xml KYT11xxLibrary). A
// path that is not absolute, a file that does not load or lacks a symbol leaves it
// unusable: the port never opens.
class BibliotecaKYT11xx final : public InterfazKYT11xx {
 public:
  explicit BibliotecaKYT11xx(const QString& ruta);
  ~BibliotecaKYT11xx() override;
  Q_DISABLE_COPY_MOVE(BibliotecaKYT11xx)

  bool Cargada() const { return cargada_; }

  qint16 EnablePort(const QByteArray& puerto, qint32 bits, qint32 paridad, qint32 parada, qint32 baudios,
                    qint32 control) override;
  void DisablePort() override;
  void model() override;
  void mi_det() override;
  void card_stk_mov(qint32 a, qint32 b) override;
  void card_eject() override;
  void mi_sel_key(qint32 tipo) override;
  void mi_cng_tm_key(qint32 sector, const quint8* clave12) override;
  void mi_wt_blk(qint32 sector, qint32 bloque, const quint8* datos) override;
  qint32 chk_res(quint8* res, qint32* len, quint8* prc, qint32* error) override;
  void delay(qint32 unidades) override;

 private:
  void* modulo_ = nullptr;
  bool cargada_ = false;
  short (*enable_)(const char*, int, int, int, int, int) = nullptr;
  int (*disable_)() = nullptr;
  int (*model_)() = nullptr;
  int (*det_)() = nullptr;
  int (*mov_)(int, int) = nullptr;
  int (*eject_)() = nullptr;
  int (*selKey_)(int) = nullptr;
  int (*cngKey_)(int, unsigned char*) = nullptr;
  int (*wtBlk_)(int, int, unsigned char*) = nullptr;
  int (*chk_)(unsigned char*, int*, unsigned char*, int*) = nullptr;
  void (*delay_)(int) = nullptr;
};

QString RutaBibliotecaKYT11xx();
