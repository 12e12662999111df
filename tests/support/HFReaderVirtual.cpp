/*
 * Answers the reader library's calls from a card kept in memory. Each call is written to the trace
 * before it is judged, so failed calls show there too. A request puts the right card in the field
 * and resets it; authentication, reads and writes then go to that card, which decides their
 * result. Success is 0, and a failed card command gives a code and an error byte. The handle
 * passed to later calls is not checked.
 */
#include "tests/support/HFReaderVirtual.h"

namespace {
constexpr qint32 kManejador = 7;

std::string Hex(const quint8* b, int n) { return HexEspaciado(Bytes(b, b + n)); }
}  // namespace

qint32 HFReaderVirtual::OpenNetPort(qint32 p, const char* direccion, quint8*, qint32* manejador) {
  llamadas.push_back("OpenNetPort(" + std::to_string(p) + "," + direccion + ")");
  // The address is compared as text, so another spelling of the same host fails. On failure the
  // caller's handle is left unwritten.
  if (p != puerto || direccion != ip) return kErrorComunicacion;
  *manejador = kManejador;
  return 0;
}

qint32 HFReaderVirtual::ChangeTo14443A(quint8*, qint32) {
  llamadas.push_back("ChangeTo14443A");
  return 0;
}

qint32 HFReaderVirtual::OpenRf(quint8*, qint32) {
  llamadas.push_back("OpenRf");
  return 0;
}

qint32 HFReaderVirtual::ISO14443ARequest(quint8*, quint8 modo, quint8* tipo, quint8* error, qint32) {
  llamadas.push_back("Request(" + std::to_string(modo) + ")");
  // The count goes up before the comparison: with cambiaEnPeticion = 2 the second request swaps
  // the card, and 0 never matches. As only equality triggers it, a third request does not copy
  // otraTarjeta again, and what was written to the card since the swap is kept.
  if (++peticiones == cambiaEnPeticion) tarjeta = otraTarjeta;
  // Each request resets the card, so a sector opened before it must be authenticated again.
  tarjeta.Reinicia();
  if (!hayTarjeta) {
    *error = kSinEtiqueta;
    return kErrorISO14443A;
  }
  if (etiqueta != 0) {
    *tipo = etiqueta;
  } else {
    switch (tarjeta.Tipo()) {
      case TipoTarjetaVirtual::Mifare1K: *tipo = 0x04; break;
      case TipoTarjetaVirtual::Mifare4K: *tipo = 0x02; break;
      case TipoTarjetaVirtual::Ultralight: *tipo = 0x44; break;
    }
  }
  return 0;
}

qint32 HFReaderVirtual::ISO14443AAnticoll(quint8*, quint8, quint8* uid, quint8* error, qint32) {
  llamadas.push_back("Anticoll");
  // A UID longer than four bytes is cut to its first four; a shorter one leaves the rest of the
  // caller's buffer as it was.
  for (size_t i = 0; i < 4 && i < tarjeta.UID().size(); ++i) uid[i] = tarjeta.UID()[i];
  return 0;
}

qint32 HFReaderVirtual::ISO14443ASelect(quint8*, quint8* uid, quint8* tamano, quint8*, qint32) {
  llamadas.push_back("Select(" + Hex(uid, 4) + ")");
  *tamano = 8;
  return 0;
}

qint32 HFReaderVirtual::ISO14443AAuthKey(quint8*, quint8 tipoClave, quint8 sector, const quint8* clave, quint8* error,
                                         qint32) {
  llamadas.push_back("AuthKey(" + std::to_string(tipoClave) + "," + std::to_string(sector) + "," + Hex(clave, 6) + ")");
  std::array<uint8_t, 6> k{};
  std::copy(clave, clave + 6, k.begin());
  // The sector's range is tested before PrimerBloque is asked for its block. A tipoClave of 1
  // means key B, any other value key A.
  if (!hayTarjeta || sector >= tarjeta.Sectores() ||
      tarjeta.Autentica(TarjetaMifare::PrimerBloque(sector), tipoClave == 1, k) != ResultadoOperacion::Correcto) {
    *error = kAutenticacionFallida;
    return kErrorISO14443A;
  }
  return 0;
}

qint32 HFReaderVirtual::ISO14443ARead(quint8*, quint8 bloque, quint8* datos, quint8* error, qint32) {
  llamadas.push_back("Read(" + std::to_string(bloque) + ")");
  Bytes b;
  if (!hayTarjeta || tarjeta.Lee(bloque, b) != ResultadoOperacion::Correcto) {
    *error = kLecturaFallida;
    return kErrorISO14443A;
  }
  // Sixteen bytes are copied whatever the card, so the caller's buffer needs room for them.
  std::copy(b.begin(), b.begin() + 16, datos);
  return 0;
}

qint32 HFReaderVirtual::ISO14443AWrite(quint8*, quint8 bloque, const quint8* datos, quint8* error, qint32) {
  llamadas.push_back("Write(" + std::to_string(bloque) + "," + Hex(datos, 16) + ")");
  if (!hayTarjeta || tarjeta.Escribe(bloque, Bytes(datos, datos + 16)) != ResultadoOperacion::Correcto) {
    *error = kEscrituraFallida;
    return kErrorISO14443A;
  }
  return 0;
}

qint32 HFReaderVirtual::SetBeep(quint8*, quint8 a, quint8 b, quint8 c, qint32) {
  llamadas.push_back("SetBeep(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")");
  return 0;
}

qint32 HFReaderVirtual::SetLED(quint8*, quint8 a, quint8 b, quint8 c, qint32) {
  llamadas.push_back("SetLED(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")");
  return 0;
}

qint32 HFReaderVirtual::CloseRf(quint8*, qint32) {
  llamadas.push_back("CloseRf");
  return 0;
}

qint32 HFReaderVirtual::CloseNetPort(qint32 manejador) {
  llamadas.push_back("CloseNetPort(" + std::to_string(manejador) + ")");
  return 0;
}

std::vector<std::string> HFReaderVirtual::Llamadas(const std::string& funcion) const {
  std::vector<std::string> r;
  // A match at position 0 is a prefix match: "Open" finds both OpenNetPort and OpenRf, while
  // "Write(23," finds just the writes to block 23.
  for (const std::string& l : llamadas)
    if (l.rfind(funcion, 0) == 0) r.push_back(l);
  return r;
}
