#pragma once

#include "encoders/CRT571Biblioteca.h"
#include "tests/support/TarjetaMifare.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// A CRT-571 dispenser behind the vendor library's three calls: a stacker of cards, the RF
// position, the gate the guest takes cards from and an error bin of limited capacity.
// Every command is recorded as sent (CM, PM, data), so tests can assert exact bytes, and
// a few faults can be scripted.
class DispensadorCRT571Virtual final : public InterfazCRT571 {
 public:
  struct Comando {
    uint8_t cm, pm;
    Bytes datos;
  };

  qint32 CommOpenWithBaut(const QByteArray& puerto, qint32 baudios) override;
  qint32 ExecuteCommand(qint32 handle, quint8 direccion, quint8 cm, quint8 pm, qint32 txLen, const quint8* tx,
                        quint8* replyType, quint8* st0, quint8* st1, quint8* st2, qint32* rxLen, quint8* rx) override;
  qint32 CommClose(qint32 handle) override;

  // Cards waiting in the stacker (the front one goes to the RF position first).
  std::deque<TarjetaMifare> apilador;
  std::optional<TarjetaMifare> enRF;
  std::vector<TarjetaMifare> salida;  // handed out through the gate
  std::vector<TarjetaMifare> bandejaError;
  size_t capacidadBandeja = 5;

  // Scripted faults: the n-th block write (1-based) answers 63 00; after the n-th block
  // write the card at the RF position drops into the error bin by itself (a jam) so the
  // next positioning brings another card.
  int fallaEscritura = 0;
  int pierdeTarjetaTrasEscritura = 0;
  // The next block read is answered with these reply bytes as they stand (short or odd).
  std::optional<Bytes> respuestaLectura;
  // At the n-th card selection (1-based; 0 never) this card stands at the RF position in
  // place of the one there, and answers it: a swap no status reply shows.
  int cambiaEnSeleccion = 0;
  TarjetaMifare otraTarjeta;
  int selecciones = 0;

  std::vector<Comando> comandos;
  std::string puertoAbierto;
  int aperturas = 0, cierres = 0;
  bool abierto = false;
  int escrituras = 0;

  // n fresh cards with UIDs 01 02 03 01 .. 01 02 03 0n.
  void CargaApilador(int n, TipoTarjetaVirtual tipo = TipoTarjetaVirtual::Mifare1K);
  // Commands as "CM PM: data" texts, for exact comparisons.
  std::vector<std::string> Textos() const;
  void OlvidaComandos() { comandos.clear(); }

 private:
  qint32 handle_ = 0;
};
