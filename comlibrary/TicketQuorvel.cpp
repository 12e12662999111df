#include "comlibrary/TicketQuorvel.h"

#include "issuing/CamposHuesped.h"
#include "issuing/CamposTarjeta.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"

namespace {

// The fixed values of the code, shared with the locks that accept it.
constexpr int kModuloAno = 2;      // years with year % kModuloAno == kRestoAno add kSumandoDia
constexpr int kRestoAno = 1;
constexpr int kSumandoDia = 400;   // 366 + 400 still fits three digits
constexpr int kPrimeraFrontera = 2;  // hours; six boundaries three hours apart: 02 05 08 11 14 17

int Franja(const QTime& hora) {
  int franja = 1;
  for (int i = 0; i < 6; ++i) {
    if (hora >= QTime(kPrimeraFrontera + 3 * i, 0)) franja = i + 2;
  }
  return franja;
}

}  // namespace

QString GeneraCodigoTicket(QString& habitacion, const QDate& fechaSalida, const QTime& horaSalida) {
  habitacion = (QStringLiteral("0000") + habitacion).right(4);
  if (!fechaSalida.isValid() || !horaSalida.isValid()) return {};
  int r[4];
  for (int i = 0; i < 4; ++i) {
    const QChar c = habitacion.at(i);
    if (c < u'0' || c > u'9') return {};
    r[i] = c.unicode() - u'0';
  }
  int dia = fechaSalida.dayOfYear();
  if (fechaSalida.year() % kModuloAno == kRestoAno) dia += kSumandoDia;
  const QString d = (QStringLiteral("000") + QString::number(dia)).right(3);
  const int d1 = d.at(0).unicode() - u'0', d2 = d.at(1).unicode() - u'0', d3 = d.at(2).unicode() - u'0';
  const int s = Franja(horaSalida);
  // Pairs: r1 with the slot, r2 with d3, r3 with d1, r4 with d2.
  const int s1 = (r[0] + s) % 10, s2 = (r[1] + d3) % 10, s3 = (r[2] + d1) % 10, s4 = (r[3] + d2) % 10;
  const int digitos[8] = {s1, d1, s2, d2, s3, d3, s4, s};
  QString codigo;
  for (const int x : digitos) codigo += QChar(u'0' + x);
  return codigo;
}

QString InstruccionTeclado(const QString& codigo) { return QStringLiteral("C + # + ") + codigo; }

bool TicketQuorvel(bool) {
  EstadoPrograma& estado = Estado();
  const QString modo = estado.MostrarMensajes;
  if (modo != QLatin1String("0")) {
    if (modo == QLatin1String("1")) {
      GrabaError(QStringLiteral("Ticket_Quorvel"), QStringLiteral("No window to show the rental ticket in"));
    }
    return false;
  }
  QString habitacion = CamposTarjeta[1];
  const QDate fecha = QDate::fromString(CamposTarjeta[5], QLatin1String(FormatoFechaCampo));
  const QTime hora = QTime::fromString(CamposTarjeta[7], QStringLiteral("hh:mm"));
  const QString codigo = GeneraCodigoTicket(habitacion, fecha, hora);
  if (codigo.isEmpty()) {
    GrabaError(QStringLiteral("Ticket_Quorvel"), QStringLiteral("No keypad code for room ") + CamposTarjeta[1]);
    return false;
  }
  estado.TextoResultadoOperacion = InstruccionTeclado(codigo);
  // Silent: the printer box is empty, which counts as a chosen printer.
  return true;
}
