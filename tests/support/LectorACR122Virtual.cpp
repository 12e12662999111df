/*
 * Simulates a reader and its card at the level of APDU bytes and connects them to a vpcd socket.
 * Inserta opens the link and starts a thread in Atiende, which unpacks messages and gives the
 * APDUs to Procesa. Procesa applies the injected faults that are due, lets Ejecuta run the command
 * if none of them decided the answer, and logs both. For a removal it sets retirar_, which Atiende
 * collects through DebeRetirarse before sending anything, and the link ends. One mutex guards the
 * reader's state, shared by the test's thread and the link's.
 */
#include "tests/support/LectorACR122Virtual.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {
const Bytes kCorrecto{0x90, 0x00};
const Bytes kFallo{0x63, 0x00};
const Bytes kNoAdmitida{0x6A, 0x81};

Bytes ConSW(Bytes datos, const Bytes& sw) {
  datos.insert(datos.end(), sw.begin(), sw.end());
  return datos;
}
}  // namespace

// Tells whether a fault is due, counting this APDU only if it fits the fault's INS. With n = 2 and
// INS 0xB0, the first read leaves restantes at 1 and the second brings it to 0, which fires. A
// count must start at 1 or more, since 0 would step to -1.
bool LectorACR122Virtual::Cuenta(Fallo& f, const Bytes& apdu) const {
  if (f.ins && (apdu.size() < 2 || apdu[1] != *f.ins)) return false;
  return --f.restantes == 0;
}

Bytes LectorACR122Virtual::Procesa(const Bytes& apdu) {
  std::lock_guard bloqueo(cerrojo_);
  Bytes respuesta;
  bool decidido = false;
  // Every pending fault counts the command, even once another has decided the answer, so each
  // keeps its own numbering. If several are due together, the first queued answer stands, but a
  // removal overrides it.
  for (auto it = fallos_.begin(); it != fallos_.end();) {
    if (Cuenta(*it, apdu)) {
      if (it->otra) {
        // The swap itself answers nothing: the command goes to the card now in the field.
        if (!apartada_) apartada_ = tarjeta_;
        // apartada_ is filled just once, so after a second swap it still holds the card the reader
        // began with.
        tarjeta_ = std::move(*it->otra);
        tarjeta_.Reinicia();
      } else {
        if (it->retira)
          retirar_ = true;
        else if (!decidido)
          respuesta = it->respuesta;
        decidido = true;
      }
      it = fallos_.erase(it);
    } else {
      ++it;
    }
  }
  // The command is not run, so the card stays unchanged. The empty answer in the log is what
  // RegistroTexto prints as "(removed)".
  if (retirar_) {
    registro_.push_back({apdu, {}});
    return {};
  }
  if (!decidido) respuesta = Ejecuta(apdu);
  registro_.push_back({apdu, respuesta});
  return respuesta;
}

Bytes LectorACR122Virtual::Ejecuta(const Bytes& a) {
  // Class, INS, P1, P2 and a length byte are the least accepted, which keeps the indexes up to 4
  // valid below.
  if (a.size() < 5 || a[0] != 0xFF) return kNoAdmitida;
  const uint8_t ins = a[1], p2 = a[3], lc = a[4];
  switch (ins) {
    case 0xCA:  // get UID
      if (a[2] != 0x00) return kNoAdmitida;
      return ConSW(tarjeta_.UID(), kCorrecto);
    case 0x82: {  // load key into the volatile slot
      if (lc != 6 || a.size() < 11) return kFallo;
      std::array<uint8_t, 6> k{};
      std::copy(a.begin() + 5, a.begin() + 11, k.begin());
      // The key is kept without trying it: a wrong one shows only at authentication. It belongs to
      // the reader, so it outlives a reset or swap of the card.
      claveCargada_ = k;
      return kCorrecto;
    }
    case 0x86: {  // authenticate: 01 00 block keytype slot
      if (lc != 5 || a.size() < 10 || !claveCargada_) return kFallo;
      const uint8_t tipo = a[8];
      if (tipo != 0x60 && tipo != 0x61) return kFallo;
      // For FF 86 00 00 05 01 00 04 60 00, a[7] is block 4 and a[8] asks for key A; 0x61 would ask
      // for key B.
      return tarjeta_.Autentica(a[7], tipo == 0x61, *claveCargada_) == ResultadoOperacion::Correcto ? kCorrecto : kFallo;
    }
    case 0xB0: {  // read block
      Bytes datos;
      if (tarjeta_.Lee(p2, datos) != ResultadoOperacion::Correcto) return kFallo;
      // A length of 0 asks for up to 256 bytes. The data is cut but never padded: of 16 bytes, a
      // length of 4 returns 4 and a length of 0 returns all 16.
      datos.resize(std::min<size_t>(datos.size(), lc == 0 ? 256 : lc));
      return ConSW(datos, kCorrecto);
    }
    case 0xD6: {  // update block
      if (a.size() < static_cast<size_t>(5 + lc)) return kFallo;
      const Bytes datos(a.begin() + 5, a.begin() + 5 + lc);
      return tarjeta_.Escribe(p2, datos) == ResultadoOperacion::Correcto ? kCorrecto : kFallo;
    }
  }
  return kNoAdmitida;
}

Bytes LectorACR122Virtual::ATR() const {
  std::lock_guard bloqueo(cerrojo_);
  return tarjeta_.ATR();
}

void LectorACR122Virtual::ReiniciaTarjeta() {
  std::lock_guard bloqueo(cerrojo_);
  tarjeta_.Reinicia();
}

void LectorACR122Virtual::InyectaSW(int n, uint16_t sw, std::optional<uint8_t> ins) {
  std::lock_guard bloqueo(cerrojo_);
  // The high byte goes first: 0x6982 is answered as 69 82.
  fallos_.push_back({n, ins, {static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw & 0xFF)}, false, {}});
}

void LectorACR122Virtual::InyectaRespuesta(int n, Bytes respuesta, std::optional<uint8_t> ins) {
  std::lock_guard bloqueo(cerrojo_);
  fallos_.push_back({n, ins, std::move(respuesta), false, {}});
}

void LectorACR122Virtual::RetiraEnComando(int n, std::optional<uint8_t> ins) {
  std::lock_guard bloqueo(cerrojo_);
  fallos_.push_back({n, ins, {}, true, {}});
}

void LectorACR122Virtual::CambiaTarjetaEnComando(int n, TarjetaMifare otra, std::optional<uint8_t> ins) {
  std::lock_guard bloqueo(cerrojo_);
  Fallo f{n, ins, {}, false, {}};
  f.otra = std::move(otra);
  fallos_.push_back(std::move(f));
}

TarjetaMifare LectorACR122Virtual::TarjetaApartada() const {
  std::lock_guard bloqueo(cerrojo_);
  return apartada_.value_or(tarjeta_);
}

bool LectorACR122Virtual::DebeRetirarse() {
  std::lock_guard bloqueo(cerrojo_);
  // Reading the flag clears it, so one removal ends one link and the card can be inserted again.
  const bool r = retirar_;
  retirar_ = false;
  return r;
}

void LectorACR122Virtual::ConTarjeta(const std::function<void(TarjetaMifare&)>& f) {
  std::lock_guard bloqueo(cerrojo_);
  // The callback runs with the mutex held, so it must not call this reader's locking methods: that
  // would deadlock.
  f(tarjeta_);
}

TarjetaMifare LectorACR122Virtual::Tarjeta() const {
  std::lock_guard bloqueo(cerrojo_);
  return tarjeta_;
}

std::vector<ApduRegistrado> LectorACR122Virtual::Registro() const {
  std::lock_guard bloqueo(cerrojo_);
  return registro_;
}

void LectorACR122Virtual::BorraRegistro() {
  std::lock_guard bloqueo(cerrojo_);
  registro_.clear();
}

std::vector<std::string> LectorACR122Virtual::RegistroTexto(bool ocultaClaves) const {
  std::vector<std::string> r;
  for (const ApduRegistrado& a : Registro()) {
    Bytes c = a.comando;
    std::string texto;
    // Eleven bytes are the five of the header and six of key; shorter loads are printed as they
    // stand.
    if (ocultaClaves && c.size() >= 11 && c[1] == 0x82) {
      c.resize(5);
      texto = HexEspaciado(c) + " K";
    } else {
      texto = HexEspaciado(c);
    }
    r.push_back(texto + " -> " + (a.respuesta.empty() ? std::string("(removed)") : HexEspaciado(a.respuesta)));
  }
  return r;
}

TarjetaVpcd::TarjetaVpcd(LectorACR122Virtual& lector, uint16_t puerto) : lector_(lector), puerto_(puerto) {}

TarjetaVpcd::~TarjetaVpcd() { Retira(); }

bool TarjetaVpcd::Inserta(int esperaMs) {
  Retira();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
  // Each attempt uses a new socket, 50 ms apart. The deadline is checked after a failed attempt,
  // so a wait of 0 still tries once.
  for (;;) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(puerto_);
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0) {
      const int uno = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
      fd_ = fd;
      conectada_ = true;
      lector_.ReiniciaTarjeta();
      hilo_ = std::thread([this, fd] { Atiende(fd); });
      return true;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void TarjetaVpcd::Retira() {
  // The shutdown wakes a thread blocked in recv, and the descriptor is closed only after the join,
  // so its number cannot be reused while Atiende still works with it.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  if (hilo_.joinable()) hilo_.join();
  if (fd >= 0) ::close(fd);
  conectada_ = false;
}

namespace {
bool LeeTodo(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    // vpcd writes the length and the bytes of a message apart: with delayed ACKs on this
    // side, Nagle holds the second write back 40 ms. Acknowledge at once instead.
    const int uno = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &uno, sizeof uno);
    const ssize_t r = ::recv(fd, p, n, 0);
    // recv may deliver part of what was asked, hence the loop; a closed link (0) and an error
    // (negative) both end it.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool EnviaMensaje(int fd, const Bytes& datos) {
  // An answer of 18 bytes is preceded by 00 12; two bytes can state a length of at most 65535.
  Bytes m{static_cast<uint8_t>(datos.size() >> 8), static_cast<uint8_t>(datos.size() & 0xFF)};
  m.insert(m.end(), datos.begin(), datos.end());
  return ::send(fd, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
}
}  // namespace

void TarjetaVpcd::Atiende(int fd) {
  for (;;) {
    uint8_t cabecera[2];
    if (!LeeTodo(fd, cabecera, 2)) break;
    Bytes mensaje(static_cast<size_t>(cabecera[0] << 8 | cabecera[1]));
    if (!LeeTodo(fd, mensaje.data(), mensaje.size())) break;
    if (mensaje.size() == 1) {
      switch (mensaje[0]) {
        case 0:  // power off
        case 2:  // reset
          lector_.ReiniciaTarjeta();
          continue;
        case 1: continue;  // power on
        case 4:
          if (!EnviaMensaje(fd, lector_.ATR())) break;
          continue;
        default: continue;
      }
      // Reached when the ATR could not be sent: the break inside the switch leaves only the
      // switch, and this one ends the loop.
      break;
    }
    const Bytes respuesta = lector_.Procesa(mensaje);
    if (lector_.DebeRetirarse()) break;
    if (!EnviaMensaje(fd, respuesta)) break;
  }
  // The card leaves the field: the reader sees the link close.
  ::shutdown(fd, SHUT_RDWR);
  // The descriptor stays open here, for Retira to close once this thread has ended.
  conectada_ = false;
}
