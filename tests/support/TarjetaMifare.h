#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A contactless card as a simulated encoder sees it: Mifare Classic 1K and 4K with their
// sector keys and access bits, or a Mifare Ultralight. Every simulated device (PC/SC
// reader, serial encoders, dispensers, the Tapwell peer) holds one of these, so that a
// test reads back exactly what a real card would have kept. Plain bytes, no Qt.
using Bytes = std::vector<uint8_t>;

enum class TipoTarjetaVirtual { Mifare1K, Mifare4K, Ultralight };

// How a card operation ended on the card itself.
enum class ResultadoOperacion {
  Correcto,
  NoAutenticado,      // the block's sector is not the one authenticated
  ClaveIncorrecta,    // the key does not open the sector (or its trailer locked it)
  BloqueProtegido,    // block 0 (manufacturer block) or an Ultralight page 0-1
  FueraDeTarjeta,     // a block past the card's memory
  NoAdmitida,         // an operation this kind of card does not have
};

class TarjetaMifare final {
 public:
  // Key A and key B of a fresh card, and its access bytes (FF 07 80 69).
  static const std::array<uint8_t, 6> kClaveTransporte;
  static const std::array<uint8_t, 4> kAccesoTransporte;

  explicit TarjetaMifare(TipoTarjetaVirtual tipo = TipoTarjetaVirtual::Mifare1K,
                         Bytes uid = {0x1A, 0x2B, 0x3C, 0x4D});

  // Makes a fresh card of a kind (memory cleared, transport trailers, block 0 from the UID).
  void FijaTipo(TipoTarjetaVirtual tipo);
  TipoTarjetaVirtual Tipo() const { return tipo_; }
  // A new UID rewrites block 0 (UID, BCC, manufacturer bytes); the rest is kept.
  void FijaUID(const Bytes& uid);
  const Bytes& UID() const { return uid_; }
  // The ATR a PC/SC reader reports for the card (PC/SC part 3 storage card ATR).
  Bytes ATR() const;

  int Sectores() const;
  int Bloques() const;  // 16-byte blocks (Ultralight: 4-byte pages)
  int TamanoBloque() const { return tipo_ == TipoTarjetaVirtual::Ultralight ? 4 : 16; }
  static int PrimerBloque(int sector);
  static int BloquesDeSector(int sector);
  static int SectorDe(int bloque);
  static int TrailerDe(int sector) { return PrimerBloque(sector) + BloquesDeSector(sector) - 1; }

  // Test hooks: the keys and access bytes of a sector, written straight into its trailer.
  void FijaClaves(int sector, const std::array<uint8_t, 6>& claveA, const std::array<uint8_t, 6>& claveB,
                  const std::array<uint8_t, 4>& acceso = kAccesoTransporte);
  void FijaClavesTodas(const std::array<uint8_t, 6>& claveA, const std::array<uint8_t, 6>& claveB,
                       const std::array<uint8_t, 4>& acceso = kAccesoTransporte);
  void FijaBloque(int bloque, const Bytes& datos);

  // The card's operations, as the radio protocol offers them. An authentication opens the
  // sector of the block for the reads and updates that follow; a failed one closes it.
  ResultadoOperacion Autentica(int bloque, bool claveB, const std::array<uint8_t, 6>& clave);
  ResultadoOperacion Lee(int bloque, Bytes& datos) const;
  ResultadoOperacion Escribe(int bloque, const Bytes& datos);
  // Leaving the field or a reset: no sector stays open.
  void Reinicia() { sectorAbierto_.reset(); }
  std::optional<int> SectorAbierto() const { return sectorAbierto_; }

  // The Mifare rule for the access bytes 6-8 of a trailer: each bit once plain, once inverted.
  static bool AccesoValido(const uint8_t* trailer);
  // Sectors whose trailer breaks that rule (the card has locked them for good), and the
  // sectors that an update left in that state, in the order they were written.
  std::vector<int> SectoresBloqueados() const;
  const std::vector<int>& TrailersInvalidosEscritos() const { return trailersInvalidos_; }

  // The raw memory, keys included (a real card never shows key A; tests do).
  const std::vector<Bytes>& Memoria() const { return memoria_; }
  Bytes Bloque(int bloque) const { return memoria_.at(static_cast<size_t>(bloque)); }
  std::string Volcado() const;  // one line per block: "NNN: XX XX ..."

 private:
  void EscribeBloqueCero();

  TipoTarjetaVirtual tipo_;
  Bytes uid_;
  std::vector<Bytes> memoria_;
  std::optional<int> sectorAbierto_;
  std::vector<int> trailersInvalidos_;
};

std::string HexEspaciado(const Bytes& b);
Bytes DeHex(const std::string& texto);  // "FF 07 80 69" or "FF078069"
