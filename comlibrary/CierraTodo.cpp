/*
 * Runs the closes in order, language tables before the translations database.
 */
#include "comlibrary/CierraTodo.h"

#include "lockdb/AbreBD.h"
#include "lockdb/Idiomas.h"

void CierraTodo() {
  CierraBD();
  CierraTablasIdiomas();
  CierraBDIdiomas();
}
