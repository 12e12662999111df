#pragma once

#include <QLibrary>
#include <QString>

#include <type_traits>

// A vendor's shared object, loaded through dlopen (QLibrary) and its functions resolved by
// name; the first function it does not export is reported by name, so a site's IT staff
// can tell a wrong library from a missing one.
bool AbreBiblioteca(QLibrary& biblioteca, QString* error);

class ResolutorBiblioteca final {
 public:
  ResolutorBiblioteca(QLibrary& biblioteca, QString* error) : biblioteca_(biblioteca), error_(error) {}

  template <typename F>
  void operator()(F& funcion, const char* nombre) {
    funcion = reinterpret_cast<std::remove_reference_t<F>>(biblioteca_.resolve(nombre));
    if (funcion == nullptr) Falta(nombre);
  }
  // True when every function asked for was found.
  bool Completa() const { return completa_; }

 private:
  void Falta(const char* nombre);
  QLibrary& biblioteca_;
  QString* error_;
  bool completa_ = true;
};
