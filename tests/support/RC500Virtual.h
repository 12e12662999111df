#pragma once

#include "encoders/MSR100.h"
#include "tests/support/TarjetaMifare.h"

#include <string>
#include <vector>

// A simulated MSR100/RC500 encoder behind the library interface: one card (or none) and a
// trace of every call ("init(3,19200)", "authkey(0,5,FF FF FF FF FF FF)", "read(23)").
class RC500Virtual final : public BibliotecaRC500 {
 public:
  static constexpr quint8 kSinTarjeta = 1, kClaveIncorrecta = 4, kLecturaFallida = 5, kEscrituraFallida = 6;

  quint8 exit() override;
  quint8 init(qint16 puerto, qint32 baudios) override;
  quint8 request(quint8 modo, quint16* tipoEtiqueta) override;
  quint8 anticoll(quint8 reservado, quint32* serie) override;
  quint8 select(quint32 serie, quint8* tamano) override;
  quint8 authkey(quint8 modo, quint8 sector, const quint8* clave) override;
  quint8 read(quint8 bloque, quint8* datos) override;
  quint8 write(quint8 bloque, const quint8* datos) override;

  TarjetaMifare tarjeta;
  bool hayTarjeta = true;
  // Requests that fail before the card answers.
  int requestsFallidos = 0;
  std::vector<std::string> llamadas;
};
