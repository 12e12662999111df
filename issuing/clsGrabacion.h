#pragma once

#include "issuing/ResultadoPeticion.h"

#include <QtGlobal>
#include <QString>
#include <QVariant>

// The card-issuing object through which the API class reaches the card-issuing core: one
// object per API call, created right after the application initialisation (the API class
// runs it), so every call works with freshly read settings, an open database and a reset
// key list; releasing it closes the encoder, so no encoder connection outlives the call
// that opened it.
class clsGrabacion final {
 public:
  clsGrabacion();
  ~clsGrabacion();
  Q_DISABLE_COPY_MOVE(clsGrabacion)

  // The guest-card request: validates the room, fills the card-field array, writes
  // CardQty cards and records the stay. Statuses: 0 all cards written; 1 room unknown,
  // private, or a card not written; 26 the insert-card prompt timed out; 27 the database
  // (or another object) was not available; 28 the operator pressed Cancel; 99 any other
  // run-time error (the result carries it).
  ResultadoPeticion TarjetaUsuario(DatosPeticionHuesped& peticion);

  // The card reads. LeeHabitacion: 0 read (room "0" when there was no card data), 20 not
  // a guest card, 1 a run-time error. LeeTarjeta: 0 decoded, 1 no card data or a run-time
  // error; StringToDecode, when given, is a serialised in-memory image to decode instead.
  qint16 LeeHabitacion(qint16& ReaderNo, QString& RoomNo, QString& DateIn, QString& TimeIn, QString& DateOut,
                       QString& TimeOut, QString& Track2, QString& UserHost, QString& UIDCard);
  qint16 LeeTarjeta(qint16& ReaderNo, qint16& CardType, qint16& CardNo, QString& RoomNo, QString& Valid,
                    QString& SeqNo, QString& DateIn, QString& TimeIn, QString& DateOut, QString& TimeOut,
                    QString& Track2, QString& UserHost, QString& StringToDecode, QString& UIDCard);

  // The rental-mode request: 0 when the ticket was confirmed, 1 otherwise (room unknown
  // or private, or no ticket confirmed; the interface program has no ticket dialog).
  qint16 ImprimeTicket(QVariant& RoomNo, QString& DateOut, QString& TimeOut, QString& ShowMessage,
                       QString& UserHost);

  // Read members filled by a card read through the encoder service.
  struct LecturaServicio {
    QString Descripcion, Titular, Clase, Habitacion, FechaInicio, HoraInicio, FechaFin, HoraFin, UID, Valida,
        CodigoEquipo, Secuencia;
  };
  const LecturaServicio& Lectura() const { return lectura_; }

 private:
  LecturaServicio lectura_;
};

// The rental ticket dialog belongs to the card-encoding library; it installs one here.
// Without one (the interface program) no ticket is ever confirmed.
using DialogoTicket = bool (*)(bool mostrar);  // true when the ticket was confirmed
void FijaDialogoTicket(DialogoTicket dialogo);
