/*
 * Carries out each card operation as a short PC/SC exchange and leaves its outcome in one shared
 * field, ultimoResultadoLONG_, where 0 means success. The calls build on one another: Conectar
 * takes a context and picks a reader, ConectarTarjeta opens a card handle and reads its ATR and
 * UID, AutorizarTarjeta opens a sector, and LeerBloque and GrabarBloque then work on its blocks. A
 * command is assembled in envio_, sent by Transmitir and answered in recibido_, so one exchange
 * overwrites the last. A PC/SC failure is recorded first; only when the transmission succeeds does
 * the card's status word decide the result.
 */
#include "encoders/Grabador_ACR122.h"

#include "encoders/CambioClaveSector.h"
#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "shared/Log.h"

#include <cstring>

LONG InterfazPCSC::EstablishContext(DWORD ambito, SCARDCONTEXT* contexto) {
  return SCardEstablishContext(ambito, nullptr, nullptr, contexto);
}
LONG InterfazPCSC::ListReaders(SCARDCONTEXT contexto, char* lectores, DWORD* longitud) {
  // The null group list asks for the readers of all groups, not of one named group.
  return SCardListReaders(contexto, nullptr, lectores, longitud);
}
LONG InterfazPCSC::Connect(SCARDCONTEXT contexto, const char* lector, DWORD modo, DWORD protocolos,
                           SCARDHANDLE* tarjeta, DWORD* protocolo) {
  return SCardConnect(contexto, lector, modo, protocolos, tarjeta, protocolo);
}
LONG InterfazPCSC::Status(SCARDHANDLE tarjeta, BYTE* atr, DWORD* longitudAtr) {
  // The reader name, state and protocol are not used.
  char nombre[MAX_READERNAME];
  // In and out value: it goes in as the capacity of nombre and comes back as the length written.
  DWORD longitudNombre = sizeof nombre;
  DWORD estado = 0, protocolo = 0;
  return SCardStatus(tarjeta, nombre, &longitudNombre, &estado, &protocolo, atr, longitudAtr);
}
LONG InterfazPCSC::Transmit(SCARDHANDLE tarjeta, const SCARD_IO_REQUEST* envio, const BYTE* datos, DWORD longitud,
                            BYTE* respuesta, DWORD* longitudRespuesta) {
  // The null argument declines the protocol header of the answer; only its data and length are
  // wanted.
  return SCardTransmit(tarjeta, envio, datos, longitud, nullptr, respuesta, longitudRespuesta);
}
LONG InterfazPCSC::Disconnect(SCARDHANDLE tarjeta, DWORD disposicion) { return SCardDisconnect(tarjeta, disposicion); }
LONG InterfazPCSC::ReleaseContext(SCARDCONTEXT contexto) { return SCardReleaseContext(contexto); }

namespace {
// One shared instance, built on first use, serves the objects that were given no interface of
// their own. It holds no state, so sharing it mixes nothing between readers.
InterfazPCSC& PCSCReal() {
  static InterfazPCSC real;
  return real;
}

// The numbers are the offsets of PC/SC codes above kBaseErroresPCSC: 0x80100009 is entry 9, an
// unknown reader. A number with no entry gives null, which callers must test before building a
// string.
const char* TextoCorto(int n) {
  switch (n) {
    case 0: return "No error was encountered.";
    case 1: return "An internal consistency check failed.";
    case 2: return "The action was canceled by an SCardCancel request.";
    case 3: return "The supplied handle was invalid.";
    case 4: return "One or more of the supplied parameters could not be properly interpreted.";
    case 5: return "Registry startup information is missing or invalid.";
    case 6: return "Not enough memory available to complete this command.";
    case 7: return "An internal consistency timer has expired.";
    case 8: return "The data buffer for returned data is too small for the returned data.";
    case 9: return "The specified reader name is not recognized.";
    case 10: return "The user-specified timeout value has expired.";
    case 11: return "The smart card cannot be accessed because of other outstanding connections.";
    case 12: return "The operation requires a smart card, but no smart card is currently in the device.";
    case 13: return "The specified smart card name is not recognized.";
    case 14: return "The system could not dispose of the media in the requested manner.";
    case 15: return "The requested protocols are incompatible with the protocol currently in use with the card.";
    case 16: return "The reader or card is not ready to accept commands.";
    case 17: return "One or more of the supplied parameter values could not be properly interpreted.";
    case 18: return "The action was canceled by the system, presumably to log off or shut down.";
    case 19: return "An internal communications error has been detected.";
    case 20: return "An internal error has been detected, but the source is unknown.";
    case 21: return "An ATR string obtained from the registry is not a valid ATR string.";
    case 22: return "An attempt was made to end a non-existent transaction.";
    case 23: return "The specified reader is not currently available for use.";
    case 25: return "The PCI receive buffer was too small.";
    case 26: return "The reader driver does not meet minimal requirements for support.";
    case 27: return "The reader driver didn't produce a unique reader name.";
    case 28: return "The smart card does not meet minimal requirements for support.";
    case 29: return "The smart card resource manager is not running.";
    case 30: return "The smart card resource manager has shut down.";
    case 46: return "Group contains no readers";
    case 101: return "The reader cannot communicate with the card, due to ATR string configuration conflicts.";
    case 102: return "The smart card is not responding to a reset.";
    case 103: return "Power has been removed from the smart card, so that further communication is not possible.";
    case 104: return "The smart card has been reset, so any shared state information is invalid.";
    case 105: return "The smart card has been removed, so that further communication is not possible.";
  }
  return nullptr;
}

// Tells ResultadoCorto whether an offset may stand as a short code. Zero is excluded although it
// has a text, because a short result of 0 would read as success.
bool CodigoConTexto(quint32 n) { return n != 24 && TextoCorto(static_cast<int>(n)) != nullptr && n != 0; }

// One row of the card table: the two-byte card code from the ATR, the text added to the long name,
// the short name and the numeric kind. A kind of 9999 is also the value used when no card was
// recognised, so such a row supplies a long name only.
struct NombreTarjeta {
  quint16 codigo;
  const char* texto;
  const char* corto;
  qint32 tipo;
};
// Searched from the top by InterpretaATR, first match wins. The texts begin with a colon because
// they are appended directly to the text of TextoEstandar.
constexpr NombreTarjeta kNombres[] = {
    {0x0001, ": Mifare Standard 1K", "MIFARE_S50", 0},
    {0x0002, ": Mifare Standard 4K", "MIFARE_S70", 1},
    {0x0003, ": Mifare Ultra light", "MIFARE_ULTRALIGHT", 2},
    {0x0004, ": SLE55R_XXXX", "", 9999},
    {0x0006, ": SR176", "", 9999},
    {0x0007, ": SRI X4K", "", 9999},
    {0x0008, ": AT88RF020", "", 9999},
    {0x0009, ": AT88SC0204CRF", "", 9999},
    {0x000A, ": AT88SC0808CRF", "", 9999},
    {0x000B, ": AT88SC1616CRF", "", 9999},
    {0x000C, ": AT88SC3216CRF", "", 9999},
    {0x000D, ": AT88SC6416CRF", "", 9999},
    {0x000E, ": SRF55V10P", "", 9999},
    {0x000F, ": SRF55V02P", "", 9999},
    {0x0010, ": SRF55V10S", "", 9999},
    {0x0011, ": SRF55V02S", "", 9999},
    {0x0012, ": TAG IT", "", 9999},
    {0x0013, ": LRI512", "", 9999},
    {0x0014, ": ICODESLI", "", 9999},
    {0x0015, ": TEMPSENS", "", 9999},
    {0x0016, ": I.CODE1", "", 9999},
    {0x0017, ": PicoPass 2K", "", 9999},
    {0x0018, ": PicoPass 2KS", "", 9999},
    {0x0019, ": PicoPass 16K", "", 9999},
    {0x001A, ": PicoPass 16KS", "", 9999},
    {0x001B, ": PicoPass 16K(8x2)", "", 9999},
    {0x001C, ": PicoPass 16KS(8x2)", "", 9999},
    {0x001D, ": PicoPass 32KS(16+16)", "", 9999},
    {0x001E, ": PicoPass 32KS(16+8x2)", "", 9999},
    {0x001F, ": PicoPass 32KS(8x2+16)", "", 9999},
    {0x0020, ": PicoPass 32KS(8x2+8x2)", "", 9999},
    {0x0021, ": LRI64", "", 9999},
    {0x0022, ": I.CODE UID", "", 9999},
    {0x0023, ": I.CODE EPC", "", 9999},
    {0x0024, ": LRI12", "", 9999},
    {0x0025, ": LRI128", "", 9999},
    {0x0026, ": Mifare Mini", "", 9999},
    {0xFF09, ": Mifare Mini", "", 9999},
};

// Turns the standard byte of the ATR, at index 12, into text. Values without a case, such as 0x04
// and 0x08, fall through to the undefined text.
QString TextoEstandar(quint8 a12) {
  switch (a12) {
    case 0x00: return QStringLiteral("No card information");
    case 0x01: return QStringLiteral("ISO 14443 A, Part1 Card Type");
    case 0x02: return QStringLiteral("ISO 14443 A, Part2 Card Type");
    case 0x03: return QStringLiteral("ISO 14443 A, Part3 Card Type");
    case 0x05: return QStringLiteral("ISO 14443 B, Part1 Card Type");
    case 0x06: return QStringLiteral("ISO 14443 B, Part2 Card Type");
    case 0x07: return QStringLiteral("ISO 14443 B, Part3 Card Type");
    case 0x09: return QStringLiteral("ISO 15693, Part1 Card Type");
    case 0x0A: return QStringLiteral("ISO 15693, Part2 Card Type");
    case 0x0B: return QStringLiteral("ISO 15693, Part3 Card Type");
    case 0x0C: return QStringLiteral("ISO 15693, Part4 Card Type");
    case 0x0D: return QStringLiteral("Contact Card (7816-10) IIC Card Type");
    case 0x0E: return QStringLiteral("Contact Card (7816-10) Extended IIC Card Type");
    case 0x0F: return QStringLiteral("Contact Card (7816-10) 2WBP Card Type");
    case 0x10: return QStringLiteral("Contact Card (7816-10) 3WBP Card Type");
  }
  return QStringLiteral("Undefined card");
}
}  // namespace

// The interface passed in is not owned and must outlive this object, because the destructor still
// calls it to release handles.
Grabador_ACR122::Grabador_ACR122(InterfazPCSC* pcsc) : pcsc_(pcsc != nullptr ? pcsc : &PCSCReal()) { IniciaEstado(); }

// The card handle belongs to the context, so it is closed first.
Grabador_ACR122::~Grabador_ACR122() {
  SueltaTarjeta();
  SueltaContexto();
}

// Puts back the values of an unconnected reader. The reader name to look for and the last result
// are left alone, so after Desconectar the same reader can be sought again and the code of the
// release can still be read.
void Grabador_ACR122::IniciaEstado() {
  conectado_ = false;
  ultimoSector_ = 255;
  tipoKey_ = QStringLiteral("A");
  tarjetaKey_ = CadenaHex{};
  tarjetaUID_ = CadenaHex{};
  tarjetaTipo_ = 9999;
  tarjetaNombre_.clear();
  tarjetaNombreCompleto_.clear();
  // One empty name keeps index 0 valid even when no reader has been listed.
  lectores_ = QStringList{QString()};
  indiceLector_ = 0;
}

// Squeezes a 32-bit result into 16 bits without letting a failure become 0. 0x80100004 becomes 4;
// a status-word result such as 6300 fits and passes unchanged; a PC/SC code without a text, such
// as 0x80100018, does not fit and becomes -32768.
qint16 Grabador_ACR122::ResultadoCorto(qint32 codigo) {
  if (codigo == 0) return 0;
  const quint32 u = static_cast<quint32>(codigo);
  if (u > kBaseErroresPCSC && CodigoConTexto(u - kBaseErroresPCSC)) return static_cast<qint16>(u - kBaseErroresPCSC);
  if (codigo >= -32768 && codigo <= 32767) return static_cast<qint16>(codigo);
  return -32768;
}

// The short result is derived again on each query, since Anota and the direct assignments update
// only the long one.
bool Grabador_ACR122::HayError() {
  RefrescaResultado();
  return ultimoResultado_ != 0;
}

qint16 Grabador_ACR122::UltimoResultado() {
  RefrescaResultado();
  return ultimoResultado_;
}

QString Grabador_ACR122::TextoResultado() {
  RefrescaResultado();
  return GetScardErrMsgLONG(ultimoResultadoLONG_);
}

// Only PC/SC codes have texts here. A status-word result such as 6300 lies below the base and
// gives "Unknown error", as does an offset above 105.
QString Grabador_ACR122::GetScardErrMsgLONG(qint32 codigo) {
  if (codigo == 0) return GetScardErrMsgINT(0);
  const quint32 u = static_cast<quint32>(codigo);
  if (u > kBaseErroresPCSC && u - kBaseErroresPCSC <= 105) return GetScardErrMsgINT(static_cast<qint16>(u - kBaseErroresPCSC));
  return QStringLiteral("Unknown error");
}

QString Grabador_ACR122::GetScardErrMsgINT(qint16 codigo) {
  const char* t = codigo == 24 ? nullptr : TextoCorto(codigo);
  return t != nullptr ? QString::fromLatin1(t) : QStringLiteral("Unknown error");
}

// Does nothing without a card handle, so it can be called repeatedly. When it does close one, the
// code of that call replaces the last result; a caller that needs an earlier code must save it
// first.
void Grabador_ACR122::SueltaTarjeta() {
  if (!hayTarjeta_) return;
  // Cleared before the call, so a disconnect that fails is not tried again on the same handle.
  hayTarjeta_ = false;
  Anota(pcsc_->Disconnect(tarjeta_, SCARD_UNPOWER_CARD));
}

void Grabador_ACR122::SueltaContexto() {
  if (!hayContexto_) return;
  hayContexto_ = false;
  Anota(pcsc_->ReleaseContext(contexto_));
}

void Grabador_ACR122::Conectar() {
  // A second call while connected leaves the reader list, the context and the last result as they
  // were.
  if (conectado_) return;
  // A context left by an earlier failed attempt goes first: pcscd allows only so many.
  SueltaTarjeta();
  SueltaContexto();
  ultimoResultadoLONG_ = 9999;
  LONG r = pcsc_->EstablishContext(SCARD_SCOPE_USER, &contexto_);
  Anota(r);
  if (r != SCARD_S_SUCCESS) return;
  hayContexto_ = true;
  QByteArray buffer(255, '\0');
  // The capacity of the buffer on entry; a list of names longer than this makes the call fail
  // instead of being cut.
  DWORD longitud = 255;
  r = pcsc_->ListReaders(contexto_, buffer.data(), &longitud);
  Anota(r);
  if (r == SCARD_S_SUCCESS) {
    SeparaLectores(buffer);
    EligeLector();
  }
  if (ultimoResultadoLONG_ == 0) {
    conectado_ = true;
    return;
  }
  // A failed connect keeps no context: the next attempt would otherwise leak one more.
  const qint32 fallo = ultimoResultadoLONG_;
  // Releasing the context records its own code, usually 0, which would hide why the connection
  // failed; hence the copy taken before and put back after.
  SueltaContexto();
  ultimoResultadoLONG_ = fallo;
}

// The list is a run of names each ended by a zero byte, with an empty name closing it: "A\0B\0\0"
// gives A and B. The first name replaces the empty placeholder and later ones are appended; with
// no names the placeholder stays.
void Grabador_ACR122::SeparaLectores(const QByteArray& buffer) {
  lectores_ = QStringList{QString()};
  int i = 0, n = 0;
  while (i < buffer.size()) {
    const int fin = buffer.indexOf('\0', i);
    const QByteArray nombre = buffer.mid(i, (fin < 0 ? buffer.size() : fin) - i);
    if (nombre.isEmpty()) break;
    if (n < lectores_.size()) lectores_[n] = QString::fromLocal8Bit(nombre);
    else lectores_ << QString::fromLocal8Bit(nombre);
    ++n;
    if (fin < 0) break;
    i = fin + 1;
  }
}

// Takes the first reader whose name contains the wanted text, ignoring case. An empty wanted text
// is contained in any name, so it picks the first reader. Without a match the index stays 0 and
// the full name is not updated.
void Grabador_ACR122::EligeLector() {
  indiceLector_ = 0;
  for (int i = 0; i < lectores_.size(); ++i) {
    if (lectores_[i].toUpper().contains(grabadorNombre_.toUpper())) {
      grabadorNombreCompleto_ = lectores_[i];
      indiceLector_ = i;
      return;
    }
  }
}

// Both buffers are shared by all commands; clearing them keeps bytes of an earlier key, block or
// answer out of the next exchange.
void Grabador_ACR122::LimpiaBuffers() {
  std::memset(envio_, 0, sizeof envio_);
  std::memset(recibido_, 0, sizeof recibido_);
}

// Sends the first longitudEnvio_ bytes of envio_, which the caller must have filled.
// longitudRespuesta is the room allowed for the answer, status word included, and must not exceed
// the size of recibido_. The return value speaks only of the transport: SCARD_S_SUCCESS can still
// come with a refusal in the status word, which callers check separately.
LONG Grabador_ACR122::Transmitir(Peticion tipo, DWORD longitudRespuesta) {
  const SCARD_IO_REQUEST cabecera{protocolo_, sizeof(SCARD_IO_REQUEST)};
  // Holds the allowed length before the call and the received length after it.
  longitudRecibido_ = longitudRespuesta;
  const LONG r = pcsc_->Transmit(tarjeta_, &cabecera, envio_, longitudEnvio_, recibido_, &longitudRecibido_);
  Anota(r);
  // 6A81 means the function is not supported, so an answer ending in it carries no UID.
  if (r == SCARD_S_SUCCESS && tipo == Peticion::UID && PalabraEstado(longitudRecibido_) != u"6A81")
    respuestaUID_ = true;
  RefrescaResultado();
  return r;
}

// The status word is the last two bytes received: an answer ending in 90 00 gives "9000". Fewer
// than two bytes give an empty string, which matches no status word.
QString Grabador_ACR122::PalabraEstado(DWORD recibidos) const {
  if (recibidos < 2) return QString();
  return QString::asprintf("%02X%02X", recibido_[recibidos - 2], recibido_[recibidos - 1]);
}

// Must follow a successful Transmitir: for 9000 it writes nothing and leaves the 0 recorded there.
// Other words are read by their digits, so "6300" gives 6300, while "6A81" is no decimal number
// and gives its hexadecimal value, 27265. An empty word gives kRespuestaSinPalabra.
void Grabador_ACR122::ResultadoDePalabra(const QString& sw) {
  if (sw == u"9000") return;
  bool decimal = false;
  const int valor = sw.toInt(&decimal, 10);
  // A status word with hex letters (or none at all) is still a failure, never 0.
  const int hex = sw.toInt(nullptr, 16);
  ultimoResultadoLONG_ = decimal ? valor : (hex != 0 ? hex : kRespuestaSinPalabra);
}

void Grabador_ACR122::ConectarTarjeta() {
  // Emptied first, so a failure at any later step cannot leave the UID of the previous card in
  // place.
  tarjetaUID_ = CadenaHex{};
  // The previous card handle goes before a new one is taken: pcscd allows each client only
  // so many, and the card is selected again before every key attempt.
  if (hayTarjeta_) {
    hayTarjeta_ = false;
    // The card is left powered here, unlike in SueltaTarjeta, and the code is not recorded because
    // the connection that follows sets the result.
    pcsc_->Disconnect(tarjeta_, SCARD_LEAVE_CARD);
  }
  const QByteArray lector = lectores_.value(indiceLector_).toLocal8Bit();
  // Either protocol is accepted; the one agreed on is stored in protocolo_, which Transmitir needs
  // for its request header.
  LONG r = pcsc_->Connect(contexto_, lector.constData(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                          &tarjeta_, &protocolo_);
  Anota(r);
  if (r != SCARD_S_SUCCESS) return;
  hayTarjeta_ = true;
  BYTE atr[MAX_ATR_SIZE] = {};
  DWORD longitudAtr = 32;
  r = pcsc_->Status(tarjeta_, atr, &longitudAtr);
  Anota(r);
  if (r != SCARD_S_SUCCESS) return;
  InterpretaATR(QByteArray(reinterpret_cast<const char*>(atr), static_cast<int>(longitudAtr)));
  respuestaUID_ = false;
  LimpiaBuffers();
  // The pseudo-APDU that asks the reader for the card's UID; the final zero asks for its full
  // length.
  const BYTE uid[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
  std::memcpy(envio_, uid, sizeof uid);
  longitudEnvio_ = sizeof uid;
  if (Transmitir(Peticion::UID, 255) != SCARD_S_SUCCESS) return;
  QByteArray bytes;
  // The two status bytes are cut off: a four-byte UID arrives as six bytes. When the function is
  // not supported the UID stays empty while the result remains 0, so an empty UID has to be tested
  // on its own.
  if (respuestaUID_ && longitudRecibido_ >= 2)
    bytes = QByteArray(reinterpret_cast<const char*>(recibido_), static_cast<int>(longitudRecibido_ - 2));
  tarjetaUID_.TabByte(bytes);
}

// Works in layers: the coded names come first, then exact matches on known ATRs, then the general
// ISO 14443 pattern. Later layers replace only the long name, so the kind and short name found in
// the table survive. An ATR that fits none leaves the kind at 9999 and the names empty.
void Grabador_ACR122::InterpretaATR(const QByteArray& atr) {
  tarjetaTipo_ = 9999;
  tarjetaNombre_.clear();
  tarjetaNombreCompleto_.clear();
  const int n = atr.size();
  const auto a = [&](int i) { return static_cast<quint8>(atr.at(i)); };
  // Index 14 is the highest byte read below, so shorter ATRs are not decoded this way.
  if (n >= 15) {
    QString estandar;
    // These five bytes identify the PC/SC workgroup, whose layout puts the standard in byte 12 and
    // the card code in bytes 13 and 14.
    if (atr.mid(7, 5) == QByteArray::fromHex("A000000306")) estandar = TextoEstandar(a(12));
    QString nombre;
    if (a(12) == 0x03) {
      // High byte first: 00 02 gives 0x0002, the Mifare Standard 4K row with kind 1.
      const quint16 codigo = static_cast<quint16>(a(13) << 8 | a(14));
      for (const NombreTarjeta& t : kNombres) {
        if (t.codigo != codigo) continue;
        nombre = QString::fromLatin1(t.texto);
        tarjetaNombre_ = QString::fromLatin1(t.corto);
        tarjetaTipo_ = t.tipo;
        break;
      }
    }
    tarjetaNombreCompleto_ = estandar + nombre + QStringLiteral(" is detected");
  }
  if (n == 11 && atr.mid(4, 6) == QByteArray::fromHex("067577810280"))
    tarjetaNombreCompleto_ = QStringLiteral("Mifare DESFire is detected");
  if (n == 17 && atr.mid(4, 12) == QByteArray::fromHex("50122345561253544E3381C3"))
    tarjetaNombreCompleto_ = QStringLiteral("ST19XRC8E is detected");
  if (n >= 15) {
    QString hex = QString::fromLatin1(atr.left(5).toHex().toUpper());
    // The low half of the second byte counts the historical bytes and varies between cards, so it
    // is masked. An ATR starting 3B 8F 80 01 80 becomes 3B8X800180, which misses the 14443B
    // pattern but matches the eight characters of 14443A.
    if ((a(1) >> 4) == 8) hex.replace(2, 2, QStringLiteral("8X"));
    if (hex == u"3B8X800150") tarjetaNombreCompleto_ = QStringLiteral("ISO 14443B is detected");
    else if (hex.left(8) == u"3B8X8001") tarjetaNombreCompleto_ = QStringLiteral("ISO 14443A is detected");
  }
}

void Grabador_ACR122::Desconectar() {
  SueltaTarjeta();
  SueltaContexto();
  // Comes after the releases, which depend on the handle flags and not on the state reset here.
  IniciaEstado();
}

// Two commands: the key is loaded into the reader, then the sector is authenticated with it. Both
// use tarjetaKey_ and tipoKey_ as they stand, so the caller sets them beforehand.
void Grabador_ACR122::AutorizarTarjeta(int sector) {
  // Stays at 255 unless the whole login succeeds, so a failed attempt never leaves an earlier
  // sector marked as open.
  ultimoSector_ = 255;
  LimpiaBuffers();
  const QByteArray clave = tarjetaKey_.TabByte();
  if (clave.size() < 6) {
    // A key too short for the command is the caller's fault; nothing is sent.
    ultimoResultadoLONG_ = static_cast<qint32>(SCARD_E_INVALID_PARAMETER);
    return;
  }
  // Loads a six-byte key into key slot 0. Five header bytes plus the key make the 11 bytes sent;
  // key bytes beyond the sixth are ignored.
  const BYTE cargaClave[] = {0xFF, 0x82, 0x00, 0x00, 0x06};
  std::memcpy(envio_, cargaClave, sizeof cargaClave);
  std::memcpy(envio_ + 5, clave.constData(), 6);
  longitudEnvio_ = 11;
  if (Transmitir(Peticion::Normal, 2) != SCARD_S_SUCCESS) return;
  if (const QString sw = PalabraEstado(longitudRecibido_); sw != u"9000") {
    ResultadoDePalabra(sw);
    return;
  }
  LimpiaBuffers();
  // Names the sector by its first block, then the key type, 0x60 for A or 0x61 for B, and last the
  // slot loaded above. Any type other than "B" counts as A.
  const BYTE autentica[] = {0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00,
                            static_cast<BYTE>(BloqueAbsoluto(sector, 0)),
                            static_cast<BYTE>(tipoKey_ == u"B" ? 0x61 : 0x60), 0x00};
  std::memcpy(envio_, autentica, sizeof autentica);
  longitudEnvio_ = sizeof autentica;
  if (Transmitir(Peticion::Normal, 2) != SCARD_S_SUCCESS) return;
  ResultadoDePalabra(PalabraEstado(longitudRecibido_));
  if (UltimoResultado() == 0) ultimoSector_ = sector;
}

void Grabador_ACR122::GrabarBloque(int sector, int bloque, const CadenaHex& datos) {
  // Block 0 of sector 0 holds the manufacturer's data and cannot be rewritten on a standard card.
  // It is skipped and reported as success, so a caller writing a whole card is not stopped by it.
  if (sector == 0 && bloque == 0) {
    ultimoResultadoLONG_ = 0;
    return;
  }
  const QByteArray bytes = datos.TabByte();
  if (TrailerQueBloquea(sector, bloque, datos.TipoHexSep())) {
    // Access bits that break the Mifare rule would lock the sector on the card for ever.
    GrabaLog(QStringLiteral("Grabador_ACR122.GrabarBloque"),
             QStringLiteral("Trailer of sector %1 refused: its access bits would lock the sector").arg(sector));
    ultimoResultadoLONG_ = ResultadoTarjeta::TrailerNoValido;
    return;
  }
  // The command announces 0x10 data bytes, so a shorter block is refused before anything is sent.
  // Of a longer one only the first 16 bytes are written.
  if (bytes.size() < 16) {
    ultimoResultadoLONG_ = static_cast<qint32>(SCARD_E_INVALID_PARAMETER);
    return;
  }
  LimpiaBuffers();
  const BYTE cabecera[] = {0xFF, 0xD6, 0x00, static_cast<BYTE>(BloqueAbsoluto(sector, bloque)), 0x10};
  std::memcpy(envio_, cabecera, sizeof cabecera);
  std::memcpy(envio_ + 5, bytes.constData(), 16);
  longitudEnvio_ = 21;
  if (Transmitir(Peticion::Normal, 2) != SCARD_S_SUCCESS) return;
  ResultadoDePalabra(PalabraEstado(longitudRecibido_));
}

// Returns the 16 bytes of a block, or an empty value on any failure, with the reason in the last
// result. The sector must have been opened before by AutorizarTarjeta.
CadenaHex Grabador_ACR122::LeerBloque(int sector, int bloque) {
  CadenaHex resultado;
  LimpiaBuffers();
  const BYTE lee[] = {0xFF, 0xB0, 0x00, static_cast<BYTE>(BloqueAbsoluto(sector, bloque)), 0x10};
  std::memcpy(envio_, lee, sizeof lee);
  longitudEnvio_ = sizeof lee;
  // Room for 16 data bytes and the two of the status word.
  if (Transmitir(Peticion::Normal, 18) != SCARD_S_SUCCESS) return resultado;
  // The answer is the status word alone (the card's refusal) or the block and its status
  // word. Anything else did not come whole, whatever its last two bytes say: 90 00 without
  // the 16 bytes (the card left in the middle of its answer) holds no block and is no
  // refusal of the card either.
  const DWORD n = longitudRecibido_;
  const QString sw = PalabraEstado(n);
  // Traced by length: no status word gives 9999; two bytes 63 00 give 6300; eighteen bytes ending
  // in 90 00 give the block; ten bytes, or 90 00 alone, give kBloqueIncompleto.
  if (n < 2 || ((n == 2 || n == 18) && sw != u"9000"))
    ResultadoDePalabra(sw);
  else if (n == 18)
    resultado.TabByte(QByteArray(reinterpret_cast<const char*>(recibido_), 16));
  else
    ultimoResultadoLONG_ = kBloqueIncompleto;
  return resultado;
}

void Grabador_ACR122::CambiarPwd(int sector, const CadenaHex& clave, const QString& tipo,
                                 const std::function<bool()>& aceptaSeleccion) {
  CambiaClaveSector(*this, sector, clave, tipo, aceptaSeleccion);
}
