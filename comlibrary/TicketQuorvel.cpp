#include "comlibrary/TicketQuorvel.h"

#include "comlibrary/Impresoras.h"
#include "comlibrary/ModeloTicket.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"

#include <atomic>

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

std::atomic<VentanaTicket>& Ventana() {
  static std::atomic<VentanaTicket> ventana{nullptr};
  return ventana;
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

void FijaVentanaTicket(VentanaTicket ventana) { Ventana() = ventana; }

bool TicketQuorvel(bool) {
  const QString modo = Estado().MostrarMensajes;
  if (modo == QLatin1String("1")) {
    const VentanaTicket ventana = Ventana().load();
    if (!ventana) {
      GrabaError(QStringLiteral("Ticket_Quorvel"), QStringLiteral("No window to show the rental ticket in"));
      return false;
    }
    return ventana();
  }
  ModeloTicket modelo(Impresoras());
  modelo.Carga(modo != QLatin1String("0"));
  // Any value but "0" and "1" closes the ticket as soon as it would come to the foreground.
  if (modo != QLatin1String("0")) return false;
  // Silent: the printer box is empty, which counts as a chosen printer.
  return modelo.Acepta(modelo.Habitacion, modelo.FechaSalida, modelo.HoraSalida, QString());
}
