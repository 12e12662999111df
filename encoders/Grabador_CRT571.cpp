/*
 * Turns card operations into CM/PM commands for the dispenser and keeps the outcome of the latest
 * one in shared fields. Most commands pass through Envia, which clears the old outcome, sends, and
 * bounds the reply length; the block write builds its own frame so that it can check a trailer
 * first. HayError then weighs the status word, the reply type and the library result together, so
 * it has to be read before the next command wipes them. A card is handled in order: open the port,
 * bring the card to the RF position, select it, authorise a sector, then read or write its blocks.
 */
#include "encoders/Grabador_CRT571.h"

#include "encoders/CambioClaveSector.h"
#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/CRT571Biblioteca.h"
#include "encoders/OperacionesTarjeta.h"

namespace {
constexpr quint8 kPositiva = 'P';
}

Grabador_CRT571::Grabador_CRT571(InterfazCRT571* biblioteca) : biblioteca_(biblioteca) { IniciaEstado(); }

// Port and speed are left alone, so Conectar can reopen the same port after Desconectar. The last
// result stays too, which lets the outcome of CommClose survive the reset.
void Grabador_CRT571::IniciaEstado() {
  handle_ = 0;
  conectado_ = false;
  grabadorNombre_.clear();
  sonidos_ = luces_ = true;
  tarjetaUID_ = CadenaHex();
  tarjetaKey_ = CadenaHex();
  tipoKey_ = QStringLiteral("A");
  tarjetaTipo_ = 9999;
  tarjetaNombre_.clear();
  ultimoSector_ = 255;
  sw1sw2_.clear();
}

// The status bytes are not cleared: they hold the previous reply's values until the library writes
// new ones.
void Grabador_CRT571::LimpiaComando() {
  sw1sw2_.clear();
  replyType_ = 0;
  ultimoResultado_ = 0;
  cm_ = pm_ = 0;
  txLen_ = 0;
  tx_.fill(0);
}

void Grabador_CRT571::Envia(quint8 cm, quint8 pm, std::initializer_list<quint8> datos) {
  LimpiaComando();
  cm_ = cm;
  pm_ = pm;
  for (quint8 b : datos) tx_[static_cast<size_t>(txLen_++)] = b;
  // Zeroed before the send, so without a library the callers see a length of 0, which they take as
  // no reply.
  rxLen_ = 0;
  if (biblioteca_ == nullptr) {
    ultimoResultado_ = -1;
    return;
  }
  ultimoResultado_ = biblioteca_->ExecuteCommand(handle_, 0, cm_, pm_, txLen_, tx_.data(), &replyType_, &st0_, &st1_,
                                                 &st2_, &rxLen_, rx_.data());
  // A library that reports more than the buffer holds is cut to it.
  rxLen_ = qBound(0, rxLen_, static_cast<qint32>(rx_.size()));
}

// Appends to sw1sw2_, so it relies on LimpiaComando having emptied it. The bytes 90 00 become
// "9000", the one non-empty text HayError accepts.
void Grabador_CRT571::RespuestaASw() {
  for (qint32 i = 0; i < rxLen_; ++i)
    sw1sw2_ += QStringLiteral("%1").arg(rx_[static_cast<size_t>(i)], 2, 16, QLatin1Char('0')).toUpper();
}

// Key and key type stay, ready for the next card.
void Grabador_CRT571::OlvidaTarjeta() {
  tarjetaUID_ = CadenaHex();
  tarjetaTipo_ = 9999;
  tarjetaNombre_.clear();
}

// An empty status word and a reply type of 0 are no errors in themselves, since some commands set
// neither; the library result must still be 0.
bool Grabador_CRT571::HayError() const {
  return (!sw1sw2_.isEmpty() && sw1sw2_ != u"9000") || (replyType_ != 0 && replyType_ != kPositiva) ||
         ultimoResultado_ != 0;
}

void Grabador_CRT571::Conectar() {
  if (conectado_) return;
  replyType_ = kPositiva;
  // Stays in place unless a handle above 0 comes back, so a failed or skipped open is seen by
  // HayError through this value alone.
  ultimoResultado_ = 9999;
  if (!puerto_.isEmpty() && baudios_ > 0 && biblioteca_ != nullptr)
    handle_ = biblioteca_->CommOpenWithBaut(puerto_.toLatin1(), baudios_);
  if (handle_ > 0) {
    conectado_ = true;
    ultimoResultado_ = 0;
  } else {
    handle_ = 0;
    conectado_ = false;
  }
}

void Grabador_CRT571::Desconectar() {
  if (!conectado_) return;
  // Only the low 16 bits count and they are read as signed: 0xFFFF is kept as -1. The close must
  // come before IniciaEstado, which zeroes the handle.
  ultimoResultado_ = biblioteca_ != nullptr ? static_cast<qint16>(biblioteca_->CommClose(handle_) & 0xFFFF) : 0;
  IniciaEstado();
}

void Grabador_CRT571::ConsultaEstado() {
  Envia(0x31, 0x31);
  if (rxLen_ == 0) OlvidaTarjeta();
}

void Grabador_CRT571::IniciarGrabador() {
  // The status of the reply before this one chooses the kind of initialisation.
  const quint8 pm = st2_ == '0' ? 0x33 : 0x37;
  Envia(0x30, pm);
  // A reply without data keeps the name read earlier.
  if (rxLen_ > 0) {
    grabadorNombre_.clear();
    for (qint32 i = 0; i < rxLen_; ++i) grabadorNombre_ += QChar(rx_[static_cast<size_t>(i)]);
  }
}

void Grabador_CRT571::PosicionarTarjeta() {
  // Refreshes the status bytes that the two tests below depend on; without it they would judge an
  // older reply.
  ConsultaEstado();
  if (st2_ == '1') {
    sw1sw2_ = QStringLiteral("ERRORCARDBINFULL");
    return;
  }
  // A card already at the RF position needs no move, and no second one is fed.
  if (st0_ == '2') return;
  Envia(0x32, 0x32);
  if (rxLen_ > 0)
    RespuestaASw();
  else
    OlvidaTarjeta();
}

void Grabador_CRT571::TarjetaSacar() {
  Envia(0x32, 0x30);
  if (rxLen_ == 0) OlvidaTarjeta();
}

void Grabador_CRT571::TarjetaBandejaError() {
  Envia(0x32, 0x33);
  if (rxLen_ == 0) OlvidaTarjeta();
}

void Grabador_CRT571::TarjetaExpulsar() {
  Envia(0x32, 0x39);
  if (rxLen_ == 0) OlvidaTarjeta();
}

void Grabador_CRT571::ConectarTarjeta() {
  // Emptied first, so a selection that gets no answer cannot leave the previous card's UID behind.
  tarjetaUID_ = CadenaHex();
  Envia(0x60, 0x30, {0x41, 0x42});
  if (rxLen_ == 0) return;
  // Byte 2 gives the card type, byte 3 the UID length, and the UID starts at byte 4. At least 4
  // bytes are needed for those reads, and this also keeps n below from going negative: a stated
  // length of 7 in an 8-byte reply gives 4.
  const bool conTarjeta = rx_[0] == 0x4D && rxLen_ >= 4;
  const TipoTarjetaMifare tipo = conTarjeta ? TipoTarjetaPorATQA(rx_[2]) : TipoTarjetaMifare{};
  tarjetaTipo_ = tipo.tipo;
  tarjetaNombre_ = tipo.nombre;
  if (!conTarjeta) return;
  // A UID length past the reply is cut to the bytes that came.
  const qint32 n = qMin<qint32>(rx_[3], rxLen_ - 4);
  QByteArray uid;
  for (qint32 i = 0; i < n; ++i) uid.append(static_cast<char>(rx_[static_cast<size_t>(4 + i)]));
  tarjetaUID_.TabByte(uid);
}

void Grabador_CRT571::AutorizarTarjeta(int sector) {
  const QByteArray k = tarjetaKey_.TabByte();
  // A key shorter than six bytes is filled with zeros instead of being read past its end; bytes
  // after the sixth are not sent.
  const auto b = [&](int i) { return i < k.size() ? static_cast<quint8>(k[i]) : quint8{0}; };
  Envia(0x60, 0x33,
        {0x00, 0x20, static_cast<quint8>(tipoKey_ == u"A" ? 0x00 : 0x01), static_cast<quint8>(sector), 0x06, b(0), b(1),
         b(2), b(3), b(4), b(5)});
  RespuestaASw();
  // 255 marks that no sector is open, so a failed login also forgets the sector opened before.
  ultimoSector_ = HayError() ? 255 : sector;
}

CadenaHex Grabador_CRT571::LeerBloque(int sector, int bloque) {
  CadenaHex resultado;
  Envia(0x60, 0x33, {0x00, 0xB0, static_cast<quint8>(sector), static_cast<quint8>(bloque), 0x01});
  if (ultimoResultado_ != 0) return resultado;
  // A whole answer is the block's 16 bytes and the status word 90 00. No reply, the status
  // word alone, a byte short or another status word is a failure, never a block.
  if (rxLen_ >= 18 && rx_[16] == 0x90 && rx_[17] == 0x00) {
    resultado.TabByte(QByteArray(reinterpret_cast<const char*>(rx_.data()), 16));
    return resultado;
  }
  // A full reply with another status word reports it, so 63 00 gives "6300". A lone 90 00 is not
  // copied, because HayError would take it for success although no data came.
  if (rxLen_ >= 18)
    sw1sw2_ = QStringLiteral("%1%2").arg(rx_[16], 2, 16, QLatin1Char('0')).arg(rx_[17], 2, 16, QLatin1Char('0')).toUpper();
  else if (rxLen_ == 2 && !(rx_[0] == 0x90 && rx_[1] == 0x00))
    RespuestaASw();
  else
    sw1sw2_ = QString::fromLatin1(kRespuestaCorta);
  return resultado;
}

void Grabador_CRT571::GrabarBloque(int sector, int bloque, const CadenaHex& datos) {
  // The manufacturer block is never written.
  if (sector == 0 && bloque == 0) {
    ultimoResultado_ = 0;
    return;
  }
  QByteArray d = datos.TabByte();
  // Cuts or zero-fills to exactly 16 bytes, which the copy loop below counts on.
  d.resize(16, '\0');
  // Done before the trailer check, so a refusal is not mixed with the status word of an earlier
  // command.
  LimpiaComando();
  // A trailer whose access bits break the Mifare rule would lock its sector for good: the
  // bytes that would go out are checked, so a short key padded into one is refused too.
  if (TrailerQueBloquea(sector, bloque, d)) {
    ultimoResultado_ = ResultadoTarjeta::TrailerNoValido;
    return;
  }
  cm_ = 0x60;
  pm_ = 0x33;
  // Five header bytes and 16 data bytes make a frame of 21.
  const quint8 cabecera[] = {0x00, 0xD1, static_cast<quint8>(sector), static_cast<quint8>(bloque), 0x01};
  for (quint8 c : cabecera) tx_[static_cast<size_t>(txLen_++)] = c;
  for (int i = 0; i < 16; ++i) tx_[static_cast<size_t>(txLen_++)] = static_cast<quint8>(d[i]);
  rxLen_ = 0;
  ultimoResultado_ = biblioteca_ == nullptr ? -1
                                            : biblioteca_->ExecuteCommand(handle_, 0, cm_, pm_, txLen_, tx_.data(),
                                                                          &replyType_, &st0_, &st1_, &st2_, &rxLen_,
                                                                          rx_.data());
  rxLen_ = qBound(0, rxLen_, static_cast<qint32>(rx_.size()));
  if (ultimoResultado_ == 0) RespuestaASw();
}

void Grabador_CRT571::CambiarPwd(int sector, const CadenaHex& clave, const QString& tipo,
                                 const std::function<bool()>& aceptaSeleccion) {
  CambiaClaveSector(*this, sector, clave, tipo, aceptaSeleccion, true);
}

// Looks at the reply type alone: 'P' with status word "6300" still reads "success", so HayError
// decides whether the command worked.
QString Grabador_CRT571::TextoError() const {
  switch (replyType_) {
    case 'P':
      return QStringLiteral("success");
    case 'N':
      return QStringLiteral("failed");
    case 0x10:
      return QStringLiteral("Transmission error");
    case 0x20:
      return QStringLiteral("cancel order");
    case 0x30:
      return QStringLiteral("timeout");
    default:
      return {};
  }
}
