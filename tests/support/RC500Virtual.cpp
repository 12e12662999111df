/*
 * Stands in for the encoder library: each call first adds its text to llamadas, so failed calls
 * are traced too, then acts on tarjeta and returns 0 or one of the k codes.
 */
#include "tests/support/RC500Virtual.h"

#include <cstdio>

quint8 RC500Virtual::exit() {
  llamadas.push_back("exit");
  return 0;
}

quint8 RC500Virtual::init(qint16 puerto, qint32 baudios) {
  llamadas.push_back("init(" + std::to_string(puerto) + "," + std::to_string(baudios) + ")");
  return 0;
}

quint8 RC500Virtual::request(quint8 modo, quint16* tipo) {
  llamadas.push_back("request(" + std::to_string(modo) + ")");
  tarjeta.Reinicia();
  // With requestsFallidos at 2, two requests fail and the third succeeds. An absent card does not
  // use up the count.
  if (!hayTarjeta || requestsFallidos-- > 0) return kSinTarjeta;
  *tipo = tarjeta.Tipo() == TipoTarjetaVirtual::Mifare4K ? 2 : tarjeta.Tipo() == TipoTarjetaVirtual::Mifare1K ? 4 : 0x44;
  return 0;
}

quint8 RC500Virtual::anticoll(quint8, quint32* serie) {
  llamadas.push_back("anticoll");
  // The first UID byte is the lowest: 01 02 03 04 gives 0x04030201. The UID needs at least four
  // bytes.
  const Bytes& u = tarjeta.UID();
  *serie = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<quint32>(u[3]) << 24);
  return 0;
}

quint8 RC500Virtual::select(quint32, quint8* tamano) {
  llamadas.push_back("select");
  *tamano = 8;
  return 0;
}

quint8 RC500Virtual::authkey(quint8 modo, quint8 sector, const quint8* clave) {
  // Six pairs, five spaces and the terminator take 18 characters.
  char t[24];
  std::snprintf(t, sizeof t, "%02X %02X %02X %02X %02X %02X", clave[0], clave[1], clave[2], clave[3], clave[4], clave[5]);
  llamadas.push_back("authkey(" + std::to_string(modo) + "," + std::to_string(sector) + "," + t + ")");
  std::array<uint8_t, 6> k{};
  std::copy(clave, clave + 6, k.begin());
  // The sector is checked before PrimerBloque turns it into a block number. The mode reaches only
  // the trace.
  if (!hayTarjeta || sector >= tarjeta.Sectores()) return kClaveIncorrecta;
  return tarjeta.Autentica(TarjetaMifare::PrimerBloque(sector), false, k) == ResultadoOperacion::Correcto
             ? 0
             : kClaveIncorrecta;
}

quint8 RC500Virtual::read(quint8 bloque, quint8* datos) {
  llamadas.push_back("read(" + std::to_string(bloque) + ")");
  Bytes b;
  if (!hayTarjeta || tarjeta.Lee(bloque, b) != ResultadoOperacion::Correcto) return kLecturaFallida;
  // The caller's buffer must hold 16 bytes; a failed read leaves it untouched.
  std::copy(b.begin(), b.begin() + 16, datos);
  return 0;
}

quint8 RC500Virtual::write(quint8 bloque, const quint8* datos) {
  llamadas.push_back("write(" + std::to_string(bloque) + ")");
  if (!hayTarjeta || tarjeta.Escribe(bloque, Bytes(datos, datos + 16)) != ResultadoOperacion::Correcto)
    return kEscrituraFallida;
  return 0;
}
