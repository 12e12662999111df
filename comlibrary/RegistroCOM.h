#pragma once

#include <QString>

#include <optional>

// The registration folder of in-process classes: one small file per ProgID, with one
// "Key=value" line each for CLSID, InprocServer32 (the library path) and ThreadingModel.
// The folder is $INTERZR_REGISTRO when set, else $HOME/.local/share/InterZR/registro.

struct EntradaRegistroCOM {
  QString clsid;
  QString biblioteca;
  QString modeloHilos;
};

QString CarpetaRegistroCOM();

// Whether a ProgID can name a file of the folder (letters, digits, "_", "." and "-", not
// starting with "."): a ProgID never reaches outside the folder.
bool ProgIDValido(const QString& progId);

// Writes the file (0644, replaced whole); false when the ProgID is not valid or the file
// cannot be written.
bool EscribeRegistroCOM(const QString& progId, const EntradaRegistroCOM& entrada);
// Removes the file; true when it is gone (also when it was not there).
bool BorraRegistroCOM(const QString& progId);
// The entry, or nothing when the ProgID is not registered or its file lacks the library.
std::optional<EntradaRegistroCOM> LeeRegistroCOM(const QString& progId);

// Creates an object of the class registered under the ProgID through its library's class
// factory (dlopen, DllGetClassObject, CreateInstance for the interface iid). Returns the
// object (one reference, for the caller to Release) or nullptr with the reason in error.
void* CreaObjetoPorProgID(const QString& progId, const char* iid, QString* error = nullptr);
