/*
 * Answers the three card operations with a logged error and status 99, leaving the caller's
 * by-reference arguments as they came. The older InterZR names hand the same references on in the
 * same order, so they end in the same status. CreaPrincipal makes the object from the installed
 * factory, or a plain clsPrincipal when there is none, and FijaFabricaPrincipal replaces that
 * factory for the whole process.
 */
#include "pmslink/clsPrincipal.h"

#include "shared/Log.h"
#include "shared/RtError.h"

namespace {
// The static is built on the first call, so a factory can be installed during static
// initialisation too; the reference lets the setter replace it in place.
std::function<std::unique_ptr<clsPrincipal>()>& Fabrica() {
  static std::function<std::unique_ptr<clsPrincipal>()> fabrica;
  return fabrica;
}

// Until the card-issuing core is linked in, every operation fails with a clear reason.
qint16 SinNucleo(const QString& procedimiento) {
  // The error is built and logged, not thrown: the caller learns of the failure from the returned
  // status alone.
  GrabaError(procedimiento, RtError(Errores::ErrorInterno, QStringLiteral("Card issuing is not available")));
  return 99;
}
}  // namespace

clsPrincipal::~clsPrincipal() = default;

qint16 clsPrincipal::InterZR2_GuestCard(QVariant&, QString&, QString&, QString&, QString&, QVariant&, QVariant&,
                                        QString&, QString&, qint16&, qint16&, QString&, QString&, QString&,
                                        QString&, QString&, QString&) {
  return SinNucleo(QStringLiteral("TarjetaUsuario"));
}

qint16 clsPrincipal::InterZR2_ReadRoom(qint16&, QString&, QString&, QString&, QString&, QString&, QString&,
                                       QString&, QString&) {
  return SinNucleo(QStringLiteral("LeeHabitacion"));
}

qint16 clsPrincipal::InterZR2_ReadCard(qint16&, qint16&, qint16&, QString&, QString&, QString&, QString&, QString&,
                                       QString&, QString&, QString&, QString&, QString&, QString&) {
  return SinNucleo(QStringLiteral("LeeTarjeta"));
}

qint16 clsPrincipal::InterZR_TarjetaUsuario(QVariant& NumHab, QString& EntFec, QString& EntHor, QString& SalFec,
                                            QString& SalHor, QVariant& NumHab2, QVariant& NumHab3,
                                            QString& CajaFuerte, QString& AreasA, qint16& NumTar, qint16& NumLec,
                                            QString& Pista2, QString& TipoSec, QString& MostrarMensaje,
                                            QString& UsuarioMaquina, QString& UIDTarjeta, QString& CadenaAGrabar) {
  // This target is not virtual, unlike the two reads: a subclass that overrides GuestCard does not
  // change this answer.
  return InterZR2_GuestCard(NumHab, EntFec, EntHor, SalFec, SalHor, NumHab2, NumHab3, CajaFuerte, AreasA, NumTar,
                            NumLec, Pista2, TipoSec, MostrarMensaje, UsuarioMaquina, UIDTarjeta, CadenaAGrabar);
}

qint16 clsPrincipal::InterZR_LeeHabitacion(qint16& NumLec, QString& NumHab, QString& EntFec, QString& EntHor,
                                           QString& SalFec, QString& SalHor, QString& Pista2,
                                           QString& UsuarioMaquina, QString& UIDTarjeta) {
  // A virtual call, so a subclass that overrides InterZR2_ReadRoom answers for the older name as
  // well.
  return InterZR2_ReadRoom(NumLec, NumHab, EntFec, EntHor, SalFec, SalHor, Pista2, UsuarioMaquina, UIDTarjeta);
}

qint16 clsPrincipal::InterZR_LeeTarjeta(qint16& NumLec, qint16& TarTip, qint16& TarNum, QString& NumHab,
                                        QString& Valida, QString& NumSec, QString& EntFec, QString& EntHor,
                                        QString& SalFec, QString& SalHor, QString& Pista2, QString& UsuarioMaquina,
                                        QString& CadenaADecodificar, QString& UIDTarjeta) {
  return InterZR2_ReadCard(NumLec, TarTip, TarNum, NumHab, Valida, NumSec, EntFec, EntHor, SalFec, SalHor, Pista2,
                           UsuarioMaquina, CadenaADecodificar, UIDTarjeta);
}

std::unique_ptr<clsPrincipal> CreaPrincipal() {
  // Calling an empty std::function would throw, hence the test first. What the factory returns
  // goes to the caller unchecked, null included.
  if (Fabrica()) return Fabrica()();
  return std::make_unique<clsPrincipal>();
}

// Only later CreaPrincipal calls see the change; objects already made stay as they are.
void FijaFabricaPrincipal(std::function<std::unique_ptr<clsPrincipal>()> fabrica) { Fabrica() = std::move(fabrica); }
