/*
 * Computes CRC and XOR check values. Two readers feed it: CalculaCRC16 parses the text through
 * CadenaHex, while the CRC-8 and hex XOR walk it with RecorreBytes. All CRC widths share the bit
 * loop in Paso, and the register is the only state carried from byte to byte.
 */
#include "shared/CalculoCRC.h"

#include "shared/CadenaHex.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

#include <limits>

namespace {

// The byte enters at the low end and bits leave to the right, so the polynomial is given
// bit-reversed: 0xA001 is 0x8005 mirrored.
template <typename Registro>
void Paso(Registro& registro, quint8 byte, Registro polinomio) {
  registro ^= byte;
  for (int i = 0; i < 8; ++i) {
    // The low bit has to be saved before the shift, which drops it.
    const bool bajo = registro & 1;
    registro = static_cast<Registro>(registro >> 1);
    if (bajo) registro ^= polinomio;
  }
}

// The bytes at characters 0, 3, 6... while the position lies inside the text, each the one
// or two characters there read as hex; the text itself is not trimmed first.
template <typename Funcion>
void RecorreBytes(const QString& hexEspaciado, Funcion&& f) {
  for (qsizetype p = 0; p < hexEspaciado.size(); p += 3) {
    // Two hex digits at most reach the cast, so it cuts nothing off; a blank group raises in
    // HexANumero.
    f(static_cast<quint8>(HexANumero(hexEspaciado.mid(p, 2))));
  }
}

}  // namespace

// Start value and any final inversion belong to the caller, who keeps the register between calls.
void PasoCRCReflejado(quint8& registro, quint8 byte) { Paso<quint8>(registro, byte, 0x8C); }
void PasoCRCReflejado(quint16& registro, quint8 byte) { Paso<quint16>(registro, byte, 0xA001); }
void PasoCRCReflejado(quint32& registro, quint8 byte) { Paso<quint32>(registro, byte, 0xEDB88320u); }

QString CalculaCRC16(const QString& hexEspaciado) {
  CadenaHex cadena;
  cadena.TipoHexSep(hexEspaciado);
  if (cadena.Leng() > std::numeric_limits<qint16>::max()) {
    throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("CalculaCRC16"));
  }
  const QByteArray bytes = cadena.TabByte();
  // Odd texts such as "0A1B2C3" report more digits than they hold bytes.
  if (cadena.Leng() > bytes.size()) throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("CalculaCRC16"));
  quint16 registro = 0xFFFF;
  for (qint32 i = 0; i < cadena.Leng(); ++i) PasoCRCReflejado(registro, static_cast<quint8>(bytes[i]));
  // Register 0x4B37 is written "37 4B".
  return ByteAHex(registro & 0xFF) + u' ' + ByteAHex(registro >> 8);
}

QString CalculaCRC8(const QString& hexEspaciado) {
  quint8 registro = 0;
  RecorreBytes(hexEspaciado, [&](quint8 b) { PasoCRCReflejado(registro, b); });
  return ByteAHex(registro);
}

QString ChecksumXorHex(const QString& hexEspaciado) {
  quint8 x = 0;
  // "0A 1B" gives 0x0A ^ 0x1B = 0x11, so "11".
  RecorreBytes(hexEspaciado, [&](quint8 b) { x ^= b; });
  return ByteAHex(x);
}

QString ChecksumXorTexto(const QString& texto) {
  // Without this test an empty text would return "00".
  if (texto.isEmpty()) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("ChecksumXorTexto"));
  quint8 x = 0;
  for (const char b : BytesAnsiEstrictos(texto, QStringLiteral("ChecksumXorTexto"))) x ^= static_cast<quint8>(b);
  return ByteAHex(x);
}
