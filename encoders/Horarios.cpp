#include "encoders/Horarios.h"

#include "encoders/OperacionesTarjeta.h"
#include "shared/RtError.h"

namespace {
constexpr int NumeroRegistros = 24;

QString Hex2(int valor) { return QString::asprintf("%02X", valor & 0xFF); }

// A missing time (Null) has no year to compare: the schedule cannot be built from it.
bool IntervaloUsado(const QDateTime& ini, const QDateTime& fin, const QString& origen) {
  if (!ini.isValid() || !fin.isValid()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, origen);
  return ini.date().year() != 2999 && fin.date().year() != 2999;
}

int MinutosDelDia(const QDateTime& d) { return d.time().hour() * 60 + d.time().minute(); }

// The quarter-hours of the day that one of the four intervals covers, as 12 bytes
// (bit k stands for the quarter-hour starting k*15 minutes after midnight).
QString MapaDia(const FilaHorario& fila) {
  unsigned char mapa[12] = {};
  for (int k = 0; k < 96; ++k) {
    const int t = k * 15;
    for (size_t i = 0; i < 4; ++i) {
      if (!IntervaloUsado(fila.HoraIni[i], fila.HoraFin[i], QStringLiteral("Genera_CadenaHorarios"))) continue;
      int s = MinutosDelDia(fila.HoraIni[i]);
      const int e = MinutosDelDia(fila.HoraFin[i]);
      // Locks open a little early: a start from 00:16 on counts from 16 minutes before.
      if (s >= 16) s -= 16;
      const bool cubre = (s <= t && t < e) || (e < s && (t >= s || t <= e));
      if (cubre) {
        mapa[11 - k / 8] |= static_cast<unsigned char>(1u << (k % 8));
        break;
      }
    }
  }
  QStringList bytes;
  for (unsigned char b : mapa) bytes << Hex2(b);
  return bytes.join(u' ');
}

// Bit n set for each letter of the day text that appears in it.
int BitsDias(const QString& dias, const QString& letras) {
  int valor = 0;
  for (int i = 0; i < letras.size(); ++i)
    if (dias.contains(letras[i])) valor |= 1 << i;
  return valor;
}
}  // namespace

QStringList RegistrosHorarios(const std::vector<FilaHorario>& filas) {
  QStringList registros;
  int numero = 1;
  size_t fila = 0;
  for (int i = 1; i <= NumeroRegistros; ++i) {
    QString texto;
    if (fila >= filas.size()) {
      texto = Hex2(numero) + (i == 1 ? QStringLiteral(" FF FF FF FF FF FF FF FF FF FF FF FF 7F")
                                     : QStringLiteral(" 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    } else {
      const FilaHorario& f = filas[fila++];
      if (f.Codigo < 0 || f.Codigo > 255) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("Genera_CadenaHorarios"));
      numero = f.Codigo;
      // Sunday first in the record's day byte.
      texto = Hex2(numero) + u' ' + MapaDia(f) + u' ' + Hex2(BitsDias(f.DiasSemana, QStringLiteral("DLMXJVS")));
    }
    registros << PreparaRegistroCRC8(texto, 15);
    ++numero;
  }
  return registros;
}

QString HorarioCorto(const FilaHorario& fila) {
  // Monday first, and the top bit always set.
  const QString dia = Hex2(BitsDias(fila.DiasSemana, QStringLiteral("LMXJVSD")) | 0x80);
  QString texto;
  for (size_t i = 0; i < 2; ++i) {
    if (IntervaloUsado(fila.HoraIni[i], fila.HoraFin[i], QStringLiteral("HorarioACadena")))
      texto += dia + u' ' + Hex2(MinutosDelDia(fila.HoraIni[i]) / 10) + u' ' + Hex2(MinutosDelDia(fila.HoraFin[i]) / 10) + u' ';
    else
      texto += QStringLiteral("00 00 00 ");
  }
  return texto;
}
