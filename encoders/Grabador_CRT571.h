#pragma once

#include "shared/CadenaHex.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

class InterfazCRT571;

// A CRT-571 card dispenser: a stacker, an RF position where the card is read and written,
// a front gate and an error bin. Each command is a command code (CM), a parameter code
// (PM) and optional data sent through the vendor library; each reply is a reply type,
// three status bytes and optional data. Nothing raises: callers read HayError() after
// each call.
class Grabador_CRT571 final {
 public:
  // Sw1Sw2 after a block read answered without the whole block (no reply, the status word
  // alone, fewer than 16 data bytes); HayError() is then True.
  static constexpr const char* kRespuestaCorta = "ERRORSHORTREPLY";

  // The library the dispenser talks through (not owned; must outlive the object).
  explicit Grabador_CRT571(InterfazCRT571* biblioteca);
  Q_DISABLE_COPY_MOVE(Grabador_CRT571)

  void AutorizarTarjeta(int sector);
  // Re-keys a sector: its new trailer and, when the key type changes, the card selected
  // again and the sector opened with the new key. When a check is given, that login goes
  // ahead only if the check takes the card that answered the selection (it says why not in
  // its own result); nothing is sent to a card it refuses.
  void CambiarPwd(int sector, const CadenaHex& clave, const QString& tipo,
                  const std::function<bool()>& aceptaSeleccion = {});
  void Conectar();
  void IniciarGrabador();
  void PosicionarTarjeta();
  void TarjetaSacar();
  void TarjetaBandejaError();
  void TarjetaExpulsar();
  void ConectarTarjeta();
  void Desconectar();
  void Resetear() { IniciarGrabador(); }
  void GrabarBloque(int sector, int bloque, const CadenaHex& datos);
  CadenaHex LeerBloque(int sector, int bloque);

  bool Conectado() const { return conectado_; }
  bool Sonidos() const { return sonidos_; }
  bool Luces() const { return luces_; }
  qint32 Handle() const { return handle_; }
  bool HayError() const;
  QString TipoKey() const { return tipoKey_; }
  void TipoKey(const QString& tipo) { tipoKey_ = tipo; }
  QString Puerto() const { return puerto_; }
  void Puerto(const QString& puerto) { puerto_ = puerto; }
  qint32 Baudios() const { return baudios_; }
  void Baudios(qint32 baudios) { baudios_ = baudios; }
  QString TarjetaNombre() const { return tarjetaNombre_; }
  QString Sw1Sw2() const { return sw1sw2_; }
  QString GrabadorNombre() const { return grabadorNombre_; }
  qint32 TarjetaTipo() const { return tarjetaTipo_; }
  const CadenaHex& TarjetaUID() const { return tarjetaUID_; }
  CadenaHex& TarjetaKey() { return tarjetaKey_; }
  QString TextoError() const;
  QString TextoResultado() const { return {}; }
  quint8 UltimoError() const { return replyType_; }
  qint32 UltimoResultado() const { return ultimoResultado_; }
  int UltimoSector() const { return ultimoSector_; }
  // The status bytes of the last reply (St0 "2": a card at the RF position; St2 "1": the
  // error bin is full).
  quint8 St0() const { return st0_; }
  quint8 St2() const { return st2_; }

 private:
  void IniciaEstado();
  void LimpiaComando();
  void ConsultaEstado();
  void Envia(quint8 cm, quint8 pm, std::initializer_list<quint8> datos = {});
  void RespuestaASw();
  void OlvidaTarjeta();

  InterfazCRT571* biblioteca_;
  bool conectado_ = false;
  QString puerto_;
  qint32 baudios_ = 0;
  qint32 handle_ = 0;
  QString grabadorNombre_;
  qint32 ultimoResultado_ = 0;
  quint8 replyType_ = 0, st0_ = 0, st1_ = 0, st2_ = 0;
  quint8 cm_ = 0, pm_ = 0;
  std::array<quint8, 1025> tx_{};
  qint32 txLen_ = 0;
  std::array<quint8, 1025> rx_{};
  qint32 rxLen_ = 0;
  QString sw1sw2_;
  int ultimoSector_ = 255;
  QString tipoKey_ = QStringLiteral("A");
  CadenaHex tarjetaKey_;
  CadenaHex tarjetaUID_;
  qint32 tarjetaTipo_ = 9999;
  QString tarjetaNombre_;
  bool sonidos_ = true, luces_ = true;
};
