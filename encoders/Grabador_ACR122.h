#pragma once

#include "shared/CadenaHex.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

#include <PCSC/winscard.h>

// The PC/SC calls the ACR122 reader uses, one virtual function each so that a test can
// stand between the class and pcsc-lite (count handles, make a call fail). The base
// class is the real pcsc-lite.
class InterfazPCSC {
 public:
  virtual ~InterfazPCSC() = default;
  virtual LONG EstablishContext(DWORD ambito, SCARDCONTEXT* contexto);
  virtual LONG ListReaders(SCARDCONTEXT contexto, char* lectores, DWORD* longitud);
  virtual LONG Connect(SCARDCONTEXT contexto, const char* lector, DWORD modo, DWORD protocolos, SCARDHANDLE* tarjeta,
                       DWORD* protocolo);
  virtual LONG Status(SCARDHANDLE tarjeta, BYTE* atr, DWORD* longitudAtr);
  virtual LONG Transmit(SCARDHANDLE tarjeta, const SCARD_IO_REQUEST* envio, const BYTE* datos, DWORD longitud,
                        BYTE* respuesta, DWORD* longitudRespuesta);
  virtual LONG Disconnect(SCARDHANDLE tarjeta, DWORD disposicion);
  virtual LONG ReleaseContext(SCARDCONTEXT contexto);
};

// An ACR122 contactless reader reached through PC/SC: it chooses the reader, selects the
// card, tells its kind from the ATR, and carries key loads, sector logins and block reads
// and writes as the reader's pseudo-APDUs. The outcome of each step stays in the result
// properties; callers test HayError() after each call.
class Grabador_ACR122 final {
 public:
  // pcsc-lite's return codes, read as the 32-bit values they are (its LONG is 64 bits wide).
  static constexpr quint32 kBaseErroresPCSC = 0x80100000u;
  // The last result of an answer that carries no usable result: no status word (or one
  // that reads as no number), and a block read whose answer came without its 16 bytes.
  static constexpr qint32 kRespuestaSinPalabra = 9999;
  static constexpr qint32 kBloqueIncompleto = 9998;

  explicit Grabador_ACR122(InterfazPCSC* pcsc = nullptr);
  ~Grabador_ACR122();
  Q_DISABLE_COPY_MOVE(Grabador_ACR122)

  void Conectar();
  void ConectarTarjeta();
  void Desconectar();
  void AutorizarTarjeta(int sector);
  void GrabarBloque(int sector, int bloque, const CadenaHex& datos);
  CadenaHex LeerBloque(int sector, int bloque);
  // Re-keys a sector: its new trailer, then the card selected again and the sector opened
  // with the new key. The selection is the reader's word for which card answers now: when
  // a check is given, the login goes ahead only if the check takes that card (it says why
  // not in its own result); nothing is sent to a card it refuses.
  void CambiarPwd(int sector, const CadenaHex& clave, const QString& tipo,
                  const std::function<bool()>& aceptaSeleccion = {});

  bool HayError();
  qint16 UltimoResultado();
  qint32 UltimoResultadoLONG() const { return ultimoResultadoLONG_; }
  QString TextoResultado();
  static QString GetScardErrMsgLONG(qint32 codigo);
  static QString GetScardErrMsgINT(qint16 codigo);
  // The short form of a PC/SC code or a status-word result.
  static qint16 ResultadoCorto(qint32 codigo);

  bool Conectado() const { return conectado_; }
  bool Sonidos() const { return true; }
  bool Luces() const { return true; }
  QString TipoKey() const { return tipoKey_; }
  void TipoKey(const QString& tipo) { tipoKey_ = tipo; }
  CadenaHex& TarjetaKey() { return tarjetaKey_; }
  const CadenaHex& TarjetaUID() const { return tarjetaUID_; }
  qint32 TarjetaTipo() const { return tarjetaTipo_; }
  QString TarjetaNombre() const { return tarjetaNombre_; }
  QString TarjetaNombreCompleto() const { return tarjetaNombreCompleto_; }
  QString GrabadorNombre() const { return grabadorNombre_; }
  void GrabadorNombre(const QString& nombre) { grabadorNombre_ = nombre; }
  QString GrabadorNombreCompleto() const { return grabadorNombreCompleto_; }
  int UltimoSector() const { return ultimoSector_; }
  QStringList Lectores() const { return lectores_; }

  // Kind and names from an ATR (exposed for the table of ATRs).
  void InterpretaATR(const QByteArray& atr);

 private:
  enum class Peticion { Normal, UID };
  void IniciaEstado();
  LONG Transmitir(Peticion tipo, DWORD longitudRespuesta);
  void SeparaLectores(const QByteArray& buffer);
  void EligeLector();
  void RefrescaResultado() { ultimoResultado_ = ResultadoCorto(ultimoResultadoLONG_); }
  void LimpiaBuffers();
  void Anota(LONG codigo) { ultimoResultadoLONG_ = static_cast<qint32>(static_cast<quint32>(codigo)); }
  QString PalabraEstado(DWORD recibidos) const;
  void ResultadoDePalabra(const QString& sw);
  void SueltaTarjeta();
  void SueltaContexto();

  InterfazPCSC* pcsc_;
  bool conectado_ = false;
  QString grabadorNombre_;
  QString grabadorNombreCompleto_;
  qint32 ultimoResultadoLONG_ = 0;
  qint16 ultimoResultado_ = 0;
  int ultimoSector_ = 255;
  QString tipoKey_ = QStringLiteral("A");
  CadenaHex tarjetaKey_;
  CadenaHex tarjetaUID_;
  qint32 tarjetaTipo_ = 9999;
  QString tarjetaNombre_;
  QString tarjetaNombreCompleto_;
  QStringList lectores_{QString()};
  int indiceLector_ = 0;
  SCARDCONTEXT contexto_ = 0;
  bool hayContexto_ = false;
  SCARDHANDLE tarjeta_ = 0;
  bool hayTarjeta_ = false;
  DWORD protocolo_ = 0;
  bool respuestaUID_ = false;
  BYTE envio_[256] = {};
  DWORD longitudEnvio_ = 0;
  BYTE recibido_[256] = {};
  DWORD longitudRecibido_ = 0;
};
