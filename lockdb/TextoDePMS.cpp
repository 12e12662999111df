/*
 * Masks the whole text, then walks its UTF-16 units to find where the cut falls.
 */
#include "lockdb/TextoDePMS.h"

#include "shared/MascaraPistas.h"

QString TextoDePMS(const QString& texto, int ancho) {
  const QString enmascarado = EnmascaraPistas(texto);
  qsizetype fin = 0;
  for (int caracteres = 0; fin < enmascarado.size() && caracteres < ancho; ++caracteres) {
    // With ancho 1, a surrogate pair moves fin to 2; a lone surrogate counts as one character.
    const bool par = enmascarado[fin].isHighSurrogate() && fin + 1 < enmascarado.size() &&
                     enmascarado[fin + 1].isLowSurrogate();
    fin += par ? 2 : 1;
  }
  return fin == enmascarado.size() ? enmascarado : enmascarado.left(fin);
}
