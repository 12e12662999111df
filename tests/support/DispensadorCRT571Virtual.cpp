/*
 * Plays a card dispenser in memory, moving card objects between the stacker, the RF position, the
 * gate and the error bin as commands arrive. ExecuteCommand picks the action from CM and PM, and
 * for card access from the data bytes too. Failure shows at three levels: a return of -1 for a
 * wrong handle or address, reply type 'N' for a command refused, and 63 00 in the data for a card
 * operation that failed. The port must be opened first, and the counters that trigger scripted
 * faults run on for the object's whole life.
 */
#include "tests/support/DispensadorCRT571Virtual.h"

#include <cstdio>

qint32 DispensadorCRT571Virtual::CommOpenWithBaut(const QByteArray& puerto, qint32 baudios) {
  // 0 reports failure here, so the handle given on success has to be nonzero.
  if (puerto.isEmpty() || baudios != 38400) return 0;
  ++aperturas;
  abierto = true;
  puertoAbierto = puerto.toStdString();
  return handle_ = 7;
}

qint32 DispensadorCRT571Virtual::CommClose(qint32 handle) {
  if (!abierto || handle != handle_) return -1;
  ++cierres;
  abierto = false;
  return 0;
}

qint32 DispensadorCRT571Virtual::ExecuteCommand(qint32 handle, quint8 direccion, quint8 cm, quint8 pm, qint32 txLen,
                                                const quint8* tx, quint8* replyType, quint8* st0, quint8* st1,
                                                quint8* st2, qint32* rxLen, quint8* rx) {
  Bytes datos(tx, tx + txLen);
  // Recorded before the handle is checked, so a command sent to a closed port shows in the trace
  // too.
  comandos.push_back({cm, pm, datos});
  *rxLen = 0;
  // This exit leaves the reply type and the status bytes unwritten.
  if (!abierto || handle != handle_ || direccion != 0) return -1;
  bool ok = true;
  const auto responde = [&](const Bytes& r) {
    for (size_t i = 0; i < r.size(); ++i) rx[i] = r[i];
    *rxLen = static_cast<qint32>(r.size());
  };
  const auto sw = [&](ResultadoOperacion res) {
    responde(res == ResultadoOperacion::Correcto ? Bytes{0x90, 0x00} : Bytes{0x63, 0x00});
  };
  if (cm == 0x31 && pm == 0x31) {
  } else if (cm == 0x30 && (pm == 0x33 || pm == 0x37)) {
    responde({'C', 'R', 'T', '-', '5', '7', '1'});
  } else if (cm == 0x32 && pm == 0x32) {
    // A card already in position stays there and the command succeeds without drawing another from
    // the stacker.
    if (enRF) {
    } else if (apilador.empty()) {
      ok = false;
    } else {
      enRF = apilador.front();
      enRF->Reinicia();
      apilador.pop_front();
    }
  } else if (cm == 0x32 && (pm == 0x30 || pm == 0x39)) {
    if (enRF) salida.push_back(*enRF);
    // Read before the reset below, which would make it false for every card.
    ok = enRF.has_value();
    enRF.reset();
  } else if (cm == 0x32 && pm == 0x33) {
    // A full bin refuses the card, which then stays at the RF position: with capacity 5 the sixth
    // is answered 'N'.
    ok = enRF.has_value() && bandejaError.size() < capacidadBandeja;
    if (ok) {
      bandejaError.push_back(*enRF);
      enRF.reset();
    }
  } else if (cm == 0x60 && pm == 0x30 && datos == Bytes{0x41, 0x42}) {
    // Selections made with no card present count as well. The card replaced by the swap goes to
    // neither the gate nor the bin.
    if (++selecciones == cambiaEnSeleccion && enRF) enRF = otraTarjeta;
    if (!enRF) {
      ok = false;
    } else {
      enRF->Reinicia();
      const uint8_t tipo = enRF->Tipo() == TipoTarjetaVirtual::Mifare1K   ? 0x04
                           : enRF->Tipo() == TipoTarjetaVirtual::Mifare4K ? 0x02
                                                                          : 0x44;
      // Two fixed bytes, the type, the UID length and the UID: a 1K card 01 02 03 01 answers 4D 00
      // 04 04 01 02 03 01.
      Bytes r{0x4D, 0x00, tipo, static_cast<uint8_t>(enRF->UID().size())};
      r.insert(r.end(), enRF->UID().begin(), enRF->UID().end());
      responde(r);
    }
  } else if (cm == 0x60 && pm == 0x33 && datos.size() >= 5 && datos[0] == 0x00) {
    if (!enRF) {
      // Past this point datos[1] chooses login, read or write, and the exact length is part of the
      // match: 5 + 6 key bytes make 11 for a login, 5 + 16 data bytes make 21 for a write.
      ok = false;
    } else if (datos[1] == 0x20 && datos.size() == 11 && datos[4] == 0x06) {
      std::array<uint8_t, 6> clave{};
      std::copy(datos.begin() + 5, datos.end(), clave.begin());
      sw(enRF->Autentica(TarjetaMifare::PrimerBloque(datos[3]), datos[2] == 0x01, clave));
    } else if (datos[1] == 0xB0 && datos.size() == 5 && respuestaLectura) {
      // Used once and then cleared, without asking the card whether its sector is open.
      responde(*respuestaLectura);
      respuestaLectura.reset();
    } else if (datos[1] == 0xB0 && datos.size() == 5) {
      Bytes b;
      const ResultadoOperacion res = enRF->Lee(TarjetaMifare::PrimerBloque(datos[2]) + datos[3], b);
      if (res == ResultadoOperacion::Correcto) {
        b.push_back(0x90);
        b.push_back(0x00);
        responde(b);
      } else {
        sw(res);
      }
    } else if (datos[1] == 0xD1 && datos.size() == 21) {
      ++escrituras;
      // The count has already gone up, so the first write is 1 and a setting of 0 never matches.
      // The card keeps its old content.
      if (escrituras == fallaEscritura) {
        responde({0x63, 0x00});
      } else {
        sw(enRF->Escribe(TarjetaMifare::PrimerBloque(datos[2]) + datos[3], Bytes(datos.begin() + 5, datos.end())));
      }
      // The write keeps the answer it has earned; the loss shows in st0 below. The bin's capacity
      // is not checked on this path.
      if (escrituras == pierdeTarjetaTrasEscritura) {
        bandejaError.push_back(*enRF);
        enRF.reset();
      }
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  *replyType = ok ? 'P' : 'N';
  *st0 = enRF ? '2' : '0';
  *st1 = apilador.empty() ? '0' : '2';
  *st2 = bandejaError.size() >= capacidadBandeja ? '1' : '0';
  // 0 even after an 'N': the return value covers the exchange, the reply type covers the command.
  // The status bytes describe the state after the command.
  return 0;
}

void DispensadorCRT571Virtual::CargaApilador(int n, TipoTarjetaVirtual tipo) {
  // UIDs start at 1 on each call, so filling twice repeats them, and the last byte wraps past 255.
  for (int i = 1; i <= n; ++i) apilador.emplace_back(tipo, Bytes{0x01, 0x02, 0x03, static_cast<uint8_t>(i)});
}

std::vector<std::string> DispensadorCRT571Virtual::Textos() const {
  std::vector<std::string> r;
  for (const Comando& c : comandos) {
    char cab[8];
    std::snprintf(cab, sizeof cab, "%02X %02X", c.cm, c.pm);
    r.push_back(std::string(cab) + (c.datos.empty() ? "" : ": " + HexEspaciado(c.datos)));
  }
  return r;
}
