/*
 * Simulates a card reader in memory, passing each operation on to a virtual card and turning its
 * result into the reader's numeric codes. Calls are logged before anything is checked, so failed
 * ones appear in the log too. Tests steer the replies through the port table, the card's presence
 * and the forced values.
 */
#include "tests/support/ACR120Virtual.h"

#include <cstdio>

namespace {
std::string Hex(const quint8* b, int n) { return HexEspaciado(Bytes(b, b + n)); }
}  // namespace

ACR120Virtual::ACR120Virtual() = default;

qint16 ACR120Virtual::Open(qint16 puerto) {
  llamadas.push_back("Open(" + std::to_string(puerto) + ")");
  const auto it = puertos.find(puerto);
  // A listed port answers with its stored value, which may be a handle or an error code.
  return it == puertos.end() ? kPuertoCerrado : it->second;
}

qint16 ACR120Virtual::Close(qint16 manejador) {
  llamadas.push_back("Close(" + std::to_string(manejador) + ")");
  return 0;
}

qint16 ACR120Virtual::Select(qint16, quint8* tipo, quint8* longitud, quint8* serie) {
  llamadas.push_back("Select");
  tarjeta.Reinicia();
  if (!hayTarjeta) return kSinTarjeta;
  // A forced type replaces the one derived from the card, whatever card is present.
  if (tipoEtiqueta != 0) {
    *tipo = tipoEtiqueta;
  } else {
    switch (tarjeta.Tipo()) {
      case TipoTarjetaVirtual::Mifare1K: *tipo = 0x02; break;
      case TipoTarjetaVirtual::Mifare4K: *tipo = 0x03; break;
      case TipoTarjetaVirtual::Ultralight: *tipo = 0x05; break;
    }
  }
  const Bytes& uid = tarjeta.UID();
  *longitud = static_cast<quint8>(uid.size());
  // At most 11 bytes are copied, and the rest of the caller's buffer is left as it was.
  for (size_t i = 0; i < uid.size() && i < 11; ++i) serie[i] = uid[i];
  return 0;
}

qint16 ACR120Virtual::Login(qint16, quint8 grupo, quint8 tipoClave, quint8 guardada, const quint8* clave) {
  char t[16];
  std::snprintf(t, sizeof t, "%02X", tipoClave);
  llamadas.push_back("Login(" + std::to_string(grupo) + "," + t + "," + std::to_string(guardada) + "," +
                     Hex(clave, 6) + ")");
  if (!hayTarjeta) return kSinTarjeta;
  // The group number is the sector's first 4-block group: below 32 the sector, from there
  // the group of its first block.
  const int bloque = grupo * 4;
  std::array<uint8_t, 6> k{};
  std::copy(clave, clave + 6, k.begin());
  return tarjeta.Autentica(bloque, tipoClave == 0xBB, k) == ResultadoOperacion::Correcto ? 0 : kLoginFallido;
}

qint16 ACR120Virtual::Read(qint16, quint8 bloque, quint8* datos) {
  llamadas.push_back("Read(" + std::to_string(bloque) + ")");
  if (!hayTarjeta) return kSinTarjeta;
  Bytes b;
  if (tarjeta.Lee(bloque, b) != ResultadoOperacion::Correcto) return kLecturaFallida;
  std::copy(b.begin(), b.begin() + 16, datos);
  return 0;
}

qint16 ACR120Virtual::Write(qint16, quint8 bloque, const quint8* datos) {
  llamadas.push_back("Write(" + std::to_string(bloque) + "," + Hex(datos, 16) + ")");
  // This call is already in the log and counts itself: with 2, the second write finds the card
  // gone. It stays gone for later calls.
  if (retiraEnEscritura > 0 && static_cast<int>(Llamadas("Write").size()) == retiraEnEscritura) hayTarjeta = false;
  if (!hayTarjeta) return kSinTarjeta;
  if (tarjeta.Escribe(bloque, Bytes(datos, datos + 16)) != ResultadoOperacion::Correcto) return kEscrituraFallida;
  // The trailer has been written by now; only the reply is replaced, so the caller sees the forced
  // code although the card changed.
  if (respuestaEscrituraTrailer != 0 && TarjetaMifare::TrailerDe(TarjetaMifare::SectorDe(bloque)) == bloque)
    return respuestaEscrituraTrailer;
  return 0;
}

std::vector<std::string> ACR120Virtual::Llamadas(const std::string& funcion) const {
  std::vector<std::string> r;
  // Matches by prefix, since each entry carries its arguments after the name.
  for (const std::string& l : llamadas)
    if (l.rfind(funcion, 0) == 0) r.push_back(l);
  return r;
}
