#pragma once

#include "encoders/Grabador_ACR122.h"
#include "tests/support/LectorACR122Virtual.h"

// pcsc-lite as the ACR122 driver sees it, answered in process by the virtual reader, for
// tests that need no pcscd: one reader ("ACS ACR122U PICC Interface 00 00") with the
// card in it or not. A card taken away answers as pcscd does when its vpcd card leaves:
// the command it was taken at comes back without any answer (and without a PC/SC error),
// every later one on a handle made before fails with SCARD_E_NOT_TRANSACTED (a status
// with SCARD_W_REMOVED_CARD), and a connect finds no card (SCARD_E_NO_SMARTCARD).
class PCSCSimulado final : public InterfazPCSC {
 public:
  explicit PCSCSimulado(LectorACR122Virtual& lector) : lector_(lector) {}

  void Inserta();
  void Retira() { presente_ = false; }
  bool Insertada() const { return presente_; }

  LONG EstablishContext(DWORD ambito, SCARDCONTEXT* contexto) override;
  LONG ListReaders(SCARDCONTEXT contexto, char* lectores, DWORD* longitud) override;
  LONG Connect(SCARDCONTEXT contexto, const char* lector, DWORD modo, DWORD protocolos, SCARDHANDLE* tarjeta,
               DWORD* protocolo) override;
  LONG Status(SCARDHANDLE tarjeta, BYTE* atr, DWORD* longitudAtr) override;
  LONG Transmit(SCARDHANDLE tarjeta, const SCARD_IO_REQUEST* envio, const BYTE* datos, DWORD longitud,
                BYTE* respuesta, DWORD* longitudRespuesta) override;
  LONG Disconnect(SCARDHANDLE tarjeta, DWORD disposicion) override;
  LONG ReleaseContext(SCARDCONTEXT contexto) override;

 private:
  // A handle serves the card that was in the reader when it was made.
  bool Valido(SCARDHANDLE tarjeta) const { return presente_ && tarjeta >= primerHandle_; }

  LectorACR122Virtual& lector_;
  bool presente_ = true;
  SCARDHANDLE siguienteHandle_ = 1;
  // The first handle of the card now in the reader.
  SCARDHANDLE primerHandle_ = 1;
};
