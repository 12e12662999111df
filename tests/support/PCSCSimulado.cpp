/*
 * Answers PC/SC calls in process by handing each transmitted command to the virtual reader.
 * Handles are rising numbers checked against the first one of the present card, so an old handle
 * stays dead even after a card is back. Presence ends through Retira or at a command after which
 * the reader wants the card gone.
 */
#include "tests/support/PCSCSimulado.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char kLector[] = "ACS ACR122U PICC Interface 00 00";
}

void PCSCSimulado::Inserta() {
  presente_ = true;
  // With handles 1 and 2 given out, the next is 3: both old ones now fail Valido, while the next
  // Connect gets a valid 3.
  primerHandle_ = siguienteHandle_;
  lector_.ReiniciaTarjeta();
}

LONG PCSCSimulado::EstablishContext(DWORD, SCARDCONTEXT* contexto) {
  *contexto = 1;
  return SCARD_S_SUCCESS;
}

LONG PCSCSimulado::ListReaders(SCARDCONTEXT, char* lectores, DWORD* longitud) {
  // The name, its terminating zero and the zero that ends the list.
  const DWORD necesario = sizeof kLector + 1;
  // A null buffer only asks for the size: 32 characters and two zeros make 34.
  if (lectores == nullptr || *longitud < necesario) {
    *longitud = necesario;
    return lectores == nullptr ? SCARD_S_SUCCESS : SCARD_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(lectores, kLector, sizeof kLector);
  lectores[sizeof kLector] = '\0';
  *longitud = necesario;
  return SCARD_S_SUCCESS;
}

LONG PCSCSimulado::Connect(SCARDCONTEXT, const char* lector, DWORD, DWORD, SCARDHANDLE* tarjeta, DWORD* protocolo) {
  if (lector == nullptr || std::strcmp(lector, kLector) != 0) return SCARD_E_UNKNOWN_READER;
  if (!presente_) return SCARD_E_NO_SMARTCARD;
  *tarjeta = siguienteHandle_++;
  *protocolo = SCARD_PROTOCOL_T1;
  return SCARD_S_SUCCESS;
}

LONG PCSCSimulado::Status(SCARDHANDLE tarjeta, BYTE* atr, DWORD* longitudAtr) {
  if (!Valido(tarjeta)) return SCARD_W_REMOVED_CARD;
  const Bytes a = lector_.ATR();
  // A short buffer gets a cut ATR instead of an error, and the length returned is what was copied.
  const DWORD n = std::min<DWORD>(*longitudAtr, static_cast<DWORD>(a.size()));
  std::copy_n(a.begin(), n, atr);
  *longitudAtr = n;
  return SCARD_S_SUCCESS;
}

LONG PCSCSimulado::Transmit(SCARDHANDLE tarjeta, const SCARD_IO_REQUEST*, const BYTE* datos, DWORD longitud,
                            BYTE* respuesta, DWORD* longitudRespuesta) {
  if (!Valido(tarjeta)) return SCARD_E_NOT_TRANSACTED;
  const Bytes r = lector_.Procesa(Bytes(datos, datos + longitud));
  // Checked after Procesa, so the reader has already handled the command whose answer is dropped
  // here.
  if (lector_.DebeRetirarse()) {
    presente_ = false;
    *longitudRespuesta = 0;
    return SCARD_S_SUCCESS;
  }
  // The command has run by now, so sending it again with a larger buffer runs it twice.
  if (r.size() > *longitudRespuesta) return SCARD_E_INSUFFICIENT_BUFFER;
  std::copy(r.begin(), r.end(), respuesta);
  *longitudRespuesta = static_cast<DWORD>(r.size());
  return SCARD_S_SUCCESS;
}

LONG PCSCSimulado::Disconnect(SCARDHANDLE, DWORD disposicion) {
  // A card powered down forgets its open sector; one left powered keeps it.
  if (disposicion == SCARD_UNPOWER_CARD && presente_) lector_.ReiniciaTarjeta();
  return SCARD_S_SUCCESS;
}

LONG PCSCSimulado::ReleaseContext(SCARDCONTEXT) { return SCARD_S_SUCCESS; }
