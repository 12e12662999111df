#pragma once

#include "tests/support/TarjetaMifare.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// An ACR122 reader with a Mifare card on it, answering the reader's pseudo-APDUs (class
// FF): get UID, load key into the volatile slot, authenticate, read and update a block.
// The reader's own state is the loaded key; the card keeps the open sector. Thread-safe:
// the vpcd link answers from its own thread while the test drives PC/SC from its thread.
struct ApduRegistrado {
  Bytes comando;
  Bytes respuesta;  // empty when the card left the field instead of answering
};

class LectorACR122Virtual final {
 public:
  explicit LectorACR122Virtual(TarjetaMifare tarjeta = TarjetaMifare{}) : tarjeta_(std::move(tarjeta)) {}
  LectorACR122Virtual(const LectorACR122Virtual&) = delete;
  LectorACR122Virtual& operator=(const LectorACR122Virtual&) = delete;

  // One command and its answer (data then SW1 SW2), logged.
  Bytes Procesa(const Bytes& apdu);
  Bytes ATR() const;
  // The card left the field or was reset: nothing stays authenticated.
  void ReiniciaTarjeta();

  // Test hooks. The n-th command from now (counted from 1; only commands with that INS
  // byte when one is given) is answered with the status word alone, doing nothing.
  void InyectaSW(int n, uint16_t sw, std::optional<uint8_t> ins = std::nullopt);
  // The same command answered with these bytes as they stand (a short or odd answer).
  void InyectaRespuesta(int n, Bytes respuesta, std::optional<uint8_t> ins = std::nullopt);
  // The n-th command from now (same counting) is not answered: the card is taken away.
  void RetiraEnComando(int n, std::optional<uint8_t> ins = std::nullopt);
  // Asked by the link before it answers: true when the card must leave now.
  bool DebeRetirarse();
  // From the n-th command from now on (same counting) another card answers in place of the
  // one on the reader, with no removal that the reader or pcscd could notice: a card swapped
  // between two commands. It comes in with no sector open; the card it replaced is kept.
  void CambiaTarjetaEnComando(int n, TarjetaMifare otra, std::optional<uint8_t> ins = std::nullopt);
  // The card that another one replaced (the first card of the reader when none did).
  TarjetaMifare TarjetaApartada() const;

  // The card, under the reader's lock.
  void ConTarjeta(const std::function<void(TarjetaMifare&)>& f);
  TarjetaMifare Tarjeta() const;

  std::vector<ApduRegistrado> Registro() const;
  void BorraRegistro();
  // The log as lines "FF 82 00 00 06 ... -> 90 00", keys shown as "K".
  std::vector<std::string> RegistroTexto(bool ocultaClaves = true) const;

 private:
  struct Fallo {
    int restantes = 0;
    std::optional<uint8_t> ins;
    Bytes respuesta;
    bool retira = false;
    std::optional<TarjetaMifare> otra;  // the card that answers from this command on
  };
  bool Cuenta(Fallo& f, const Bytes& apdu) const;
  Bytes Ejecuta(const Bytes& apdu);

  mutable std::mutex cerrojo_;
  TarjetaMifare tarjeta_;
  std::optional<TarjetaMifare> apartada_;
  std::optional<std::array<uint8_t, 6>> claveCargada_;
  std::vector<ApduRegistrado> registro_;
  std::vector<Fallo> fallos_;
  bool retirar_ = false;
};

// The card end of the vsmartcard vpcd virtual reader: a TCP client of the vpcd driver
// that pcscd loads (127.0.0.1, port 35963 by default). Every message is a two-byte
// big-endian length and its bytes; a one-byte message is a control code (0 power off,
// 1 power on, 2 reset, 4 send the ATR), anything longer an APDU. Connected = card in the
// reader, closed = card taken away.
class TarjetaVpcd final {
 public:
  static constexpr uint16_t kPuertoVpcd = 35963;
  explicit TarjetaVpcd(LectorACR122Virtual& lector, uint16_t puerto = kPuertoVpcd);
  ~TarjetaVpcd();
  TarjetaVpcd(const TarjetaVpcd&) = delete;
  TarjetaVpcd& operator=(const TarjetaVpcd&) = delete;

  // Puts the card in the reader; false when no vpcd listens within the wait.
  bool Inserta(int esperaMs = 3000);
  void Retira();
  bool Insertada() const { return conectada_.load(); }

 private:
  void Atiende(int fd);

  LectorACR122Virtual& lector_;
  uint16_t puerto_;
  std::thread hilo_;
  std::atomic<int> fd_{-1};
  std::atomic<bool> conectada_{false};
};
