#pragma once

#include "encoders/KYT11xxBiblioteca.h"
#include "tests/support/TarjetaMifare.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// A KYT-11xx dispenser behind the vendor library: a stacker, the card in the encoder and
// the cards ejected to the guest. Each command completes after a number of polls of
// chk_res (or never, to test the time bound); every call is recorded by name.
class DispensadorKYT11xxVirtual final : public InterfazKYT11xx {
 public:
  qint16 EnablePort(const QByteArray& puerto, qint32 bits, qint32 paridad, qint32 parada, qint32 baudios,
                    qint32 control) override;
  void DisablePort() override;
  void model() override { Inicia("model", 0); }
  void mi_det() override;
  void card_stk_mov(qint32 a, qint32 b) override;
  void card_eject() override;
  void mi_sel_key(qint32 tipo) override;
  void mi_cng_tm_key(qint32 sector, const quint8* clave12) override;
  void mi_wt_blk(qint32 sector, qint32 bloque, const quint8* datos) override;
  qint32 chk_res(quint8* res, qint32* len, quint8* prc, qint32* error) override;
  void delay(qint32) override {}

  std::deque<TarjetaMifare> apilador;
  std::optional<TarjetaMifare> enLector;
  std::vector<TarjetaMifare> expulsadas;
  std::vector<TarjetaMifare> apartadas;  // pushed out of the encoder by a stacker move

  int sondeosParaCompletar = 3;
  bool nuncaCompleta = false;
  int fallaEscritura = 0;  // the n-th block write (1-based) answers error 5
  // The n-th detection (1-based) finds no card, as a card badly placed would.
  int fallaDeteccion = 0;

  std::vector<std::string> llamadas;
  std::string puertoAbierto;
  int escrituras = 0, detecciones = 0, sondeos = 0;
  bool abierto = false;

  void CargaApilador(int n);

 private:
  void Inicia(const std::string& nombre, qint32 error, Bytes respuesta = {});
  int pendientes_ = -1;
  qint32 error_ = 0;
  Bytes respuesta_;
  bool claveB_ = false;
};
