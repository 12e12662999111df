/*
 * Simulates a dispenser whose commands finish later than they are called. Each command acts on the
 * cards at once and leaves its outcome with Inicia; chk_res then holds that outcome back for a set
 * number of polls before handing it over. There is room for one outcome, so a new command replaces
 * one not yet collected. The key type chosen by mi_sel_key stays in force for later logins.
 */
#include "tests/support/DispensadorKYT11xxVirtual.h"

qint16 DispensadorKYT11xxVirtual::EnablePort(const QByteArray& puerto, qint32 bits, qint32 paridad, qint32 parada,
                                             qint32 baudios, qint32 control) {
  llamadas.push_back("EnablePort " + puerto.toStdString() + " " + std::to_string(bits) + " " +
                     std::to_string(paridad) + " " + std::to_string(parada) + " " + std::to_string(baudios) + " " +
                     std::to_string(control));
  if (puerto.isEmpty()) return 0;
  abierto = true;
  puertoAbierto = puerto.toStdString();
  return 1;
}

void DispensadorKYT11xxVirtual::DisablePort() {
  llamadas.push_back("DisablePort");
  abierto = false;
}

void DispensadorKYT11xxVirtual::Inicia(const std::string& nombre, qint32 error, Bytes respuesta) {
  llamadas.push_back(nombre);
  pendientes_ = sondeosParaCompletar;
  // A closed port overrides whatever outcome the command worked out.
  error_ = abierto ? error : 99;
  respuesta_ = std::move(respuesta);
}

void DispensadorKYT11xxVirtual::mi_det() {
  ++detecciones;
  // Detections with an empty encoder are counted too, so they use up places before the scripted
  // failure.
  if (!enLector || detecciones == fallaDeteccion) return Inicia("mi_det", 1);
  enLector->Reinicia();
  Inicia("mi_det", 0, enLector->UID());
}

void DispensadorKYT11xxVirtual::card_stk_mov(qint32 a, qint32 b) {
  // The card in the encoder makes room even when the stacker is empty; the encoder then ends up
  // empty and the outcome is error 3.
  if (enLector) apartadas.push_back(*enLector);
  enLector.reset();
  if (!apilador.empty()) {
    enLector = apilador.front();
    apilador.pop_front();
  }
  Inicia("card_stk_mov " + std::to_string(a) + " " + std::to_string(b), enLector ? 0 : 3);
}

void DispensadorKYT11xxVirtual::card_eject() {
  // Noted before the reset, since the outcome depends on whether a card was there.
  const bool hay = enLector.has_value();
  if (hay) expulsadas.push_back(*enLector);
  enLector.reset();
  Inicia("card_eject", hay ? 0 : 3);
}

void DispensadorKYT11xxVirtual::mi_sel_key(qint32 tipo) {
  // Any type but 2 leaves key A selected, including the ones answered with error 4.
  claveB_ = tipo == 2;
  Inicia("mi_sel_key " + std::to_string(tipo), tipo == 1 || tipo == 2 ? 0 : 4);
}

void DispensadorKYT11xxVirtual::mi_cng_tm_key(qint32 sector, const quint8* clave12) {
  std::array<uint8_t, 6> clave{};
  // The 12 bytes hold two keys, A in 0 to 5 and B in 6 to 11; the selected type decides which half
  // is tried.
  std::copy(clave12 + (claveB_ ? 6 : 0), clave12 + (claveB_ ? 12 : 6), clave.begin());
  const bool ok = enLector && enLector->Autentica(TarjetaMifare::PrimerBloque(sector), claveB_, clave) ==
                                  ResultadoOperacion::Correcto;
  Inicia("mi_cng_tm_key " + std::to_string(sector) + " " + HexEspaciado(Bytes(clave12, clave12 + 12)), ok ? 0 : 2);
}

void DispensadorKYT11xxVirtual::mi_wt_blk(qint32 sector, qint32 bloque, const quint8* datos) {
  ++escrituras;
  const Bytes d(datos, datos + 16);
  // The order of the tests keeps a scripted failure from reaching the card.
  bool ok = enLector && escrituras != fallaEscritura &&
            enLector->Escribe(TarjetaMifare::PrimerBloque(sector) + bloque, d) == ResultadoOperacion::Correcto;
  Inicia("mi_wt_blk " + std::to_string(sector) + " " + std::to_string(bloque) + " " + HexEspaciado(d), ok ? 0 : 5);
}

qint32 DispensadorKYT11xxVirtual::chk_res(quint8* res, qint32* len, quint8*, qint32* error) {
  ++sondeos;
  // A negative count means no outcome is waiting: nothing started, or the last one already
  // collected.
  if (nuncaCompleta || pendientes_ < 0) return 0;
  // With the count at 3, three polls return 0 and the fourth delivers; at 0 the first poll does.
  if (pendientes_-- > 0) return 0;
  for (size_t i = 0; i < respuesta_.size(); ++i) res[i] = respuesta_[i];
  *len = static_cast<qint32>(respuesta_.size());
  *error = error_;
  pendientes_ = -1;
  // 1 says that the command has finished, not that it worked: the caller still has to look at
  // *error.
  return 1;
}

void DispensadorKYT11xxVirtual::CargaApilador(int n) {
  for (int i = 1; i <= n; ++i)
    apilador.emplace_back(TipoTarjetaVirtual::Mifare1K, Bytes{0x0A, 0x0B, 0x0C, static_cast<uint8_t>(i)});
}
