/*
 * Sets the same three-family font list on a window and all its descendant widgets, keeping each
 * one's size and weight; null is ignored.
 */
#include "lockdb/ui/AplicaFuenteIdioma.h"

#include <QFont>
#include <QWidget>

namespace {

void PonFuente(QWidget* w) {
  QFont f = w->font();
  f.setFamilies({QStringLiteral("Arial Unicode MS"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
  w->setFont(f);
}

}  // namespace

void AplicaFuenteIdioma(QWidget* ventana) {
  if (ventana == nullptr) return;
  PonFuente(ventana);
  for (QWidget* w : ventana->findChildren<QWidget*>()) PonFuente(w);
}
