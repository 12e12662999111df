#pragma once

#include "encoders/BibliotecaACR120.h"
#include "tests/support/TarjetaMifare.h"

#include <map>
#include <string>
#include <vector>

// A simulated ACR120 reader behind the library interface: one card (or none) in its field,
// the ports that answer, and a trace of every call ("Open(3)", "Login(36,AA,...)").
class ACR120Virtual final : public BibliotecaACR120 {
 public:
  // The reader's failure codes (its own; the driver passes them on unchanged).
  static constexpr qint16 kSinTarjeta = -3010, kLoginFallido = -3020, kLecturaFallida = -3030,
                          kEscrituraFallida = -3050, kPuertoCerrado = -3100;

  ACR120Virtual();

  qint16 Open(qint16 puerto) override;
  qint16 Close(qint16 manejador) override;
  qint16 Select(qint16 manejador, quint8* tipoEtiqueta, quint8* longitudSerie, quint8* serie) override;
  qint16 Login(qint16 manejador, quint8 grupo, quint8 tipoClave, quint8 claveGuardada, const quint8* clave) override;
  qint16 Read(qint16 manejador, quint8 bloque, quint8* datos) override;
  qint16 Write(qint16 manejador, quint8 bloque, const quint8* datos) override;

  TarjetaMifare tarjeta;
  bool hayTarjeta = true;
  // The tag type Select reports; 0 takes it from the card's kind.
  quint8 tipoEtiqueta = 0;
  // What Open answers per port; a port not listed answers kPuertoCerrado.
  std::map<int, qint16> puertos{{0, 0}};
  // A trailer write that the card takes but the reader answers with this code (0: none).
  qint16 respuestaEscrituraTrailer = 0;
  // The card leaves the field at the n-th Write (counted from 1; 0 never), after the login
  // that opened its sector: that write and every later call find no card.
  int retiraEnEscritura = 0;
  std::vector<std::string> llamadas;

  // The calls of one kind only ("Login", "Write"...).
  std::vector<std::string> Llamadas(const std::string& funcion) const;
};
