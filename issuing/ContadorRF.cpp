#include "issuing/ContadorRF.h"

#include "shared/Conversiones.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

QString SiguienteContadorRF(const QString& actual) {
  // HexANumero reads eight digits with the top bit set as negative; adding one on the
  // unsigned value gives the same digits and never overflows at 7FFFFFFF.
  const auto valor = static_cast<quint32>(HexANumero(actual));
  return RellenaCerosIzq(QString::number(valor + 1u, 16).toUpper(), 8);
}

QString SerieConEspacios(QString& hex) {
  hex = RellenaCerosIzq(hex, 8);
  return FormateaHex(hex, 4);
}

QString SerieConEspacios(const QString& hex) {
  QString copia = hex;
  return SerieConEspacios(copia);
}

QString FormateaHex(const QString& hex, int bytes, const QString& lado) {
  if (bytes < 0 || bytes > 255) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("FormateaHex"));
  const QString relleno = lado.toUpper() == u"DER" ? RellenaCerosDer(hex, bytes * 2) : RellenaCerosIzq(hex, bytes * 2);
  QString r;
  r.reserve(bytes * 3);
  for (int i = 0; i < relleno.size(); i += 2) {
    if (!r.isEmpty()) r += u' ';
    r += relleno.mid(i, 2);
  }
  return r;
}
