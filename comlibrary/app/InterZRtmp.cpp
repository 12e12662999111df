// libInterZRtmp.so: the card-encoding API class offered to other programs as an in-process
// class server. Only the C entry points of comlibrary/InterZR.h leave this file (a version
// script hides the rest); every one of them catches whatever the code behind it throws,
// because a C or Python host cannot handle a C++ exception and must never be brought down.

#include "comlibrary/CierraTodo.h"
#include "comlibrary/InterZR.h"
#include "comlibrary/RegistroCOM.h"
#include "comlibrary/TablasCore.h"
#include "comlibrary/TicketQuorvel.h"
#include "comlibrary/pral.h"
#include "comlibrary/ui/AplicacionLibreria.h"
#include "comlibrary/ui/ProgresoCoreVentana.h"
#include "comlibrary/ui/Ticket_Quorvel.h"
#include "encoderservice/TareaEncoderServicio.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AbreBD.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/Idiomas.h"
#include "pmslink/api/clsPrincipal.h"
#include "shared/Apartamento.h"
#include "shared/AvisoLogs.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/TurnoPorLlegada.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <dlfcn.h>
#include <strings.h>

namespace {

std::atomic<long> g_objetos{0};
std::atomic<long> g_bloqueos{0};

// Each host thread has its own settings, databases and card fields (see shared/Apartamento.h),
// but the encoders, the log files and the secrets file are the process's: the calls of several
// host threads still take turns, each call running whole before the next, in the order the
// calls arrived.
TurnoPorLlegada& Turno() {
  static TurnoPorLlegada turno;
  return turno;
}

// The library runs the same code as the interface program: the database handle, nested
// waits and timers need an application object. A Qt host already has one; for any other
// host the library makes its own on first use (never at load time) and keeps it: a GUI
// application where a display can be used (the ticket window needs one), else a core one.
// Most seams are per apartment, so each host thread installs them once, at its first call.
void PreparaEntorno() {
  thread_local bool preparado = false;
  if (preparado) return;
  // Before any card code runs: every host thread is an apartment with state of its own.
  FijaEstadoPorHilo(true);
  CreaAplicacionLibreria();
  // Where the interface program ends itself (the lock database did not open), the library
  // logs and returns a status.
  FijaModoLibreria(true);
  // The rental product mode prints a ticket instead of issuing a card.
  FijaDialogoTicket(&TicketQuorvel);
  InstalaVentanaTicket();
  InstalaVentanasLibreria();
  // Sites whose cards the encoder service writes reach it through the same link as the
  // interface program; before the service's company is set up, the library makes sure the
  // service's core tables and users exist.
  InstalaServicioEncoder();
  InstalaTablasCore(&CreaProgresoCore);
  // The hidden host window, and closing instead of ending the process: seams of the whole
  // process, set once, never again while another host thread may be calling them (each
  // reaches its own thread's window).
  static std::once_flag host;
  std::call_once(host, [] { InstalaHostLibreria(&CierraTodo); });
  // The library's folder holds its logs and settings: whoever may write there could plant links.
  static std::once_flag carpeta;
  std::call_once(carpeta, [] {
    AvisaCarpetaAbierta(CarpetaPrograma());
    // Its settings there hold the database passwords, its secrets the card keys.
    AvisaAjustesAbiertos();
    // Where debug.txt asks for its logs, those it could not write are said now.
    AvisaLogsAlArrancar();
  });
  preparado = true;
}

bool MismoId(const char* a, const char* b) { return a && b && ::strcasecmp(a, b) == 0; }

QString Texto(char** p) { return (p && *p) ? QString::fromUtf8(*p) : QString(); }

void Devuelve(char** p, const QString& texto) {
  if (!p) return;
  char* nuevo = ::strdup(texto.toUtf8().constData());
  if (!nuevo) throw std::bad_alloc();
  std::free(*p);
  *p = nuevo;
}

QVariant Variante(const InterZR_Variant* v) {
  if (!v) return {};
  switch (v->vt) {
    case INTERZR_VT_I4:
      return QVariant(static_cast<int>(v->lVal));
    case INTERZR_VT_BSTR:
      return QVariant(v->bstrVal ? QString::fromUtf8(v->bstrVal) : QString());
    default:
      return {};
  }
}

void DevuelveVariante(InterZR_Variant* v, const QVariant& valor) {
  if (!v) return;
  if (v->vt == INTERZR_VT_BSTR && v->bstrVal) {
    std::free(v->bstrVal);
    v->bstrVal = nullptr;
  }
  if (!valor.isValid() || valor.isNull()) {
    v->vt = INTERZR_VT_EMPTY;
    v->lVal = 0;
    return;
  }
  const int tipo = valor.typeId();
  if (tipo == QMetaType::Int || tipo == QMetaType::Short || tipo == QMetaType::LongLong) {
    v->vt = INTERZR_VT_I4;
    v->lVal = static_cast<int32_t>(valor.toLongLong());
    return;
  }
  v->vt = INTERZR_VT_BSTR;
  v->lVal = 0;
  v->bstrVal = ::strdup(valor.toString().toUtf8().constData());
  if (!v->bstrVal) throw std::bad_alloc();
}

qint16 Entero(const int16_t* p) { return p ? *p : 0; }
void DevuelveEntero(int16_t* p, qint16 valor) {
  if (p) *p = valor;
}

struct Objeto {
  InterZR_clsPrincipal cabecera;
  std::atomic<uint32_t> referencias{1};
  std::unique_ptr<clsPrincipal> api;
};

Objeto* DeObjeto(InterZR_clsPrincipal* self) { return reinterpret_cast<Objeto*>(self); }

// Runs a method under the call turn: the status goes to *estado, the result says whether the
// call ran. No exception leaves.
template <typename F>
INTERZR_HRESULT Ejecuta(InterZR_clsPrincipal* self, int16_t* estado, const char* procedimiento, F&& cuerpo) {
  if (!self || !estado) return INTERZR_E_POINTER;
  try {
    std::lock_guard<TurnoPorLlegada> turno(Turno());
    PreparaEntorno();
    CierreTrasLlamada cierre;
    Objeto* o = DeObjeto(self);
    if (!o->api) o->api = std::make_unique<clsPrincipal>();
    *estado = cuerpo(*o->api);
    return INTERZR_S_OK;
  } catch (const std::bad_alloc&) {
    return INTERZR_E_OUTOFMEMORY;
  } catch (...) {
    try {
      GrabaError(QString::fromLatin1(procedimiento), CapturaError());
    } catch (...) {
    }
    return INTERZR_E_FAIL;
  }
}

INTERZR_HRESULT ObjetoQueryInterface(InterZR_clsPrincipal* self, const char* iid, void** objeto);
uint32_t ObjetoAddRef(InterZR_clsPrincipal* self);
uint32_t ObjetoRelease(InterZR_clsPrincipal* self);

INTERZR_HRESULT GuestCard(InterZR_clsPrincipal* self, InterZR_Variant* RoomNo, char** DateIn, char** TimeIn,
                          char** DateOut, char** TimeOut, InterZR_Variant* RoomNo2, InterZR_Variant* RoomNo3,
                          char** SafeBox, char** CommonDoors, int16_t* CardQty, int16_t* ReaderNo, char** Track2,
                          char** SeqMode, char** ShowMessage, char** UserHost, char** UIDCard, char** StringToWrite,
                          int16_t* estado) {
  return Ejecuta(self, estado, "InterZR2_GuestCard", [&](clsPrincipal& api) {
    QVariant room = Variante(RoomNo), room2 = Variante(RoomNo2), room3 = Variante(RoomNo3);
    QString dIn = Texto(DateIn), tIn = Texto(TimeIn), dOut = Texto(DateOut), tOut = Texto(TimeOut);
    QString safe = Texto(SafeBox), doors = Texto(CommonDoors), track2 = Texto(Track2), seq = Texto(SeqMode);
    QString show = Texto(ShowMessage), host = Texto(UserHost), uid = Texto(UIDCard), cadena = Texto(StringToWrite);
    qint16 qty = Entero(CardQty), reader = Entero(ReaderNo);
    const qint16 s = api.InterZR2_GuestCard(room, dIn, tIn, dOut, tOut, room2, room3, safe, doors, qty, reader,
                                            track2, seq, show, host, uid, cadena);
    DevuelveVariante(RoomNo, room), DevuelveVariante(RoomNo2, room2), DevuelveVariante(RoomNo3, room3);
    Devuelve(DateIn, dIn), Devuelve(TimeIn, tIn), Devuelve(DateOut, dOut), Devuelve(TimeOut, tOut);
    Devuelve(SafeBox, safe), Devuelve(CommonDoors, doors), Devuelve(Track2, track2), Devuelve(SeqMode, seq);
    Devuelve(ShowMessage, show), Devuelve(UserHost, host), Devuelve(UIDCard, uid), Devuelve(StringToWrite, cadena);
    DevuelveEntero(CardQty, qty), DevuelveEntero(ReaderNo, reader);
    return s;
  });
}

INTERZR_HRESULT ReadRoom(InterZR_clsPrincipal* self, int16_t* ReaderNo, char** RoomNo, char** DateIn,
                         char** TimeIn, char** DateOut, char** TimeOut, char** Track2, char** UserHost,
                         char** UIDCard, int16_t* estado) {
  return Ejecuta(self, estado, "InterZR2_ReadRoom", [&](clsPrincipal& api) {
    qint16 reader = Entero(ReaderNo);
    QString room = Texto(RoomNo), dIn = Texto(DateIn), tIn = Texto(TimeIn), dOut = Texto(DateOut);
    QString tOut = Texto(TimeOut), track2 = Texto(Track2), host = Texto(UserHost), uid = Texto(UIDCard);
    const qint16 s = api.InterZR2_ReadRoom(reader, room, dIn, tIn, dOut, tOut, track2, host, uid);
    DevuelveEntero(ReaderNo, reader);
    Devuelve(RoomNo, room), Devuelve(DateIn, dIn), Devuelve(TimeIn, tIn), Devuelve(DateOut, dOut);
    Devuelve(TimeOut, tOut), Devuelve(Track2, track2), Devuelve(UserHost, host), Devuelve(UIDCard, uid);
    return s;
  });
}

INTERZR_HRESULT ReadCard(InterZR_clsPrincipal* self, int16_t* ReaderNo, int16_t* CardType, int16_t* CardNo,
                         char** RoomNo, char** Valid, char** SeqNo, char** DateIn, char** TimeIn, char** DateOut,
                         char** TimeOut, char** Track2, char** UserHost, char** StringToDecode, char** UIDCard,
                         int16_t* estado) {
  return Ejecuta(self, estado, "InterZR2_ReadCard", [&](clsPrincipal& api) {
    qint16 reader = Entero(ReaderNo), tipo = Entero(CardType), numero = Entero(CardNo);
    QString room = Texto(RoomNo), valid = Texto(Valid), seq = Texto(SeqNo), dIn = Texto(DateIn);
    QString tIn = Texto(TimeIn), dOut = Texto(DateOut), tOut = Texto(TimeOut), track2 = Texto(Track2);
    QString host = Texto(UserHost), decode = Texto(StringToDecode), uid = Texto(UIDCard);
    const qint16 s = api.InterZR2_ReadCard(reader, tipo, numero, room, valid, seq, dIn, tIn, dOut, tOut, track2,
                                           host, decode, uid);
    DevuelveEntero(ReaderNo, reader), DevuelveEntero(CardType, tipo), DevuelveEntero(CardNo, numero);
    Devuelve(RoomNo, room), Devuelve(Valid, valid), Devuelve(SeqNo, seq), Devuelve(DateIn, dIn);
    Devuelve(TimeIn, tIn), Devuelve(DateOut, dOut), Devuelve(TimeOut, tOut), Devuelve(Track2, track2);
    Devuelve(UserHost, host), Devuelve(StringToDecode, decode), Devuelve(UIDCard, uid);
    return s;
  });
}

// The older names forward every argument unchanged, so whatever the target writes back
// reaches the host, and return its result.
INTERZR_HRESULT TarjetaUsuario(InterZR_clsPrincipal* self, InterZR_Variant* NumHab, char** EntFec, char** EntHor,
                               char** SalFec, char** SalHor, InterZR_Variant* NumHab2, InterZR_Variant* NumHab3,
                               char** CajaFuerte, char** AreasA, int16_t* NumTar, int16_t* NumLec, char** Pista2,
                               char** TipoSec, char** MostrarMensaje, char** UsuarioMaquina, char** UIDTarjeta,
                               char** CadenaAGrabar, int16_t* estado) {
  return GuestCard(self, NumHab, EntFec, EntHor, SalFec, SalHor, NumHab2, NumHab3, CajaFuerte, AreasA, NumTar, NumLec,
                   Pista2, TipoSec, MostrarMensaje, UsuarioMaquina, UIDTarjeta, CadenaAGrabar, estado);
}

INTERZR_HRESULT LeeHabitacion(InterZR_clsPrincipal* self, int16_t* NumLec, char** NumHab, char** EntFec,
                              char** EntHor, char** SalFec, char** SalHor, char** Pista2, char** UsuarioMaquina,
                              char** UIDTarjeta, int16_t* estado) {
  return ReadRoom(self, NumLec, NumHab, EntFec, EntHor, SalFec, SalHor, Pista2, UsuarioMaquina, UIDTarjeta, estado);
}

INTERZR_HRESULT LeeTarjeta(InterZR_clsPrincipal* self, int16_t* NumLec, int16_t* TarTip, int16_t* TarNum,
                           char** NumHab, char** Valida, char** NumSec, char** EntFec, char** EntHor, char** SalFec,
                           char** SalHor, char** Pista2, char** UsuarioMaquina, char** CadenaADecodificar,
                           char** UIDTarjeta, int16_t* estado) {
  return ReadCard(self, NumLec, TarTip, TarNum, NumHab, Valida, NumSec, EntFec, EntHor, SalFec, SalHor, Pista2,
                  UsuarioMaquina, CadenaADecodificar, UIDTarjeta, estado);
}

const InterZR_clsPrincipalVtbl kTablaObjeto = {
    ObjetoQueryInterface, ObjetoAddRef, ObjetoRelease, TarjetaUsuario, GuestCard,
    LeeHabitacion,        ReadRoom,     LeeTarjeta,    ReadCard,
};

INTERZR_HRESULT ObjetoQueryInterface(InterZR_clsPrincipal* self, const char* iid, void** objeto) {
  if (!objeto) return INTERZR_E_POINTER;
  *objeto = nullptr;
  if (!self) return INTERZR_E_POINTER;
  if (!MismoId(iid, INTERZR_IID_clsPrincipal) && !MismoId(iid, INTERZR_IID_IUnknown)) return INTERZR_E_NOINTERFACE;
  ObjetoAddRef(self);
  *objeto = self;
  return INTERZR_S_OK;
}

uint32_t ObjetoAddRef(InterZR_clsPrincipal* self) { return self ? ++DeObjeto(self)->referencias : 0; }

uint32_t ObjetoRelease(InterZR_clsPrincipal* self) {
  if (!self) return 0;
  Objeto* o = DeObjeto(self);
  const uint32_t quedan = --o->referencias;
  if (quedan == 0) {
    try {
      // Releasing the object closes the encoder connection (the API class does it as it ends).
      std::lock_guard<TurnoPorLlegada> turno(Turno());
      delete o;
    } catch (...) {
    }
    --g_objetos;
  }
  return quedan;
}

// The class factory: one static object, counted only through LockServer.
INTERZR_HRESULT FabricaQueryInterface(InterZR_ClassFactory* self, const char* iid, void** objeto);
uint32_t FabricaAddRef(InterZR_ClassFactory*) { return 2; }
uint32_t FabricaRelease(InterZR_ClassFactory*) { return 1; }

INTERZR_HRESULT FabricaCreateInstance(InterZR_ClassFactory*, void* exterior, const char* iid, void** objeto) {
  if (!objeto) return INTERZR_E_POINTER;
  *objeto = nullptr;
  if (exterior) return static_cast<INTERZR_HRESULT>(0x80040110);  // no aggregation
  if (!MismoId(iid, INTERZR_IID_clsPrincipal) && !MismoId(iid, INTERZR_IID_IUnknown)) return INTERZR_E_NOINTERFACE;
  // Creating an object runs no card code: settings and databases are read by the first call.
  auto* o = new (std::nothrow) Objeto;
  if (!o) return INTERZR_E_OUTOFMEMORY;
  o->cabecera.lpVtbl = &kTablaObjeto;
  ++g_objetos;
  *objeto = &o->cabecera;
  return INTERZR_S_OK;
}

INTERZR_HRESULT FabricaLockServer(InterZR_ClassFactory*, int32_t bloquear) {
  if (bloquear) {
    ++g_bloqueos;
  } else if (g_bloqueos > 0) {
    --g_bloqueos;
  }
  return INTERZR_S_OK;
}

const InterZR_ClassFactoryVtbl kTablaFabrica = {FabricaQueryInterface, FabricaAddRef, FabricaRelease,
                                                FabricaCreateInstance, FabricaLockServer};
InterZR_ClassFactory g_fabrica = {&kTablaFabrica};

INTERZR_HRESULT FabricaQueryInterface(InterZR_ClassFactory* self, const char* iid, void** objeto) {
  if (!objeto) return INTERZR_E_POINTER;
  *objeto = nullptr;
  if (!MismoId(iid, INTERZR_IID_IClassFactory) && !MismoId(iid, INTERZR_IID_IUnknown)) return INTERZR_E_NOINTERFACE;
  *objeto = self;
  return INTERZR_S_OK;
}

// The path of this library as the loader knows it.
QString RutaBiblioteca() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&RutaBiblioteca), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) INTERZR_HRESULT DllGetClassObject(const char* clsid, const char* iid,
                                                                          void** objeto) {
  if (!objeto) return INTERZR_E_POINTER;
  *objeto = nullptr;
  if (!MismoId(clsid, INTERZR_CLSID)) return INTERZR_CLASS_E_CLASSNOTAVAILABLE;
  return FabricaQueryInterface(&g_fabrica, iid, objeto);
}

__attribute__((visibility("default"))) INTERZR_HRESULT DllRegisterServer(void) {
  try {
    const QString ruta = RutaBiblioteca();
    if (ruta.isEmpty()) return INTERZR_SELFREG_E_CLASS;
    const EntradaRegistroCOM entrada{QStringLiteral(INTERZR_CLSID), ruta, QStringLiteral("Apartment")};
    return EscribeRegistroCOM(QStringLiteral(INTERZR_PROGID), entrada) ? INTERZR_S_OK : INTERZR_SELFREG_E_CLASS;
  } catch (...) {
    return INTERZR_SELFREG_E_CLASS;
  }
}

__attribute__((visibility("default"))) INTERZR_HRESULT DllUnregisterServer(void) {
  try {
    return BorraRegistroCOM(QStringLiteral(INTERZR_PROGID)) ? INTERZR_S_OK : INTERZR_SELFREG_E_CLASS;
  } catch (...) {
    return INTERZR_SELFREG_E_CLASS;
  }
}

// The library is linked not to be unmapped (Qt and the card code keep process-wide state), so
// an answer of "yes" only tells the host that no object or lock of its own is left.
__attribute__((visibility("default"))) INTERZR_HRESULT DllCanUnloadNow(void) {
  return (g_objetos == 0 && g_bloqueos == 0) ? INTERZR_S_OK : INTERZR_S_FALSE;
}

__attribute__((visibility("default"))) char* InterZR_AllocString(const char* texto) {
  return ::strdup(texto ? texto : "");
}

__attribute__((visibility("default"))) void InterZR_FreeString(char* texto) { std::free(texto); }

}  // extern "C"
