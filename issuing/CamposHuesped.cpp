/*
 * Turns one guest-card request into the slots of the shared card-field array. LlenaCamposHuesped
 * empties the array, reads the dates and times, works out the start by device kind and then copies
 * the remaining values across. Text that cannot be read as a time or a moment raises a type
 * mismatch midway, which leaves the array partly filled, so a caller must not go on with the card
 * after an error.
 */
#include "issuing/CamposHuesped.h"

#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/FechaHora.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

RtError NoEsFecha(const QString& texto) {
  return RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(EnmascaraPistas(texto)),
                 QStringLiteral("TarjetaUsuario"));
}

bool EsNumero(QStringView texto) {
  if (texto.isEmpty()) return false;
  for (QChar c : texto)
    if (!c.isDigit()) return false;
  return true;
}

// yyyymmddhhmm as a number, the way the lock compares moments.
qint64 NumeroMomento(const QString& fecha, const QString& hora) {
  const QString texto = fecha + hora.left(4);
  if (!EsNumero(texto)) throw NoEsFecha(texto);
  return texto.toLongLong();
}

void PonInicio(const QDateTime& inicio) {
  CamposTarjeta[2] = inicio.date().toString(QLatin1String(FormatoFechaCampo));
  CamposTarjeta[4] = inicio.time().toString(QLatin1String(FormatoHoraCampo));
}

}  // namespace

QString HabitacionConMascara(const QString& habitacion) {
  bool numero = false;
  const qlonglong n = habitacion.trimmed().toLongLong(&numero);
  // The number is rebuilt before padding, so with a length of 4 both "12" and "00012" give "0012";
  // a number longer than the mask is kept whole.
  if (!numero) return habitacion;
  return QString::number(n).rightJustified(Ajustes().HabitacionLong, u'0');
}

QTime HoraCampoDeHHMM(const QString& texto) {
  const QTime hora = QTime::fromString(HoraDeHHMM(texto.left(4)), QStringLiteral("hh:mm"));
  if (!hora.isValid()) throw NoEsFecha(texto);
  return hora;
}

void LlenaCamposHuesped(const DatosHuesped& d) {
  LimpiaParametros();
  CamposTarjeta[0] = d.codigoHotel;
  CamposTarjeta[1] = d.habitacionTarjeta;
  CamposTarjeta[19] = d.habitacion;
  // Card times are wall-clock times: shifting them never crosses a daylight-saving jump.
  const QDateTime pedido(FechaDeAAAAMMDD(d.fechaEntrada), HoraCampoDeHHMM(d.horaEntrada), Qt::UTC);
  PonInicio(pedido);
  CamposTarjeta[3].clear();

  if (d.tipoDispositivo != QLatin1String("L")) {
    // Date and time slots are both rewritten because the shift can cross midnight: a start at
    // 01:00 on 10 May is stored as 23:00 on 9 May.
    PonInicio(pedido.addSecs(-2 * 3600));
  } else {
    const QDateTime ahora = Ahora();
    const qint64 numeroAhora = ahora.toString(QStringLiteral("yyyyMMddHHmm")).toLongLong();
    const qint64 inicioPedido = NumeroMomento(d.fechaEntrada, d.horaEntrada);
    const qint64 finPedido = NumeroMomento(d.fechaSalida, d.horaSalida);
    QDateTime inicio = pedido;
    // At 14:30 a start of 14:27 today is moved up to now, while 14:28 is kept, because the limit
    // is 1428 and the comparison is strict. A stay that has already ended keeps its requested
    // start.
    if (inicioPedido < numeroAhora - 2 && finPedido > numeroAhora)
      inicio = QDateTime(ahora.date(), QTime(ahora.time().hour(), ahora.time().minute()), Qt::UTC);
    inicio = inicio.addSecs(d.resultadoTipo == QLatin1String("N") ? -60 : -120);
    PonInicio(inicio);
  }

  CamposTarjeta[5] = FechaDeAAAAMMDD(d.fechaSalida).toString(QLatin1String(FormatoFechaCampo));
  CamposTarjeta[6] = QStringLiteral("1");
  CamposTarjeta[7] = HoraCampoDeHHMM(d.horaSalida).toString(QLatin1String(FormatoHoraCampo));
  CamposTarjeta[8] = d.codigo;
  CamposTarjeta[9] = d.secuencia;
  CamposTarjeta[15] = QStringLiteral("1");
  CamposTarjeta[17] = QStringLiteral("0");
  CamposTarjeta[12] = d.mascaraAreas;
  CamposTarjeta[21] = d.listaAreas;
  CamposTarjeta[16] = d.listaAscensores;
  CamposTarjeta[13] = d.horarioVerano ? QStringLiteral("2") : QStringLiteral("0");
  CamposTarjeta[18] = d.tipoDispositivo;
  CamposTarjeta[10] = d.uidDispositivo;
  CamposTarjeta[20] = d.resultadoTipo;
}
