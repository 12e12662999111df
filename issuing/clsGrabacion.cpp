/*
 * Reads cards for the interface and prints the room ticket, answering with a status number and
 * filling the caller's variables. A read asks the encoder service first where the site has one,
 * then goes to the card itself for whatever the service did not give; the service's result, kept
 * in lectura_, wins when it recognised the card. Errors in the two reads are logged, the encoder
 * is disconnected and a status is returned, so no exception reaches their caller. The ticket goes
 * through a dialog that the host program must have registered beforehand.
 */
#include "issuing/clsGrabacion.h"

#include "encoders/OperacionesTarjeta.h"
#include "issuing/CamposHuesped.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/LecturaTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/Idiomas.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <functional>

namespace {
// The pointer lives in a function static, so it is ready whenever FijaDialogoTicket is called,
// even during start-up. It stays null until then, and ImprimeTicket tests for that.
DialogoTicket& Ticket() {
  static DialogoTicket dialogo = nullptr;
  return dialogo;
}

}  // namespace

void FijaDialogoTicket(DialogoTicket dialogo) { Ticket() = dialogo; }

clsGrabacion::clsGrabacion() = default;

clsGrabacion::~clsGrabacion() {
  try {
    // An exception leaving a destructor would end the program, so a failed disconnect is only
    // logged.
    RF_Desconectar();
  } catch (...) {
    GrabaError(QStringLiteral("clsGrabacion"), CapturaError());
  }
}

namespace {
// The common start of both reads: who asks, and whether track 2 is wanted.
bool IniciaLectura(QString& Track2, const QString& UserHost) {
  Estado().UsuarioActual = UserHost.isEmpty() ? QStringLiteral("IFC") : QStringLiteral("IFC_") + UserHost;
  // Track2 carries the request in and the data out: the word "READ", in any case and with blanks
  // around it, must be tested before the text is cleared.
  const bool pista2 = Track2.trimmed().compare(QLatin1String("READ"), Qt::CaseInsensitive) == 0;
  Track2.clear();
  return pista2;
}

// On an encoder-service site the service reads the card first; true when it recognised it.
bool LecturaDelServicio(clsGrabacion::LecturaServicio& lectura) {
  if (!Ajustes().SistemaQuilta) return false;
  LeeTarjetaServicio(lectura);
  // An unrecognised card is known only by its description, so the comparison needs the same text
  // 193 in the site's language.
  return !lectura.Descripcion.isEmpty() && lectura.Descripcion != TextoIdioma(TextoTipoDesconocido);
}

// The card itself is read on sites without the encoder service, when the service did not
// recognise it, or when track 2 is asked for (the service does not give it); its lock
// record only when the service gave nothing usable.
LecturaDirecta LecturaDelEncoder(bool pista2, bool servicioReconoce) {
  // With a recognised card and track 2 wanted, the card is read for the track but without its lock
  // record. With no track wanted the encoder is not touched, and the empty result leaves UID and
  // record blank.
  if (Ajustes().SistemaQuilta && servicioReconoce && !pista2) return {};
  return LeeTarjetaDirecta(pista2, !servicioReconoce);
}

// Card type of a class the service names: staff classes by their last letter.
qint16 TipoDeClaseServicio(const QString& clase) {
  if (!clase.startsWith(u'O')) return TipoDeClase(clase, QString());
  // "OE" gives 3 and "OS" gives 4; any other class starting with O, such as "OH" or "OHC", gives
  // 12.
  return clase.endsWith(u'E') ? 3 : clase.endsWith(u'S') ? 4 : 12;
}

// Runs inside a catch block, since it captures the exception being handled. The error is logged
// before disconnecting, and a second failure there is swallowed so that the status still gets
// back. Both reads pass 0 and so return 1; 20 is never raised further.
qint16 TrasError(const char* procedimiento, qint16 estado) {
  GrabaError(QLatin1String(procedimiento), CapturaError());
  try {
    RF_Desconectar();
  } catch (...) {
  }
  return estado < 20 ? static_cast<qint16>(estado + 1) : estado;
}
}  // namespace

qint16 clsGrabacion::LeeHabitacion(qint16& ReaderNo, QString& RoomNo, QString& DateIn, QString& TimeIn,
                                   QString& DateOut, QString& TimeOut, QString& Track2, QString& UserHost,
                                   QString& UIDCard) {
  qint16 estado = 0;
  try {
    const bool pista2 = IniciaLectura(Track2, UserHost);
    ReaderNo = 1;
    // Room "0" with status 0 is the answer for a card on which no lock record was found; the
    // outputs are reset before the first step that talks to the encoder.
    RoomNo = QStringLiteral("0");
    DateIn.clear(), TimeIn.clear(), DateOut.clear(), TimeOut.clear(), UIDCard.clear();
    lectura_ = LecturaServicio{};
    const bool reconoce = LecturaDelServicio(lectura_);
    const LecturaDirecta l = LecturaDelEncoder(pista2, reconoce);
    UIDCard = l.uid;
    if (pista2) Track2 = l.pista2;
    if (reconoce) {
      // Status 20 means a card was read but is not of class G; the room stays "0" and the dates
      // empty.
      if (lectura_.Clase != u"G") return 20;
      RoomNo = lectura_.Habitacion;
      DateIn = lectura_.FechaInicio, TimeIn = lectura_.HoraInicio, DateOut = lectura_.FechaFin, TimeOut = lectura_.HoraFin;
      UIDCard = lectura_.UID;
      return 0;
    }
    if (l.registro.isEmpty()) return 0;
    const CamposLeidos c = DecodificaRegistro(l.registro, l.sector1, false);
    if (c.clase != u"G") return 20;
    RoomNo = c.habitacion;
    DateIn = c.fechaIn, TimeIn = c.horaIn, DateOut = c.fechaOut, TimeOut = c.horaOut;
    return 0;
  } catch (...) {
    return TrasError("LeeHabitacion", estado);
  }
}

qint16 clsGrabacion::LeeTarjeta(qint16& ReaderNo, qint16& CardType, qint16& CardNo, QString& RoomNo, QString& Valid,
                                QString& SeqNo, QString& DateIn, QString& TimeIn, QString& DateOut, QString& TimeOut,
                                QString& Track2, QString& UserHost, QString& StringToDecode, QString& UIDCard) {
  qint16 estado = 0;
  try {
    const bool pista2 = IniciaLectura(Track2, UserHost);
    ReaderNo = 1;
    CardType = 0;
    CardNo = 0;
    RoomNo.clear(), Valid.clear(), DateIn.clear(), TimeIn.clear(), DateOut.clear(), TimeOut.clear(), UIDCard.clear();
    SeqNo = QStringLiteral("0");
    lectura_ = LecturaServicio{};
    // A supplied image replaces the encoder altogether: the service is not asked, and the image is
    // decoded through the same path as a card's own record.
    const bool reconoce = StringToDecode.isEmpty() && LecturaDelServicio(lectura_);
    const LecturaDirecta l = StringToDecode.isEmpty() ? LecturaDelEncoder(pista2, reconoce)
                                                      : LeeImagenSerializada(StringToDecode, pista2);
    UIDCard = l.uid;
    if (pista2) Track2 = l.pista2;
    if (reconoce) {
      // A recognised card counts as valid by default; for class G and the O classes the service's
      // own verdict replaces this below.
      Valid = QStringLiteral("1");
      CardType = TipoDeClaseServicio(lectura_.Clase);
      // Text that is no number converts to 0 here without an error.
      if (lectura_.Clase.startsWith(u'O')) CardNo = static_cast<qint16>(lectura_.CodigoEquipo.toInt());
      if (lectura_.Clase == u"G" || lectura_.Clase.startsWith(u'O')) {
        if (lectura_.Clase == u"G") RoomNo = lectura_.Habitacion;
        DateIn = lectura_.FechaInicio, TimeIn = lectura_.HoraInicio, DateOut = lectura_.FechaFin, TimeOut = lectura_.HoraFin;
        SeqNo = lectura_.Secuencia;
        Valid = lectura_.Valida;
      }
      return 0;
    }
    // An empty record is status 1 here, whereas LeeHabitacion answers 0 with room "0".
    if (l.registro.isEmpty()) return 1;
    const CamposLeidos c = DecodificaRegistro(l.registro, l.sector1);
    CardType = c.tipo;
    CardNo = c.numero;
    RoomNo = c.habitacion;
    Valid = c.valida;
    // For other classes SeqNo keeps the "0" set at the start.
    if (c.clase == u"G") SeqNo = c.secuencia;
    DateIn = c.fechaIn, TimeIn = c.horaIn, DateOut = c.fechaOut, TimeOut = c.horaOut;
    return 0;
  } catch (...) {
    return TrasError("LeeTarjeta", estado);
  }
}

qint16 clsGrabacion::ImprimeTicket(QVariant& RoomNo, QString& DateOut, QString& TimeOut, QString& ShowMessage,
                                   QString& UserHost) {
  EstadoPrograma& estado = Estado();
  estado.TextoResultadoOperacion.clear();
  estado.MostrarMensajes = ShowMessage;
  estado.UsuarioActual = UserHost.isEmpty() ? QStringLiteral("IFC") : QStringLiteral("IFC_") + UserHost;

  const QString habitacion = HabitacionConMascara(TextoNz(RoomNo));
  // An unknown or private room is refused before the current room and the card fields are touched.
  if (!ExisteHabitacion(habitacion) || HabitacionPrivada(habitacion)) return 1;
  estado.HabitacionActual = habitacion;

  // The dialog takes no data as arguments, so the fields must be filled after this call and before
  // it opens. There is no catch here: a DateOut that is no date throws to the caller.
  LimpiaParametros();
  CamposTarjeta[0] = Ajustes().CodigoHotel;
  CamposTarjeta[1] = habitacion;
  CamposTarjeta[5] = FechaDeAAAAMMDD(DateOut).toString(QLatin1String(FormatoFechaCampo));
  CamposTarjeta[7] = HoraDeHHMM(TimeOut);

  // Only the card-encoding library has a ticket dialog; the interface program refuses.
  const bool aceptado = Ticket() && Ticket()(estado.MostrarMensajes != QLatin1String("0"));
  return aceptado ? 0 : 1;
}
