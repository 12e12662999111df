/*
 * Works out the rental ticket's values from the shared card fields, the room table and the printer
 * catalogue. Carga fills the public fields first; the window's later edits come back through the
 * other methods, which read dates and times with the same two helpers as the load. The instruction
 * lives both in the model and in the shared Estado(), and CalculaInstruccion is the one place here
 * that sets them, so the two stay equal.
 */
#include "comlibrary/ModeloTicket.h"

#include "comlibrary/Impresoras.h"
#include "comlibrary/TicketQuorvel.h"
#include "issuing/CamposHuesped.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/Idiomas.h"
#include "lockdb/Recordset.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QDate>
#include <QTime>

namespace {

const QString kProcedimiento = QStringLiteral("Ticket_Quorvel");

// Dates are shown and read in the one date format of the card fields, never with a
// two-digit year; a day or month without its leading zero is read as well.
QDate LeeFecha(const QString& texto) {
  const QString t = texto.trimmed();
  QDate d = QDate::fromString(t, QLatin1String(FormatoFechaCampo));
  if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
  return d;
}

// An hour such as 9:05 that the first form rejects is read by the second; text that fits neither
// gives an invalid time.
QTime LeeHora(const QString& texto) {
  const QString t = texto.trimmed();
  QTime h = QTime::fromString(t, QStringLiteral("hh:mm"));
  if (!h.isValid()) h = QTime::fromString(t, QStringLiteral("h:mm"));
  return h;
}

}  // namespace

void ModeloTicket::Carga(bool interactivo) {
  // Clearing first lets a repeated load start without duplicate entries. A load that is not
  // interactive leaves both lists empty and the selection at -1.
  Habitaciones.clear();
  EntradasImpresora.clear();
  ImpresoraElegida = -1;
  if (interactivo) {
    Recordset rs = ConsultaBD::Lee(QStringLiteral("SELECT numhab FROM habitacion"));
    if (!rs.Vacio()) {
      for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) Habitaciones << TextoNz(rs.Campo(0));
    }

    const QString guardada = TextoNz(Lee_CFG(QStringLiteral("impresora")));
    EntradasImpresora << SinImpresora();
    if (guardada == SinImpresora()) ImpresoraElegida = 0;
    for (const QString& nombre : impresoras_.NombresDispositivo()) {
      EntradasImpresora << nombre;
      if (nombre == guardada) {
        impresoras_.FijaActual(nombre);
        // The name was just appended, so its index is the size less one: the first printer, after
        // "(Null)", gets 2 - 1 = 1. A stored name that is not listed leaves the selection at -1.
        ImpresoraElegida = static_cast<int>(EntradasImpresora.size()) - 1;
      }
    }
  }
  Habitacion = CamposTarjeta[1];
  const QDate fecha = LeeFecha(CamposTarjeta[5]);
  FechaSalida = fecha.isValid() ? fecha.toString(QLatin1String(FormatoFechaCampo)) : CamposTarjeta[5];
  const QTime hora = LeeHora(CamposTarjeta[7]);
  // A readable time is normalised, 9:05 to 09:05; an unreadable one goes into the box as it came,
  // and CalculaInstruccion then receives it too.
  HoraSalida = hora.isValid() ? hora.toString(QStringLiteral("hh:mm")) : CamposTarjeta[7];
  CalculaInstruccion(Habitacion, FechaSalida, HoraSalida);
}

QString ModeloTicket::CalculaInstruccion(const QString& habitacion, const QString& fecha, const QString& hora) {
  // The generator works on a copy, so the log below shows the room as the caller passed it.
  QString copia = habitacion;
  const QString codigo = GeneraCodigoTicket(copia, LeeFecha(fecha), LeeHora(hora));
  if (codigo.isEmpty()) {
    GrabaError(kProcedimiento, QStringLiteral("No keypad code for room ") + EnmascaraPistas(habitacion) +
                                   QStringLiteral(", date ") + EnmascaraPistas(fecha) + QStringLiteral(", time ") +
                                   EnmascaraPistas(hora));
    Instruccion.clear();
  } else {
    Instruccion = InstruccionTeclado(codigo);
  }
  // Stored on failure as well: the empty text replaces the result of an earlier calculation.
  Estado().TextoResultadoOperacion = Instruccion;
  return Instruccion;
}

void ModeloTicket::EligeImpresora(const QString& entrada) {
  if (entrada != SinImpresora()) {
    // The printers are listed afresh, so one that has gone since the load does not become current,
    // though its name is still stored below.
    for (const QString& nombre : impresoras_.NombresDispositivo()) {
      if (nombre == entrada) {
        impresoras_.FijaActual(nombre);
        break;
      }
    }
  }
  Guarda_CFG(QStringLiteral("impresora"), entrada);
}

bool ModeloTicket::Acepta(const QString& habitacion, const QString& fecha, const QString& hora,
                          const QString& impresora) {
  // The calculation comes before the printer check, so the instruction and result text are updated
  // even when "(Null)" makes the answer false.
  if (CalculaInstruccion(habitacion, fecha, hora).isEmpty()) return false;
  return impresora != SinImpresora();
}

ModeloTicket::Fecha ModeloTicket::CompruebaFecha(QString& texto) {
  const QDate fecha = LeeFecha(texto);
  if (!fecha.isValid()) return Fecha::NoEsFecha;
  // Today is refused too. Both refusals leave the caller's text untouched.
  if (fecha <= Ahora().date()) return Fecha::NoPosterior;
  texto = fecha.toString(QLatin1String(FormatoFechaCampo));
  return Fecha::Valida;
}

bool ModeloTicket::HabitacionValida(const QString& habitacion) {
  return !habitacion.isEmpty() && ExisteHabitacion(habitacion);
}

QString ModeloTicket::Rotulo(int numero, const QString& diseno) {
  QString texto;
  try {
    texto = TextoIdioma(numero);
  } catch (...) {
    // A lookup that throws leaves the text empty, so it ends in the design text just as a missing
    // translation does.
    GrabaError(QStringLiteral("TextoIdioma"), CapturaError());
  }
  return (texto.isEmpty() || texto == QLatin1String("NO TEXT!!")) ? diseno : texto;
}
