#pragma once

#include <QStringView>

#include <span>

// The record types of the PMS link, one row each, shared by the link's router (what to do
// with a record as it arrives) and its request handler (what answers a queued record).
// The proxy reads the same split: it answers link records itself and forwards card
// operations to a workstation.

enum class ClaseRegistro {
  // Link control, answered as it arrives: LS, LA, LE.
  Control,
  // A link record queued and answered without the card core: KD, EE, ET, ER, CE.
  Enlace,
  // A card operation: KR, ZRHU, ZRLH, ZRLT. One runs at a time in the whole program.
  OperacionTarjeta,
};

struct TipoRegistro {
  const char* tipo;  // "KR", "ZRHU": two letters before "|", or the maker's four letters
  ClaseRegistro clase;
  // The body of the fixed answer (EE, ET, ER, CE), unframed; nullptr when the answer is
  // built from the record.
  const char* respuestaFija = nullptr;
};

std::span<const TipoRegistro> TiposRegistro();

// The row of a record type, compared exactly (case included); nullptr for an unknown type.
const TipoRegistro* TipoRegistroDe(QStringView tipo);

// The row of a queued record's body: a "|" as its third character marks a two-letter type,
// compared exactly; otherwise the maker's four letters are read in upper case. nullptr
// for an unknown type.
const TipoRegistro* TipoDeCuerpo(QStringView cuerpo);

// Whether a record of the type waits in the receive queue for the request handler.
inline bool VaALaCola(const TipoRegistro& t) { return t.clase != ClaseRegistro::Control; }
inline bool EsOperacionTarjeta(const TipoRegistro& t) { return t.clase == ClaseRegistro::OperacionTarjeta; }
