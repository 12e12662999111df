#include "encoders/FalloGrabador.h"

#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/Grabador_ACR122.h"
#include "encoders/Grabador_CRT571.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"

#include <PCSC/pcsclite.h>

namespace {

bool Entre(qint32 v, qint32 desde, qint32 hasta) { return v >= desde && v <= hasta; }

// PC/SC: every code of the PC/SC layer itself (the card removed or reset, no card, the
// reader or pcscd gone, a transaction that did not take place) means the command never
// reached the card, except the invalid parameter the driver sets for a key or block too
// short to send; so does an answer without any status word, which is what pcscd hands
// over for the command a card leaves during, and a block read that did not come whole. A
// status word (63 00, 65 81...) is the card's own answer.
bool PerdidaACR122(qint16, const FalloGrabador& f) {
  const quint32 codigo = static_cast<quint32>(f.codigo);
  const bool pcsc = codigo > 0x80100000u && codigo <= 0x801000FFu;
  return (pcsc && codigo != static_cast<quint32>(SCARD_E_INVALID_PARAMETER)) ||
         f.codigo == Grabador_ACR122::kRespuestaSinPalabra || f.codigo == Grabador_ACR122::kBloqueIncompleto ||
         f.detalle == ResultadoTarjeta::TarjetaDeOtroTipo;
}

// The network reader's result codes: 9999 no reader opened, 05 RF field inactive, 0E no
// tag in the field, 30-38 the link (communication, CRC, length, busy, port states, handle);
// 10 (a card command failed) with the error byte 20 no tag, 21 select failed, 30
// anticollision failed, 31-33 another tag in the field. Any other error byte (22
// authentication, 23 read, 24 write...) is the card's refusal.
bool PerdidaACM218(qint16, const FalloGrabador& f) {
  if (f.codigo == 9999 || f.codigo == 0x05 || f.codigo == 0x0E || Entre(f.codigo, 0x30, 0x38)) return true;
  return f.codigo == 0x10 && (Entre(f.detalle, 0x20, 0x21) || Entre(f.detalle, 0x30, 0x33));
}

// The dispenser: a library exchange that failed (9999 for a link that never opened), a
// reply other than positive (N the dispenser could not do it: no card, a jam; a
// transmission error, a cancelled command, a time-out; none at all), its error bin full,
// or a block read that did not come whole (90 00 without the block, as on the ACR122). A
// positive reply carrying a Mifare status word other than 90 00 is the card's refusal.
bool PerdidaCRT571(qint16, const FalloGrabador& f) {
  return f.codigo != 0 || (f.detalle != 'P') || f.texto == QLatin1String("ERRORCARDBINFULL") ||
         f.texto == QLatin1String(Grabador_CRT571::kRespuestaCorta);
}

// The dispenser's own results: port not opened, a command that never completed, another
// card in the middle of a card. Its library's other codes are told apart by the step.
bool PerdidaKYT11xx(qint16 resultado, const FalloGrabador&) {
  return resultado == -2000 || resultado == -2001 || resultado == -2002;
}

// Drivers whose library codes say nothing more than the step that failed (ACR120,
// MSR100/RC500), the Tapwell link (its step: no answer, link down, card detection), and
// the in-memory image, which has no card to lose.
bool SoloPorPaso(qint16, const FalloGrabador&) { return false; }

struct ReglaFallo {
  ModeloGrabador tipo;
  bool (*perdida)(qint16 resultado, const FalloGrabador& fallo);
};

constexpr ReglaFallo kReglas[] = {
    {ModeloGrabador::MSR100, SoloPorPaso},
    {ModeloGrabador::ACR120, SoloPorPaso},
    {ModeloGrabador::ACM218, PerdidaACM218},
    {ModeloGrabador::KYT11xx, PerdidaKYT11xx},
    {ModeloGrabador::Tapwell, SoloPorPaso},
    {ModeloGrabador::CRT571, PerdidaCRT571},
    {ModeloGrabador::Imagen, SoloPorPaso},
    {ModeloGrabador::ACR122, PerdidaACR122},
    {ModeloGrabador::ImagenReescrita, SoloPorPaso},
};

const ReglaFallo* ReglaDe(int tipo) {
  for (const ReglaFallo& r : kReglas)
    if (static_cast<int>(r.tipo) == tipo) return &r;
  return nullptr;
}

}  // namespace

CausaFallo ClasificaFallo(int tipoGrabador, qint16 resultado, const FalloGrabador& fallo) {
  const ReglaFallo* regla = ReglaDe(tipoGrabador);
  if (regla == nullptr || resultado == 0) return CausaFallo::Rechazo;
  // The same for every driver: a card of another kind in the middle of a card is another
  // card in the field; a trailer refused by the access-bit rule never left the program.
  if (resultado == ResultadoTarjeta::TarjetaDeOtroTipo) return CausaFallo::TarjetaPerdida;
  if (resultado == ResultadoTarjeta::TrailerNoValido) return CausaFallo::Rechazo;
  const bool paso = fallo.codigo != 0 && (fallo.paso == PasoGrabador::Lector || fallo.paso == PasoGrabador::Tarjeta);
  return paso || regla->perdida(resultado, fallo) ? CausaFallo::TarjetaPerdida : CausaFallo::Rechazo;
}

bool TieneReglaFallo(int tipoGrabador) { return ReglaDe(tipoGrabador) != nullptr; }

void EmpiezaVigilanciaTarjeta() {
  Grabador().Perdida = PerdidaTarjeta{};
  Grabador().Rechazo = false;
}

void AnotaResultadoTarjeta(qint16 resultado, int sector) {
  if (resultado == 0) return;
  const ControladorGrabador* g = ControladorDe(Ajustes().TipoGrabador);
  AnotaResultadoTarjeta(resultado, sector, g != nullptr ? g->UltimoFallo() : FalloGrabador{});
}

void AnotaResultadoTarjeta(qint16 resultado, int sector, const FalloGrabador& fallo) {
  if (resultado == 0) return;
  EstadoGrabador& e = Grabador();
  if (ClasificaFallo(Ajustes().TipoGrabador, resultado, fallo) == CausaFallo::Rechazo) {
    e.Rechazo = true;
  } else {
    AnotaPerdidaTarjeta(resultado, sector, fallo.texto);
  }
}

void AnotaPerdidaTarjeta(qint16 resultado, int sector, const QString& motivo) {
  if (Grabador().Perdida.resultado == 0) Grabador().Perdida = {resultado, sector, motivo};
}

const PerdidaTarjeta& TarjetaPerdida() { return Grabador().Perdida; }
bool HuboRechazo() { return Grabador().Rechazo; }

void EmpiezaTarjetaEnCurso() { Grabador().UIDEnCurso = QString(); }
void TerminaTarjetaEnCurso() { Grabador().UIDEnCurso.reset(); }

bool EsTarjetaEnCurso(const QString& uid) {
  std::optional<QString>& enCurso = Grabador().UIDEnCurso;
  if (!enCurso) return true;
  if (enCurso->isEmpty()) {
    *enCurso = uid;
    return true;
  }
  return *enCurso == uid;
}

QString OtraTarjetaQueLaEnCurso(const QString& uid) {
  if (EsTarjetaEnCurso(uid)) return {};
  const QString quien =
      uid.isEmpty() ? QStringLiteral("no card answered") : QStringLiteral("another card (UID %1)").arg(uid);
  return quien + QStringLiteral(" in place of the card being written (UID %1)").arg(*Grabador().UIDEnCurso);
}
