#include "issuing/clsGrabacion.h"

#include "encoders/OperacionesTarjeta.h"
#include "issuing/CamposHuesped.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/EstadoEmision.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultasHabitacion.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <functional>

namespace {
DialogoTicket& Ticket() {
  static DialogoTicket dialogo = nullptr;
  return dialogo;
}

void LecturaNoDisponible(const char* procedimiento) {
  GrabaError(QLatin1String(procedimiento),
             RtError(Errores::ErrorInterno, QStringLiteral("Card reading is not available yet")));
}
}  // namespace

void FijaDialogoTicket(DialogoTicket dialogo) { Ticket() = dialogo; }

clsGrabacion::clsGrabacion() = default;

clsGrabacion::~clsGrabacion() {
  try {
    RF_Desconectar();
  } catch (...) {
    GrabaError(QStringLiteral("clsGrabacion"), CapturaError());
  }
}

qint16 clsGrabacion::LeeHabitacion(qint16& ReaderNo, QString& RoomNo, QString&, QString&, QString&, QString&,
                                   QString& Track2, QString&, QString& UIDCard) {
  ReaderNo = 1;
  RoomNo = QStringLiteral("0");
  Track2.clear();
  UIDCard.clear();
  LecturaNoDisponible("LeeHabitacion");
  return 0;
}

qint16 clsGrabacion::LeeTarjeta(qint16& ReaderNo, qint16& CardType, qint16& CardNo, QString&, QString&,
                                QString& SeqNo, QString&, QString&, QString&, QString&, QString& Track2, QString&,
                                QString&, QString& UIDCard) {
  ReaderNo = 1;
  CardType = 0;
  CardNo = 0;
  SeqNo = QStringLiteral("0");
  Track2.clear();
  UIDCard.clear();
  LecturaNoDisponible("LeeTarjeta");
  return 1;
}

qint16 clsGrabacion::ImprimeTicket(QVariant& RoomNo, QString& DateOut, QString& TimeOut, QString& ShowMessage,
                                   QString& UserHost) {
  EstadoPrograma& estado = Estado();
  estado.TextoResultadoOperacion.clear();
  estado.MostrarMensajes = ShowMessage;
  estado.UsuarioActual = UserHost.isEmpty() ? QStringLiteral("IFC") : QStringLiteral("IFC_") + UserHost;

  const QString habitacion = HabitacionConMascara(TextoNz(RoomNo));
  if (!ExisteHabitacion(habitacion) || HabitacionPrivada(habitacion)) return 1;
  estado.HabitacionActual = habitacion;

  LimpiaParametros();
  CamposTarjeta[0] = Ajustes().CodigoHotel;
  CamposTarjeta[1] = habitacion;
  CamposTarjeta[5] = FechaDeAAAAMMDD(DateOut).toString(QLatin1String(FormatoFechaCampo));
  CamposTarjeta[7] = HoraDeHHMM(TimeOut);

  EstadoEmision& emision = EstadoEmisionActual();
  emision.TodoGrabado = false;
  // Only the card-encoding library has a ticket dialog; the interface program refuses.
  if (Ticket()) emision.TodoGrabado = Ticket()(estado.MostrarMensajes != QLatin1String("0"));
  return emision.TodoGrabado ? 0 : 1;
}
