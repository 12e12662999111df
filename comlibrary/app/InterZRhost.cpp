// InterZRhost: the card-encoding library from a shell. It creates the class by its ProgID
// (registration file and dlopen), as any other host program does, and runs the commands of
// its command line in order in one process, printing one line per command.

#include "comlibrary/InterZR.h"
#include "comlibrary/RegistroCOM.h"
#include "shared/OpcionesPrograma.h"

#include <QDate>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>

namespace {

constexpr const char* kUso =
    "usage: InterZRhost [--reader N] [--show-message 0|1] COMMAND... \n"
    "       InterZRhost register LIBRARY | unregister LIBRARY\n"
    "       InterZRhost --help | --version\n"
    "Commands, run in order by one object of " INTERZR_PROGID ":\n"
    "  guest ROOM DATEIN TIMEIN DATEOUT TIMEOUT [CARDS [COMMONDOORS]]   issue guest cards\n"
    "        (dates yyyymmdd, DATEIN 00000000 for the day before departure, times hhmm, as the\n"
    "        PMS sends them; CARDS 1 to 9999; COMMONDOORS one 0 or 1 per common door)\n"
    "  readroom                                                         read the room of a card\n"
    "  readcard                                                         read a card (on an encoder that\n"
    "        answers with the card image, the image of the last guest command)\n"
    "--show-message 1 lets the library show its windows (the rental ticket); 0, the default, none.\n"
    "The registration folder is $INTERZR_REGISTRO, else ~/.local/share/InterZR/registro.\n"
    "Exit status: 0 every command answered 0; 1 a command answered another status;\n"
    "2 bad command line (its usage on standard error, nothing started), or the class could not\n"
    "be created or called.\n";

// A by-reference text: allocated as the library expects, freed at the end.
struct Texto {
  explicit Texto(const std::string& valor = {}) : p(::strdup(valor.c_str())) {}
  ~Texto() { std::free(p); }
  Texto(const Texto&) = delete;
  Texto& operator=(const Texto&) = delete;
  std::string str() const { return p ? p : ""; }
  char* p;
};

int RegistroPorBiblioteca(const char* simbolo, const char* biblioteca) {
  void* h = ::dlopen(biblioteca, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "InterZRhost: %s\n", ::dlerror());
    return 2;
  }
  auto f = reinterpret_cast<InterZR_DllRegisterServer_t>(::dlsym(h, simbolo));
  if (!f) {
    std::fprintf(stderr, "InterZRhost: no %s in %s\n", simbolo, biblioteca);
    return 2;
  }
  const INTERZR_HRESULT hr = f();
  std::printf("%s 0x%08X\n", simbolo, static_cast<unsigned>(hr));
  return hr == INTERZR_S_OK ? 0 : 2;
}

bool SoloDigitos(std::string_view texto) {
  if (texto.empty()) return false;
  for (const char c : texto) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A whole number from minimo to maximo written in decimal digits, nothing else.
bool Numero(std::string_view texto, int minimo, int maximo, int16_t& valor) {
  if (!SoloDigitos(texto) || texto.size() > 5) return false;
  int n = 0;
  for (const char c : texto) n = n * 10 + (c - '0');
  if (n < minimo || n > maximo) return false;
  valor = static_cast<int16_t>(n);
  return true;
}

// yyyymmdd, a day of the calendar; an arrival of "00000000" is the day before departure.
bool Fecha(std::string_view texto, bool ceroVale) {
  if (texto.size() != 8 || !SoloDigitos(texto)) return false;
  if (ceroVale && texto == "00000000") return true;
  return QDate::fromString(QString::fromLatin1(texto.data(), 8), QStringLiteral("yyyyMMdd")).isValid();
}

// hhmm on the 24-hour clock.
bool Hora(std::string_view texto) {
  if (texto.size() != 4 || !SoloDigitos(texto)) return false;
  return (texto[0] - '0') * 10 + (texto[1] - '0') < 24 && texto[2] < '6';
}

// One "0" or "1" for each common door.
bool Puertas(std::string_view texto) { return !texto.empty() && texto.find_first_not_of("01") == std::string_view::npos; }

bool EsOrden(std::string_view texto) { return texto == "guest" || texto == "readroom" || texto == "readcard"; }

// A card count as the library bounds it: at least one, at most what a card can number.
constexpr int kMaxTarjetas = 9999;

// A word of the command line refused: the word, where it stands and why.
std::string Rechazo(const std::string& donde, const std::string& palabra, const char* porque) {
  return donde + " '" + palabra + "' " + porque;
}

// The guest command that starts at args[j]: its five values checked, then a card count and
// common doors when they are given. The index after it, or 0 when an argument is wrong, with
// `motivo` naming it.
size_t OrdenHuesped(const std::vector<std::string>& args, size_t j, std::string& motivo) {
  if (j + 5 >= args.size()) {
    motivo = "guest needs ROOM DATEIN TIMEIN DATEOUT TIMEOUT, and " + std::to_string(args.size() - j - 1) +
             " of them are given";
    return 0;
  }
  const struct {
    const char* nombre;
    bool (*valida)(std::string_view);
    const char* porque;
  } valores[] = {
      {"DATEIN", [](std::string_view t) { return Fecha(t, true); }, "is no date (yyyymmdd, or 00000000)"},
      {"TIMEIN", Hora, "is no time (hhmm)"},
      {"DATEOUT", [](std::string_view t) { return Fecha(t, false); }, "is no date (yyyymmdd)"},
      {"TIMEOUT", Hora, "is no time (hhmm)"},
  };
  for (size_t k = 0; k < std::size(valores); ++k) {
    if (!valores[k].valida(args[j + 2 + k])) {
      motivo = Rechazo(std::string("guest ") + valores[k].nombre, args[j + 2 + k], valores[k].porque);
      return 0;
    }
  }
  j += 6;
  int16_t n = 0;
  if (j < args.size() && !EsOrden(args[j])) {
    if (!Numero(args[j], 1, kMaxTarjetas, n)) {
      motivo = Rechazo("guest CARDS", args[j], "is no card count (1 to 9999)");
      return 0;
    }
    ++j;
  }
  if (j < args.size() && !EsOrden(args[j])) {
    if (!Puertas(args[j])) {
      motivo = Rechazo("guest COMMONDOORS", args[j], "is not one 0 or 1 per common door");
      return 0;
    }
    ++j;
  }
  return j;
}

// The usage on standard error, after the word refused, when there is one.
int Uso(const std::string& motivo = {}) {
  if (!motivo.empty()) std::fprintf(stderr, "InterZRhost: %s\n", motivo.c_str());
  std::fputs(kUso, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "InterZRhost", HAB_VERSION, kUso)) return 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Uso();
  if (args[0] == "register" || args[0] == "unregister") {
    if (args.size() != 2) return Uso(args[0] + " needs LIBRARY, the library's file, and nothing else");
    return RegistroPorBiblioteca(args[0] == "register" ? "DllRegisterServer" : "DllUnregisterServer", argv[2]);
  }

  int16_t lector = 1;
  std::string mostrar = "0";
  size_t i = 0;
  while (i < args.size() && (args[i] == "--reader" || args[i] == "--show-message")) {
    if (i + 1 == args.size()) return Uso(args[i] + " needs a value");
    if (args[i] == "--reader" && !Numero(args[i + 1], 0, 32767, lector))
      return Uso(Rechazo("--reader", args[i + 1], "is no reader number (0 to 32767)"));
    if (args[i] == "--show-message") {
      if (args[i + 1] != "0" && args[i + 1] != "1") return Uso(Rechazo("--show-message", args[i + 1], "is neither 0 nor 1"));
      mostrar = args[i + 1];
    }
    i += 2;
  }
  // The whole command line is checked before the class is created: a value that cannot be
  // read is refused, never taken for the next optional one.
  for (size_t j = i; j < args.size();) {
    if (args[j] == "readroom" || args[j] == "readcard") {
      ++j;
    } else if (args[j] == "guest") {
      std::string motivo;
      j = OrdenHuesped(args, j, motivo);
      if (j == 0) return Uso(motivo);
    } else {
      return Uso("'" + args[j] + "' is no command (guest, readroom, readcard; register or unregister LIBRARY alone)");
    }
  }
  if (i >= args.size()) return Uso();

  QString error;
  auto* objeto =
      static_cast<InterZR_clsPrincipal*>(CreaObjetoPorProgID(QStringLiteral(INTERZR_PROGID), INTERZR_IID_clsPrincipal, &error));
  if (!objeto) {
    std::fprintf(stderr, "InterZRhost: %s\n", error.toLocal8Bit().constData());
    return 2;
  }
  const InterZR_clsPrincipalVtbl& m = *objeto->lpVtbl;
  int salida = 0;
  // On an encoder that answers with the card image instead of writing a card, the image of the
  // last guest card is the card that a later "readcard" reads.
  std::string ultimaImagen;
  while (i < args.size() && salida < 2) {
    int16_t estado = -1;
    INTERZR_HRESULT hr = INTERZR_S_OK;
    const std::string orden = args[i++];
    if (orden == "guest") {
      InterZR_Variant room{INTERZR_VT_BSTR, 0, ::strdup(args[i].c_str())};
      InterZR_Variant room2{INTERZR_VT_I4, 0, nullptr}, room3{INTERZR_VT_I4, 0, nullptr};
      Texto dIn(args[i + 1]), tIn(args[i + 2]), dOut(args[i + 3]), tOut(args[i + 4]);
      i += 5;
      int16_t cartas = 1;
      if (i < args.size() && !EsOrden(args[i])) Numero(args[i++], 1, kMaxTarjetas, cartas);
      std::string puertas = "000000";
      if (i < args.size() && !EsOrden(args[i])) puertas = args[i++];
      Texto safe("0"), doors(puertas), track2, seq("N"), show(mostrar), host, uid, cadena;
      int16_t reader = lector;
      hr = m.InterZR2_GuestCard(objeto, &room, &dIn.p, &tIn.p, &dOut.p, &tOut.p, &room2, &room3, &safe.p, &doors.p,
                                &cartas, &reader, &track2.p, &seq.p, &show.p, &host.p, &uid.p, &cadena.p, &estado);
      if (room.vt == INTERZR_VT_BSTR) std::free(room.bstrVal);
      if (hr == INTERZR_S_OK) {
        ultimaImagen = cadena.str();
        std::printf("guest status=%d UIDCard=%s\n", estado, uid.str().c_str());
      }
    } else if (orden == "readroom") {
      int16_t reader = lector;
      Texto room, dIn, tIn, dOut, tOut, track2, host, uid;
      hr = m.InterZR2_ReadRoom(objeto, &reader, &room.p, &dIn.p, &tIn.p, &dOut.p, &tOut.p, &track2.p, &host.p,
                               &uid.p, &estado);
      if (hr == INTERZR_S_OK) {
        std::printf("readroom status=%d RoomNo=%s DateIn=%s TimeIn=%s DateOut=%s TimeOut=%s UIDCard=%s\n", estado,
                    room.str().c_str(), dIn.str().c_str(), tIn.str().c_str(), dOut.str().c_str(), tOut.str().c_str(),
                    uid.str().c_str());
      }
    } else {
      int16_t reader = lector, tipo = 0, numero = 0;
      Texto room, valid, seq, dIn, tIn, dOut, tOut, track2, host, decode(ultimaImagen), uid;
      hr = m.InterZR2_ReadCard(objeto, &reader, &tipo, &numero, &room.p, &valid.p, &seq.p, &dIn.p, &tIn.p, &dOut.p,
                               &tOut.p, &track2.p, &host.p, &decode.p, &uid.p, &estado);
      if (hr == INTERZR_S_OK) {
        std::printf(
            "readcard status=%d CardType=%d CardNo=%d RoomNo=%s Valid=%s SeqNo=%s DateIn=%s TimeIn=%s DateOut=%s "
            "TimeOut=%s UIDCard=%s\n",
            estado, tipo, numero, room.str().c_str(), valid.str().c_str(), seq.str().c_str(), dIn.str().c_str(),
            tIn.str().c_str(), dOut.str().c_str(), tOut.str().c_str(), uid.str().c_str());
      }
    }
    if (hr != INTERZR_S_OK) {
      std::fprintf(stderr, "InterZRhost: %s failed: 0x%08X\n", orden.c_str(), static_cast<unsigned>(hr));
      salida = 2;
    } else if (estado != 0) {
      salida = 1;
    }
    std::fflush(stdout);
  }
  m.Release(objeto);
  return salida;
}
