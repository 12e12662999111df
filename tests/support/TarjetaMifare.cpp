/*
 * Keeps the card as a vector of blocks and takes keys and access bits from the trailers in that
 * memory, so a written trailer counts from the next authentication on. Autentica sets
 * sectorAbierto_, which Lee and Escribe demand of the Classic kinds; an Ultralight has no sectors
 * and skips that step. The card operations report through result codes, while the setup hooks
 * write straight to memory without authentication.
 */
#include "tests/support/TarjetaMifare.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

const std::array<uint8_t, 6> TarjetaMifare::kClaveTransporte{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const std::array<uint8_t, 4> TarjetaMifare::kAccesoTransporte{0xFF, 0x07, 0x80, 0x69};

TarjetaMifare::TarjetaMifare(TipoTarjetaVirtual tipo, Bytes uid) : tipo_(tipo), uid_(std::move(uid)) {
  FijaTipo(tipo);
}

void TarjetaMifare::FijaTipo(TipoTarjetaVirtual tipo) {
  // The kind comes first because Bloques() and TamanoBloque() depend on it, and the memory must
  // have its size before keys and block 0 are written into it.
  tipo_ = tipo;
  sectorAbierto_.reset();
  trailersInvalidos_.clear();
  memoria_.assign(static_cast<size_t>(Bloques()), Bytes(static_cast<size_t>(TamanoBloque()), 0));
  // A UID whose length does not suit the kind gives way to a default one. Going from 1K to 4K
  // keeps a 4-byte UID; going to Ultralight replaces it.
  if (tipo_ == TipoTarjetaVirtual::Ultralight && uid_.size() != 7) uid_ = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  if (tipo_ != TipoTarjetaVirtual::Ultralight && uid_.size() != 4) uid_ = {0x1A, 0x2B, 0x3C, 0x4D};
  if (tipo_ != TipoTarjetaVirtual::Ultralight) FijaClavesTodas(kClaveTransporte, kClaveTransporte);
  EscribeBloqueCero();
}

// The UID needs 7 bytes on an Ultralight and 4 on a Classic card; on a Classic card bytes past the
// fourth do not reach block 0.
void TarjetaMifare::FijaUID(const Bytes& uid) {
  uid_ = uid;
  EscribeBloqueCero();
}

void TarjetaMifare::EscribeBloqueCero() {
  if (tipo_ == TipoTarjetaVirtual::Ultralight) {
    // Pages 0 and 1: UID0-2 and BCC0 (with the cascade tag 88), UID3-6; page 2 starts with BCC1.
    const Bytes& u = uid_;
    // With the default UID 04 11 22 the check byte is 88^04^11^22 = BF.
    memoria_[0] = {u[0], u[1], u[2], static_cast<uint8_t>(0x88 ^ u[0] ^ u[1] ^ u[2])};
    memoria_[1] = {u[3], u[4], u[5], u[6]};
    // Only the first byte changes; the rest of page 2 is kept. The default 33 44 55 66 gives 44.
    memoria_[2][0] = static_cast<uint8_t>(u[3] ^ u[4] ^ u[5] ^ u[6]);
    return;
  }
  Bytes b(16, 0);
  uint8_t bcc = 0;
  for (size_t i = 0; i < 4; ++i) {
    b[i] = uid_.at(i);
    bcc ^= uid_[i];
  }
  // The XOR of the four UID bytes: 1A 2B 3C 4D gives 40.
  b[4] = bcc;
  b[5] = tipo_ == TipoTarjetaVirtual::Mifare4K ? 0x18 : 0x08;  // SAK
  b[6] = tipo_ == TipoTarjetaVirtual::Mifare4K ? 0x02 : 0x04;  // ATQA
  b[7] = 0x00;
  memoria_[0] = b;
}

Bytes TarjetaMifare::ATR() const {
  const uint8_t nombre = tipo_ == TipoTarjetaVirtual::Mifare1K ? 0x01 : tipo_ == TipoTarjetaVirtual::Mifare4K ? 0x02 : 0x03;
  Bytes atr{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0x00, nombre,
            0x00, 0x00, 0x00, 0x00};
  // The check byte covers everything after the initial 3B, so that the XOR from the second byte to
  // the last is zero. For a 1K card it comes to 6A.
  uint8_t tck = 0;
  for (size_t i = 1; i < atr.size(); ++i) tck ^= atr[i];
  atr.push_back(tck);
  return atr;
}

int TarjetaMifare::Sectores() const {
  switch (tipo_) {
    case TipoTarjetaVirtual::Mifare1K: return 16;
    case TipoTarjetaVirtual::Mifare4K: return 40;
    case TipoTarjetaVirtual::Ultralight: return 0;
  }
  return 0;
}

int TarjetaMifare::Bloques() const {
  switch (tipo_) {
    case TipoTarjetaVirtual::Mifare1K: return 64;
    case TipoTarjetaVirtual::Mifare4K: return 256;
    case TipoTarjetaVirtual::Ultralight: return 16;
  }
  return 0;
}

// The first 32 sectors have 4 blocks each (0-127) and the later ones 16. Sector 33 starts at 128 +
// 16 = 144, and its trailer is block 159.
int TarjetaMifare::PrimerBloque(int sector) { return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16; }
int TarjetaMifare::BloquesDeSector(int sector) { return sector < 32 ? 4 : 16; }
// The inverse of PrimerBloque for any block of the sector: block 150 gives 32 + 22 / 16 = 33.
int TarjetaMifare::SectorDe(int bloque) { return bloque < 128 ? bloque / 4 : 32 + (bloque - 128) / 16; }

void TarjetaMifare::FijaClaves(int sector, const std::array<uint8_t, 6>& claveA, const std::array<uint8_t, 6>& claveB,
                               const std::array<uint8_t, 4>& acceso) {
  // A trailer holds key A in bytes 0-5, the access bytes in 6-9 and key B in 10-15. The access
  // bytes are not checked here, so a test can plant a locked sector, which
  // TrailersInvalidosEscritos() will not list.
  Bytes& t = memoria_.at(static_cast<size_t>(TrailerDe(sector)));
  std::copy(claveA.begin(), claveA.end(), t.begin());
  std::copy(acceso.begin(), acceso.end(), t.begin() + 6);
  std::copy(claveB.begin(), claveB.end(), t.begin() + 10);
}

void TarjetaMifare::FijaClavesTodas(const std::array<uint8_t, 6>& claveA, const std::array<uint8_t, 6>& claveB,
                                    const std::array<uint8_t, 4>& acceso) {
  for (int s = 0; s < Sectores(); ++s) FijaClaves(s, claveA, claveB, acceso);
}

void TarjetaMifare::FijaBloque(int bloque, const Bytes& datos) {
  Bytes& b = memoria_.at(static_cast<size_t>(bloque));
  if (datos.size() != b.size()) throw std::invalid_argument("FijaBloque: wrong block size");
  b = datos;
}

bool TarjetaMifare::AccesoValido(const uint8_t* t) {
  // Each of the three groups is one nibble. The transport bytes FF 07 80 give c1 = 0, c2 = 0 and
  // c3 = 8, whose inverses F, F and 7 match the low and high nibbles of FF and the low nibble of
  // 07. The 0x0F masks are needed because ~ works on a whole int.
  const int c1 = t[7] >> 4, c2 = t[8] & 0x0F, c3 = t[8] >> 4;
  return (t[6] & 0x0F) == (~c1 & 0x0F) && (t[6] >> 4) == (~c2 & 0x0F) && (t[7] & 0x0F) == (~c3 & 0x0F);
}

ResultadoOperacion TarjetaMifare::Autentica(int bloque, bool claveB, const std::array<uint8_t, 6>& clave) {
  // Closed before any check, so every failing return leaves no sector open.
  sectorAbierto_.reset();
  if (tipo_ == TipoTarjetaVirtual::Ultralight) return ResultadoOperacion::NoAdmitida;
  if (bloque < 0 || bloque >= Bloques()) return ResultadoOperacion::FueraDeTarjeta;
  const int sector = SectorDe(bloque);
  const Bytes& t = memoria_[static_cast<size_t>(TrailerDe(sector))];
  // A trailer with broken access bits makes the sector unusable for good.
  if (!AccesoValido(t.data())) return ResultadoOperacion::ClaveIncorrecta;
  // Either key opens the sector in the same way: which one was used is not remembered, and Lee and
  // Escribe do not consult the access conditions.
  if (!std::equal(clave.begin(), clave.end(), t.begin() + (claveB ? 10 : 0))) return ResultadoOperacion::ClaveIncorrecta;
  sectorAbierto_ = sector;
  return ResultadoOperacion::Correcto;
}

ResultadoOperacion TarjetaMifare::Lee(int bloque, Bytes& datos) const {
  if (bloque < 0 || bloque >= Bloques()) return ResultadoOperacion::FueraDeTarjeta;
  if (tipo_ == TipoTarjetaVirtual::Ultralight) {
    // A read gives four pages, wrapping at the end of the memory.
    datos.clear();
    for (int i = 0; i < 4; ++i) {
      // A read at page 14 gives pages 14, 15, 0 and 1, 16 bytes in all.
      const Bytes& p = memoria_[static_cast<size_t>((bloque + i) % Bloques())];
      datos.insert(datos.end(), p.begin(), p.end());
    }
    return ResultadoOperacion::Correcto;
  }
  // An empty optional differs from every sector number, so this also covers a card with nothing
  // authenticated.
  if (sectorAbierto_ != SectorDe(bloque)) return ResultadoOperacion::NoAutenticado;
  // A copy, so blanking key A below leaves the stored trailer intact.
  datos = memoria_[static_cast<size_t>(bloque)];
  // Key A never reads back; zeros stand in its place.
  if (bloque == TrailerDe(SectorDe(bloque))) std::fill(datos.begin(), datos.begin() + 6, 0);
  return ResultadoOperacion::Correcto;
}

ResultadoOperacion TarjetaMifare::Escribe(int bloque, const Bytes& datos) {
  if (bloque < 0 || bloque >= Bloques()) return ResultadoOperacion::FueraDeTarjeta;
  // Longer data is accepted and its tail ignored: 16 bytes sent to an Ultralight page store the
  // first 4.
  if (datos.size() < static_cast<size_t>(TamanoBloque())) return ResultadoOperacion::NoAdmitida;
  if (tipo_ == TipoTarjetaVirtual::Ultralight) {
    if (bloque < 2) return ResultadoOperacion::BloqueProtegido;
    memoria_[static_cast<size_t>(bloque)].assign(datos.begin(), datos.begin() + 4);
    return ResultadoOperacion::Correcto;
  }
  if (bloque == 0) return ResultadoOperacion::BloqueProtegido;
  const int sector = SectorDe(bloque);
  if (sectorAbierto_ != sector) return ResultadoOperacion::NoAutenticado;
  memoria_[static_cast<size_t>(bloque)].assign(datos.begin(), datos.begin() + 16);
  // The bad trailer is already stored and the write still succeeds, but the sector closes at once
  // and Autentica refuses it from then on.
  if (bloque == TrailerDe(sector) && !AccesoValido(datos.data())) {
    trailersInvalidos_.push_back(sector);
    sectorAbierto_.reset();
  }
  return ResultadoOperacion::Correcto;
}

std::vector<int> TarjetaMifare::SectoresBloqueados() const {
  std::vector<int> r;
  // Judged from the present memory, so it also finds trailers planted by FijaClaves or FijaBloque.
  for (int s = 0; s < Sectores(); ++s)
    if (!AccesoValido(memoria_[static_cast<size_t>(TrailerDe(s))].data())) r.push_back(s);
  return r;
}

std::string TarjetaMifare::Volcado() const {
  std::string r;
  char n[24];
  for (size_t i = 0; i < memoria_.size(); ++i) {
    std::snprintf(n, sizeof n, "%03zu: ", i);
    r += n + HexEspaciado(memoria_[i]) + "\n";
  }
  return r;
}

std::string HexEspaciado(const Bytes& b) {
  std::string r;
  // Room for a space, two digits and the terminator.
  char x[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(x, sizeof x, i == 0 ? "%02X" : " %02X", b[i]);
    r += x;
  }
  return r;
}

Bytes DeHex(const std::string& texto) {
  Bytes r;
  // The high digit waiting for its partner, or -1 when none is. Blanks are skipped even inside a
  // pair, so "F F" also reads as FF; an empty text gives no bytes.
  int alto = -1;
  for (const char c : texto) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("DeHex: not hex");
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (alto < 0) {
      alto = v;
    } else {
      r.push_back(static_cast<uint8_t>(alto * 16 + v));
      alto = -1;
    }
  }
  if (alto >= 0) throw std::invalid_argument("DeHex: odd digits");
  return r;
}
