#pragma once

#include "issuing/ResultadoPeticion.h"

#include <QtGlobal>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class clsGrabacion;

// The one door through which a card request becomes a card operation: the PMS link
// creates one object per request, makes one call and releases it; the card-encoding
// library offers the same class to outside hosts. In the InterZR operations every argument
// is passed by reference and may come back changed (the UID of the card written, the room
// read from a card), as the library's hosts expect. The PMS link asks for a guest card
// through GuestCard, which answers with the whole result. The operations are virtual so
// that tests of the PMS link can script the answers.
class clsPrincipal {
 public:
  clsPrincipal();
  virtual ~clsPrincipal();
  Q_DISABLE_COPY_MOVE(clsPrincipal)

  // The start of the request that the next operation of this object serves: refused while
  // another card operation runs (99) or once the program is ending (1, the detail says
  // so); otherwise the one card operation of the process begins and the settings are read
  // (the application initialisation, tried a second time when it fails), so that every
  // check the caller makes before the operation and the operation itself see the same
  // values. The status is 0 when the request may go on, 27 when the lock database cannot
  // be had: a server that cannot be reached then counts as a lost connection (its message,
  // and the program's end once the request is answered). An operation called without it
  // starts its request itself; either way the request ends with the operation, or with
  // the object.
  virtual ResultadoPeticion IniciaPeticion(const QString& procedimiento);

  // The guest-card request: the status, why, and what the request hands back. The request
  // fields may come back changed as the by-reference arguments below do.
  virtual ResultadoPeticion GuestCard(DatosPeticionHuesped& peticion);

  qint16 InterZR2_GuestCard(QVariant& RoomNo, QString& DateIn, QString& TimeIn, QString& DateOut, QString& TimeOut,
                            QVariant& RoomNo2, QVariant& RoomNo3, QString& SafeBox, QString& CommonDoors,
                            qint16& CardQty, qint16& ReaderNo, QString& Track2, QString& SeqMode,
                            QString& ShowMessage, QString& UserHost, QString& UIDCard, QString& StringToWrite);

  virtual qint16 InterZR2_ReadRoom(qint16& ReaderNo, QString& RoomNo, QString& DateIn, QString& TimeIn,
                                   QString& DateOut, QString& TimeOut, QString& Track2, QString& UserHost,
                                   QString& UIDCard);

  virtual qint16 InterZR2_ReadCard(qint16& ReaderNo, qint16& CardType, qint16& CardNo, QString& RoomNo,
                                   QString& Valid, QString& SeqNo, QString& DateIn, QString& TimeIn,
                                   QString& DateOut, QString& TimeOut, QString& Track2, QString& UserHost,
                                   QString& StringToDecode, QString& UIDCard);

  // The older names of the same three operations; they forward unchanged.
  qint16 InterZR_TarjetaUsuario(QVariant& NumHab, QString& EntFec, QString& EntHor, QString& SalFec,
                                QString& SalHor, QVariant& NumHab2, QVariant& NumHab3, QString& CajaFuerte,
                                QString& AreasA, qint16& NumTar, qint16& NumLec, QString& Pista2, QString& TipoSec,
                                QString& MostrarMensaje, QString& UsuarioMaquina, QString& UIDTarjeta,
                                QString& CadenaAGrabar);
  qint16 InterZR_LeeHabitacion(qint16& NumLec, QString& NumHab, QString& EntFec, QString& EntHor, QString& SalFec,
                               QString& SalHor, QString& Pista2, QString& UsuarioMaquina, QString& UIDTarjeta);
  qint16 InterZR_LeeTarjeta(qint16& NumLec, qint16& TarTip, qint16& TarNum, QString& NumHab, QString& Valida,
                            QString& NumSec, QString& EntFec, QString& EntHor, QString& SalFec, QString& SalHor,
                            QString& Pista2, QString& UsuarioMaquina, QString& CadenaADecodificar,
                            QString& UIDTarjeta);

 private:
  struct Peticion;
  qint16 Lectura(const QString& procedimiento, const std::function<qint16(clsGrabacion&)>& lectura);
  void TerminaPeticion();

  std::unique_ptr<Peticion> peticion_;
};

// How the PMS link creates its API objects: the real class, unless a test installed
// a factory of its own (an empty function restores the real class).
std::unique_ptr<clsPrincipal> CreaPrincipal();
void FijaFabricaPrincipal(std::function<std::unique_ptr<clsPrincipal>()> fabrica);
