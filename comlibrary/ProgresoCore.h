#pragma once

#include <QString>

#include <functional>
#include <memory>

// The progress window of the creation of the encoder service's core tables, as the
// creation sees it. The window itself (comlibrary/ui) is one implementation; a host
// without a screen gets ProgresoCoreSinVentana, which nobody can cancel.
class ProgresoCore {
 public:
  virtual ~ProgresoCore() = default;
  virtual void CargaValoresFormulario(const QString& titulo, const QString& mensaje, const QString& boton) = 0;
  virtual void CargaValoresBarra(int primero, int ultimo) = 0;
  virtual bool Visible() const = 0;
  // Modo 1 keeps the user away from the host's other windows while the creation goes on.
  virtual void Show(int modo) = 0;
  virtual void BarraVal(int paso) = 0;
  // True once the user pressed the button.
  virtual bool Cancelado() const = 0;
};

// Keeps what it is given and shows nothing.
class ProgresoCoreSinVentana final : public ProgresoCore {
 public:
  void CargaValoresFormulario(const QString& t, const QString& m, const QString& b) override {
    titulo = t, mensaje = m, boton = b;
  }
  void CargaValoresBarra(int p, int u) override { primero = p, ultimo = u; }
  bool Visible() const override { return visible; }
  void Show(int) override { visible = true; }
  void BarraVal(int paso) override { valor = paso; }
  bool Cancelado() const override { return false; }

  QString titulo, mensaje, boton;
  int primero = 0, ultimo = 0, valor = 0;
  bool visible = false;
};

// Makes the progress window of one creation.
using FabricaProgresoCore = std::function<std::unique_ptr<ProgresoCore>()>;
