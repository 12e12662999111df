#pragma once

#include "encoders/BibliotecaHFReader.h"
#include "tests/support/TarjetaMifare.h"

#include <string>
#include <vector>

// A simulated ACM218 reader on the network behind the library interface: one card (or
// none) in its field, the address and port it answers on, and a trace of every call
// ("AuthKey(0,5,FF FF FF FF FF FF)", "Write(23,...)", "SetLED(1,1,1)").
class HFReaderVirtual final : public BibliotecaHFReader {
 public:
  // Results the reader answers: a failed card command is 0x10 with its error byte.
  static constexpr qint32 kErrorISO14443A = 0x10, kErrorComunicacion = 0x30;
  static constexpr quint8 kSinEtiqueta = 0x20, kAutenticacionFallida = 0x22, kLecturaFallida = 0x23,
                          kEscrituraFallida = 0x24;

  qint32 OpenNetPort(qint32 puerto, const char* ip, quint8* dirCom, qint32* manejador) override;
  qint32 ChangeTo14443A(quint8* dirCom, qint32 manejador) override;
  qint32 OpenRf(quint8* dirCom, qint32 manejador) override;
  qint32 ISO14443ARequest(quint8* dirCom, quint8 modo, quint8* tipoEtiqueta, quint8* error, qint32 manejador) override;
  qint32 ISO14443AAnticoll(quint8* dirCom, quint8 reservado, quint8* uid, quint8* error, qint32 manejador) override;
  qint32 ISO14443ASelect(quint8* dirCom, quint8* uid, quint8* tamano, quint8* error, qint32 manejador) override;
  qint32 ISO14443AAuthKey(quint8* dirCom, quint8 tipoClave, quint8 sector, const quint8* clave, quint8* error,
                          qint32 manejador) override;
  qint32 ISO14443ARead(quint8* dirCom, quint8 bloque, quint8* datos, quint8* error, qint32 manejador) override;
  qint32 ISO14443AWrite(quint8* dirCom, quint8 bloque, const quint8* datos, quint8* error, qint32 manejador) override;
  qint32 SetBeep(quint8* dirCom, quint8 a, quint8 b, quint8 c, qint32 manejador) override;
  qint32 SetLED(quint8* dirCom, quint8 a, quint8 b, quint8 c, qint32 manejador) override;
  qint32 CloseRf(quint8* dirCom, qint32 manejador) override;
  qint32 CloseNetPort(qint32 manejador) override;

  TarjetaMifare tarjeta;
  bool hayTarjeta = true;
  // The ATQA byte the request reports; 0 takes it from the card's kind.
  quint8 etiqueta = 0;
  std::string ip = "192.0.2.10";
  qint32 puerto = 6000;
  std::vector<std::string> llamadas;
  // From the n-th request on (1-based; 0 never) this card answers in the field in place of
  // the one there: the card was moved away and another brought in between two selections.
  int cambiaEnPeticion = 0;
  TarjetaMifare otraTarjeta;
  int peticiones = 0;

  std::vector<std::string> Llamadas(const std::string& funcion) const;
};
