/*
 * Drives a network card reader through the HFReader library, from opening the link to reading and
 * writing Mifare blocks. The address and port must be set before Conectar; then ConectarTarjeta
 * selects a card, AutorizarTarjeta logs in to a sector, and LeerBloque or GrabarBloque work on its
 * blocks. Methods return no status: each leaves its outcome in ultimoResultado_, with the reader's
 * error byte in ultimoError_ for card commands, so a caller must look at them before the next call
 * overwrites them.
 */
#include "encoders/Grabador_ACM218.h"

#include "encoders/BibliotecaHFReader.h"
#include "encoders/CambioClaveSector.h"
#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/OperacionesTarjeta.h"

#include <QThread>

#include <array>

namespace {

// The library call takes a bare pointer, so the buffer must be exactly 16 bytes: 6 bytes of data
// gain ten zeros, and 20 bytes lose the last four.
QByteArray DieciseisBytes(const CadenaHex& d) {
  QByteArray b = d.TabByte();
  b.resize(16, '\0');
  return b;
}

// Only a view into the array, which must outlive the library call; callers therefore pass a named
// local, not a temporary.
const quint8* U8(const QByteArray& b) { return reinterpret_cast<const quint8*>(b.constData()); }

}  // namespace

// The wait is held as a function, by default a sleep that blocks the calling thread. The library
// may be null: card operations then report kSinLector, and the signals do nothing.
Grabador_ACM218::Grabador_ACM218(std::shared_ptr<BibliotecaHFReader> biblioteca)
    : pausa([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }), lib_(std::move(biblioteca)) {
  IniciaMiembros();
}

// Serves both construction and Desconectar. The key goes back to empty and its type to "A", so
// both must be set again after a disconnect; the address, the port and the last result are left as
// they were.
void Grabador_ACM218::IniciaMiembros() {
  conectado_ = false;
  handle_ = 0;
  dirCom_ = 255;
  ultimoSector_ = 255;
  tipoKey_ = QStringLiteral("A");
  tarjetaKey_ = CadenaHex();
  tarjetaUID_ = CadenaHex();
  tarjetaTipo_ = 9999;
  tarjetaNombre_.clear();
}

// Does nothing when already connected, so ultimoResultado_ then still belongs to an earlier
// operation. Otherwise the three steps run in order, each needing the one before, and the first
// failure stops the chain with its code kept.
void Grabador_ACM218::Conectar() {
  if (conectado_) return;
  // Set before the checks so that a missing address, port or library reports no reader instead of
  // an older result.
  ultimoResultado_ = kSinLector;
  if (ip_.isEmpty() || puerto_ <= 0 || !lib_) return;
  const QByteArray ip = ip_.toLatin1();
  ultimoResultado_ = lib_->OpenNetPort(puerto_, ip.constData(), &dirCom_, &handle_);
  if (ultimoResultado_ != 0) return;
  ultimoResultado_ = lib_->ChangeTo14443A(&dirCom_, handle_);
  if (ultimoResultado_ != 0) return;
  ultimoResultado_ = lib_->OpenRf(&dirCom_, handle_);
  // Set only once the RF field is on, so that after a partial failure the next call goes through
  // all the steps again.
  if (ultimoResultado_ == 0) conectado_ = true;
}

// Runs the ISO 14443A sequence of request, anticollision and select; a card accepts a login only
// after the select. The type and name change only when the request is answered, so after a failure
// they can still describe an earlier card: check ultimoResultado_ first.
void Grabador_ACM218::ConectarTarjeta() {
  // Emptied first, so that a request nobody answers cannot leave the previous card's UID in place.
  tarjetaUID_.TipoHexSep(QString());
  if (!lib_) {
    ultimoResultado_ = kSinLector;
    return;
  }
  quint8 etiqueta = 0;
  ultimoResultado_ = lib_->ISO14443ARequest(&dirCom_, 0, &etiqueta, &ultimoError_, handle_);
  if (ultimoResultado_ != 0) return;
  const TipoTarjetaMifare tipo = TipoTarjetaPorATQA(etiqueta);
  tarjetaTipo_ = tipo.tipo;
  tarjetaNombre_ = tipo.nombre;
  std::array<quint8, 4> uid{};
  ultimoResultado_ = lib_->ISO14443AAnticoll(&dirCom_, 0, uid.data(), &ultimoError_, handle_);
  // Stored before the result is checked: a failed anticollision leaves whatever is in the buffer,
  // four zero bytes if the library wrote nothing. A UID that is not empty is therefore no proof of
  // a card.
  tarjetaUID_.TabByte(QByteArray(reinterpret_cast<const char*>(uid.data()), 4));
  if (ultimoResultado_ != 0) return;
  quint8 tamano = 0;
  ultimoResultado_ = lib_->ISO14443ASelect(&dirCom_, uid.data(), &tamano, &ultimoError_, handle_);
  tarjetaUID_.TabByte(QByteArray(reinterpret_cast<const char*>(uid.data()), 4));
}

// The field is switched off before the port closes because that command still needs the open link.
// The result that remains is the port's.
void Grabador_ACM218::Desconectar() {
  if (lib_) {
    ultimoResultado_ = lib_->CloseRf(&dirCom_, handle_);
    ultimoResultado_ = lib_->CloseNetPort(handle_);
  }
  // This wait of two seconds happens even without a library, and blocks the caller unless pausa
  // has been replaced.
  Pausa(2000);
  // Comes last because it clears the handle and reader address that the closing calls use.
  IniciaMiembros();
}

// Logs in with the key and type set beforehand. Any type other than exactly "A", a lowercase "a"
// included, is sent as key B.
void Grabador_ACM218::AutorizarTarjeta(int sector) {
  if (!lib_) {
    ultimoResultado_ = kSinLector;
    ultimoSector_ = 255;
    return;
  }
  QByteArray clave = tarjetaKey_.TabByte();
  // The library reads six bytes from the pointer, so a short or empty key is filled with zeros
  // instead of being read past its end.
  clave.resize(6, '\0');
  ultimoResultado_ = lib_->ISO14443AAuthKey(&dirCom_, tipoKey_ == u"A" ? 0 : 1, static_cast<quint8>(sector), U8(clave),
                                            &ultimoError_, handle_);
  // A failed login also forgets the earlier sector, since a Mifare card drops its authenticated
  // state when a login fails.
  ultimoSector_ = ultimoResultado_ == 0 ? sector : 255;
}

// Sector and block are relative, as in LeerBloque: sector 1 block 3 is absolute block 7, and
// sector 33 block 2 is 128 + 16 + 2 = 146. The card must already be logged in to the sector;
// nothing here checks that.
void Grabador_ACM218::GrabarBloque(int sector, int bloque, const CadenaHex& datos) {
  // The manufacturer block is read-only, so skipping it counts as success and lets a caller write
  // the whole of sector 0 in one loop.
  if (sector == 0 && bloque == 0) {
    ultimoResultado_ = 0;
    return;
  }
  const int absoluto = BloqueAbsoluto(sector, bloque);  // past block 255: an error, never a wrap
  // Padding comes before the trailer check, so the bytes checked are exactly the bytes sent.
  const QByteArray d = DieciseisBytes(datos);
  // A trailer whose access bytes break the Mifare rule would lock the sector for good.
  if (TrailerQueBloquea(sector, bloque, d)) {
    // ClasificaFallo counts this code as a refusal, not a lost card, because the command never
    // left the program.
    ultimoResultado_ = ResultadoTarjeta::TrailerNoValido;
    return;
  }
  if (!lib_) {
    ultimoResultado_ = kSinLector;
    return;
  }
  ultimoResultado_ = lib_->ISO14443AWrite(&dirCom_, static_cast<quint8>(absoluto), U8(d), &ultimoError_, handle_);
}

CadenaHex Grabador_ACM218::LeerBloque(int sector, int bloque) {
  CadenaHex r;
  const int absoluto = BloqueAbsoluto(sector, bloque);
  if (!lib_) {
    ultimoResultado_ = kSinLector;
    return r;
  }
  std::array<quint8, 16> b{};
  ultimoResultado_ = lib_->ISO14443ARead(&dirCom_, static_cast<quint8>(absoluto), b.data(), &ultimoError_, handle_);
  // Filled only on success; otherwise the caller gets an empty value and must read
  // ultimoResultado_ for the cause.
  if (ultimoResultado_ == 0) r.TabByte(QByteArray(reinterpret_cast<const char*>(b.data()), 16));
  return r;
}

// The steps live in CambiaClaveSector, which works on this object, so the connection and key state
// here can change during the call.
void Grabador_ACM218::CambiarPwd(int sector, const CadenaHex& clave, const QString& tipo,
                                 const std::function<bool()>& aceptaSeleccion) {
  CambiaClaveSector(*this, sector, clave, tipo, aceptaSeleccion);
}

// Like the other signals below, this replaces ultimoResultado_ but not ultimoError_, so read a
// card operation's result before sounding it.
void Grabador_ACM218::BuzzerBien() {
  if (!lib_) return;
  ultimoResultado_ = lib_->SetBeep(&dirCom_, 10, 1, 1, handle_);
  Pausa(100);
}

void Grabador_ACM218::BuzzerMal() {
  if (!lib_) return;
  ultimoResultado_ = lib_->SetBeep(&dirCom_, 2, 1, 4, handle_);
  Pausa(100);
}

void Grabador_ACM218::BuzzerCorto() {
  if (!lib_) return;
  ultimoResultado_ = lib_->SetBeep(&dirCom_, 1, 1, 1, handle_);
  Pausa(100);
}

// Without a library the earlier result stays, unlike in the card operations, which set kSinLector.
void Grabador_ACM218::LedAccion() {
  if (!lib_) return;
  ultimoResultado_ = lib_->SetLED(&dirCom_, 1, 1, 1, handle_);
  Pausa(100);
}

QString Grabador_ACM218::TextoError() const { return TextoError(ultimoError_); }
QString Grabador_ACM218::TextoResultado() const { return TextoResultado(ultimoResultado_, ultimoError_); }

// A byte outside the list gives an empty text, which callers must be ready to show or replace.
QString Grabador_ACM218::TextoError(quint8 error) {
  switch (error) {
    case 0x1F: return QStringLiteral("Halt failed");
    case 0x20: return QStringLiteral("No active ISO14443A tag in the RF field");
    case 0x21: return QStringLiteral("Select failed");
    case 0x22: return QStringLiteral("Authentication failed");
    case 0x23: return QStringLiteral("Read failed");
    case 0x24: return QStringLiteral("Write failed");
    case 0x25: return QStringLiteral("E-wallet initialization failed");
    case 0x26: return QStringLiteral("Readvalue failed");
    case 0x27: return QStringLiteral("Decrement/Increment failed");
    case 0x28: return QStringLiteral("Transfer failed");
    case 0x29: return QStringLiteral("Write/Read E2PROM failed");
    case 0x2A: return QStringLiteral("Load key failed");
    case 0x2B: return QStringLiteral("Checkwrite failed");
    case 0x2C: return QStringLiteral("Data for Checkwrite error");
    case 0x2D: return QStringLiteral("Value operation failed");
    case 0x2E: return QStringLiteral("UltraLight tag write failed");
    case 0x30: return QStringLiteral("Anticollision failed");
    case 0x31: return QStringLiteral("Forbidding multiple tag in RF field at the same time");
    case 0x32: return QStringLiteral("MifareOne and Ultralight collision error");
    case 0x33: return QStringLiteral("UltraLight tag collision error");
  }
  return {};
}

// The error byte matters only for result 0x10: with 0x22 the text is "ISO14443A operation error:
// Authentication failed", and with an unlisted byte the prefix stands alone. Results outside the
// list, such as 9999, give an empty text.
QString Grabador_ACM218::TextoResultado(qint32 resultado, quint8 error) {
  switch (resultado) {
    case 0x00: return QStringLiteral("OK");
    case 0x01: return QStringLiteral("Operation number error");
    case 0x02: return QStringLiteral("Command not support");
    case 0x03: return QStringLiteral("Operation number range number error");
    case 0x04: return QStringLiteral("Command can not execute at current");
    case 0x05: return QStringLiteral("RF field inactive");
    case 0x06: return QStringLiteral("EEPROM error");
    case 0x0A:
      return QStringLiteral("Have not collected one tag's UID before user-defined Inventory-ScanTime overflows");
    case 0x0B:
      return QStringLiteral(
          "Have not collected all tag's UIDs before user-defined InventoryScanTime overflows or 16 tag's UID has been "
          "collected but there are still other tag in the field to collect their UIDs.");
    case 0x0C:
      return QStringLiteral("No change done to backfiles,CommitTransaction / AbortTransaction not necessary.");
    case 0x0E: return QStringLiteral("No active tag in the RF field");
    case 0x0F: return QStringLiteral("ISO156963 operation error.");
    case 0x10: return QStringLiteral("ISO14443A operation error: ") + TextoError(error);
    case 0x1B: return QStringLiteral("ISO14443B operation error.");
    case 0x1C: return QStringLiteral("Command code not supported");
    case 0x1E: return QStringLiteral("CRC or MAC dose not match data Padding bytes not valid");
    case 0x1F:
      return QStringLiteral("Protocol mode error. For example: Running ISO14443A command under ISO15693 mode.");
    case 0x30: return QStringLiteral("Communication error");
    case 0x31: return QStringLiteral("Return data's CRC check error");
    case 0x32: return QStringLiteral("Length of return data error");
    case 0x33: return QStringLiteral("Communication busy");
    case 0x35: return QStringLiteral("Port opened");
    case 0x36: return QStringLiteral("Port closed");
    case 0x37: return QStringLiteral("Invalid handle");
    case 0x38: return QStringLiteral("Invalid port");
    case 0x40: return QStringLiteral("Invalid key number specified");
    case 0x7E: return QStringLiteral("Length of command string invalid");
    case 0x9D: return QStringLiteral("Current configuration/status dose not allow the requested command");
    case 0x9E: return QStringLiteral("Value of the parameter(s) invalid");
    case 0xA0: return QStringLiteral("Requested AID not present on PICC");
    case 0xA1: return QStringLiteral("Unrecoverable error within application, application will be disabled");
    case 0xAE: return QStringLiteral("Current authentication status dose not allow the requested command");
    case 0xAF: return QStringLiteral("Additional data frame is expected to be sent");
    case 0xBE:
      return QStringLiteral(
          "Attempt to read / write data from / to beyond the file's record's limit. Attempt to exceed the limits of a "
          "value file.");
    case 0xC1: return QStringLiteral("Unrecoverable error within PICC,PICC will be disabled");
    case 0xCD: return QStringLiteral("PICC was disabled by an unrecoverable error.");
    case 0xCE: return QStringLiteral("Number of Application limited to 28, no additional CreateApplication possible");
    case 0xDE:
      return QStringLiteral(
          "Creation of file /application failed because file/application with same number already exists");
    case 0xEE:
      return QStringLiteral(
          "Could not complete NV-write operation due to loss of power, internal backup/ rollback mechanism activated ");
    case 0xF0: return QStringLiteral("Specified file number dose not exit");
    case 0xF1: return QStringLiteral("Unrecoverable error within file, file will be disable  ");
  }
  return {};
}
