/*
 * Opens a card sector by trying the stored keys through the calling driver's own callbacks, and
 * leaves the outcome in the shared key state, where the next call finds the sector already open.
 */
#include "encoders/AutenticacionSector.h"

#include "encoders/ClavesTarjeta.h"

qint16 AutenticaSector(int sector, bool sinRecodificar, const PasosAutenticacion& pasos) {
  EstadoClaves& c = Claves();
  if (c.SectorAutenticado == sector) return 0;
  // A copy: a re-key must not change the list being walked.
  const std::vector<EstadoClaves::EntradaClave> lista = c.ListaClaves;
  // An empty key list leaves this -1, so the sector ends as 9999.
  qint16 r = -1;
  bool tarjetaPresente = true;
  for (size_t i = 0; i < lista.size(); ++i) {
    if (const qint16 comprobacion = pasos.compruebaTarjeta(); comprobacion != 0) {
      r = comprobacion;
      tarjetaPresente = false;
      break;
    }
    r = pasos.autentica(lista[i].clave, lista[i].tipo);
    if (r != 0) continue;
    c.ClaveAutenticada = lista[i].clave;
    c.TipoClaveAutenticada = lista[i].tipo;
    if (i == 0 || sinRecodificar) break;
    // A failed trailer write moves on to the next key, after another card check.
    if (pasos.escribeTrailer(lista.front().clave, lista.front().tipo) == 0) break;
  }
  c.SectorAutenticado = (r == 0 && tarjetaPresente) ? sector : 9999;
  return r;
}
