/*
 * Maps a log category number to its five-character label; a number outside 0 to 20 gets the
 * question marks, so it never indexes past the table.
 */
#include "proxy/Interfaces.h"

namespace {
constexpr const char* kEtiquetas[kCategoriasLog] = {
    "     ", "OK   ", "ERROR", "MENSA", "SrvOk", "SrvEr", "Srv--", "Srv>>", "Srv>!", "Srv<<", "Srv<!",
    "GrbOk", "GrbEr", "Grb--", "Grb>>", "Grb>!", "Grb<<", "Grb<!", "Log--", "LogOk", "LogEr",
};
}  // namespace

const char* EtiquetaCategoria(int categoria) {
  return categoria >= 0 && categoria < kCategoriasLog ? kEtiquetas[categoria] : "?????";
}
