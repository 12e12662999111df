/*
 * Puts the simulated card into the machine's real pcscd, takes it out again, and tells whether
 * that daemon can be used at all. Each query opens and releases its own PC/SC context, so no
 * context is kept between calls. Inserting and removing act on the vpcd side first, then block in
 * a status loop until pcscd reports the wanted state.
 */
#include "tests/support/LectorVirtualPCSC.h"

#include <PCSC/winscard.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// The readers pcscd lists, or an error text.
std::vector<std::string> Lectores(std::string& error) {
  SCARDCONTEXT c = 0;
  LONG r = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &c);
  if (r != SCARD_S_SUCCESS) {
    error = std::string("no pcscd answers (") + pcsc_stringify_error(r) + ")";
    return {};
  }
  char buffer[2048];
  DWORD n = sizeof buffer;
  r = SCardListReaders(c, nullptr, buffer, &n);
  SCardReleaseContext(c);
  std::vector<std::string> nombres;
  if (r != SCARD_S_SUCCESS) {
    error = std::string("pcscd lists no reader (") + pcsc_stringify_error(r) + ")";
    return {};
  }
  // The list is a run of zero-terminated names closed by an empty one: "A\0B\0\0" gives A and B,
  // each step skipping a name and its zero.
  for (const char* p = buffer; *p != '\0'; p += std::strlen(p) + 1) nombres.emplace_back(p);
  return nombres;
}
}  // namespace

std::string LectorVirtualPCSC::NombreLector() {
  std::string error;
  for (const std::string& n : Lectores(error))
    if (n.rfind("Virtual PCD", 0) == 0) return n;
  return {};
}

std::string LectorVirtualPCSC::MotivoNoDisponible() {
  std::string error;
  const std::vector<std::string> nombres = Lectores(error);
  if (!error.empty()) return error;
  if (NombreLector().empty()) return "pcscd has no vpcd reader (package vsmartcard-vpcd)";
  return {};
}

bool LectorVirtualPCSC::Obligatorio() {
  const char* v = std::getenv("HAB_REQUIRE_PCSC");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

bool LectorVirtualPCSC::Inserta() {
  // vpcd takes a new card only when it polls the reader; a connection it missed (one made
  // while it still held the previous card's) is made again.
  for (int intento = 0; intento < 4; ++intento)
    if (vpcd_.Inserta() && EsperaEstado(true, 1500)) return true;
  // Four tries, each waiting about 1500 ms for pcscd, have gone by without the card being seen.
  return false;
}

bool LectorVirtualPCSC::Retira() {
  vpcd_.Retira();
  return EsperaEstado(false);
}

bool LectorVirtualPCSC::EsperaEstado(bool presente, int esperaMs) {
  const std::string nombre = NombreLector();
  if (nombre.empty()) return false;
  SCARDCONTEXT c = 0;
  if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &c) != SCARD_S_SUCCESS) return false;
  SCARD_READERSTATE estado{};
  estado.szReader = nombre.c_str();
  // Unaware makes the first call return at once with the present state, so a card already as
  // wanted needs no change to be noticed.
  estado.dwCurrentState = SCARD_STATE_UNAWARE;
  bool ok = false;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
  while (std::chrono::steady_clock::now() < limite) {
    // Waits in slices of 200 ms so that the deadline is checked between them; it can be overrun by
    // about one slice.
    const LONG r = SCardGetStatusChange(c, 200, &estado, 1);
    if (r == SCARD_S_SUCCESS) {
      if (((estado.dwEventState & SCARD_STATE_PRESENT) != 0) == presente) {
        ok = true;
        break;
      }
      // The state just seen becomes the known one, so the next call sleeps until something
      // differs. Left at unaware, the loop would spin.
      estado.dwCurrentState = estado.dwEventState & ~SCARD_STATE_CHANGED;
    } else if (r != static_cast<LONG>(SCARD_E_TIMEOUT)) {
      break;
    }
  }
  SCardReleaseContext(c);
  // A missed insertion stays quiet because Inserta tries again.
  if (!ok && !presente)
    std::fprintf(stderr, "vpcd reader %s: card %s not seen by pcscd (state %lx)\n", nombre.c_str(),
                 presente ? "insertion" : "removal", static_cast<unsigned long>(estado.dwEventState));
  return ok;
}
