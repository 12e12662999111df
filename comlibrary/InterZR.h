/* InterZR: the card-encoding library (libInterZRtmp.so) seen from any host program.
 *
 * The library is an in-process class server. A host finds it through the registration file of
 * the ProgID "InterZR_20.clsPrincipal" (one "Key=value" line each for CLSID, InprocServer32 =
 * the library path, and ThreadingModel) in the registration folder: $INTERZR_REGISTRO when set,
 * else $HOME/.local/share/InterZR/registro. It loads the library with dlopen, asks
 * DllGetClassObject for the class factory, and creates clsPrincipal objects with it.
 *
 * Calling conventions (as for an automation interface):
 * - Every method returns an INTERZR_HRESULT (INTERZR_S_OK when the call ran; a failure code when
 *   the object or a pointer was unusable) and delivers the card operation's status in *estado.
 * - Every parameter is passed by reference and may be written back.
 * - Texts are UTF-8, NUL-terminated, allocated with InterZR_AllocString. On the way in, NULL (or a
 *   NULL pointer to a text) is an empty text; on the way back the library frees the old text and
 *   stores a new one, which the host frees with InterZR_FreeString.
 * - The optional parameters of the methods (after the required ones) may be passed as NULL.
 * - The library never ends the host process and never lets a C++ exception out.
 * - A method runs on the calling thread and returns when the card operation is over.
 */
#ifndef INTERZR_H
#define INTERZR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t INTERZR_HRESULT;

#define INTERZR_S_OK ((INTERZR_HRESULT)0)
#define INTERZR_S_FALSE ((INTERZR_HRESULT)1)
#define INTERZR_E_NOINTERFACE ((INTERZR_HRESULT)0x80004002)
#define INTERZR_E_POINTER ((INTERZR_HRESULT)0x80004003)
#define INTERZR_E_FAIL ((INTERZR_HRESULT)0x80004005)
#define INTERZR_E_OUTOFMEMORY ((INTERZR_HRESULT)0x8007000E)
#define INTERZR_CLASS_E_CLASSNOTAVAILABLE ((INTERZR_HRESULT)0x80040111)
#define INTERZR_SELFREG_E_CLASS ((INTERZR_HRESULT)0x80040201)

#define INTERZR_PROGID "InterZR_20.clsPrincipal"
#define INTERZR_CLSID "{5B0E7A31-9C4D-4E2B-A8F6-1D3C7B92E460}"
#define INTERZR_IID_clsPrincipal "{8E4F2C17-3A6B-4D90-B5E1-72C9A0D4F835}"
#define INTERZR_IID_IClassFactory "{00000001-0000-0000-C000-000000000046}"
#define INTERZR_IID_IUnknown "{00000000-0000-0000-C000-000000000046}"

/* The variant kinds a room number may carry. */
#define INTERZR_VT_EMPTY 0
#define INTERZR_VT_I4 3
#define INTERZR_VT_BSTR 8

typedef struct InterZR_Variant {
  int16_t vt;      /* INTERZR_VT_EMPTY, INTERZR_VT_I4 or INTERZR_VT_BSTR */
  int32_t lVal;    /* the number when vt is INTERZR_VT_I4 */
  char* bstrVal;   /* the text when vt is INTERZR_VT_BSTR (InterZR_AllocString) */
} InterZR_Variant;

typedef struct InterZR_clsPrincipal InterZR_clsPrincipal;

typedef struct InterZR_clsPrincipalVtbl {
  INTERZR_HRESULT (*QueryInterface)(InterZR_clsPrincipal* self, const char* iid, void** objeto);
  uint32_t (*AddRef)(InterZR_clsPrincipal* self);
  uint32_t (*Release)(InterZR_clsPrincipal* self);

  INTERZR_HRESULT (*InterZR_TarjetaUsuario)(InterZR_clsPrincipal* self, InterZR_Variant* NumHab, char** EntFec,
                                            char** EntHor, char** SalFec, char** SalHor, InterZR_Variant* NumHab2,
                                            InterZR_Variant* NumHab3, char** CajaFuerte, char** AreasA,
                                            int16_t* NumTar, int16_t* NumLec, char** Pista2, char** TipoSec,
                                            char** MostrarMensaje, char** UsuarioMaquina, char** UIDTarjeta,
                                            char** CadenaAGrabar, int16_t* estado);
  INTERZR_HRESULT (*InterZR2_GuestCard)(InterZR_clsPrincipal* self, InterZR_Variant* RoomNo, char** DateIn,
                                        char** TimeIn, char** DateOut, char** TimeOut, InterZR_Variant* RoomNo2,
                                        InterZR_Variant* RoomNo3, char** SafeBox, char** CommonDoors,
                                        int16_t* CardQty, int16_t* ReaderNo, char** Track2, char** SeqMode,
                                        char** ShowMessage, char** UserHost, char** UIDCard, char** StringToWrite,
                                        int16_t* estado);
  INTERZR_HRESULT (*InterZR_LeeHabitacion)(InterZR_clsPrincipal* self, int16_t* NumLec, char** NumHab,
                                           char** EntFec, char** EntHor, char** SalFec, char** SalHor,
                                           char** Pista2, char** UsuarioMaquina, char** UIDTarjeta, int16_t* estado);
  INTERZR_HRESULT (*InterZR2_ReadRoom)(InterZR_clsPrincipal* self, int16_t* ReaderNo, char** RoomNo, char** DateIn,
                                       char** TimeIn, char** DateOut, char** TimeOut, char** Track2,
                                       char** UserHost, char** UIDCard, int16_t* estado);
  INTERZR_HRESULT (*InterZR_LeeTarjeta)(InterZR_clsPrincipal* self, int16_t* NumLec, int16_t* TarTip,
                                        int16_t* TarNum, char** NumHab, char** Valida, char** NumSec, char** EntFec,
                                        char** EntHor, char** SalFec, char** SalHor, char** Pista2,
                                        char** UsuarioMaquina, char** CadenaADecodificar, char** UIDTarjeta,
                                        int16_t* estado);
  INTERZR_HRESULT (*InterZR2_ReadCard)(InterZR_clsPrincipal* self, int16_t* ReaderNo, int16_t* CardType,
                                       int16_t* CardNo, char** RoomNo, char** Valid, char** SeqNo, char** DateIn,
                                       char** TimeIn, char** DateOut, char** TimeOut, char** Track2,
                                       char** UserHost, char** StringToDecode, char** UIDCard, int16_t* estado);
} InterZR_clsPrincipalVtbl;

struct InterZR_clsPrincipal {
  const InterZR_clsPrincipalVtbl* lpVtbl;
};

typedef struct InterZR_ClassFactory InterZR_ClassFactory;

typedef struct InterZR_ClassFactoryVtbl {
  INTERZR_HRESULT (*QueryInterface)(InterZR_ClassFactory* self, const char* iid, void** objeto);
  uint32_t (*AddRef)(InterZR_ClassFactory* self);
  uint32_t (*Release)(InterZR_ClassFactory* self);
  /* exterior must be NULL (no aggregation); iid INTERZR_IID_clsPrincipal or INTERZR_IID_IUnknown. */
  INTERZR_HRESULT (*CreateInstance)(InterZR_ClassFactory* self, void* exterior, const char* iid, void** objeto);
  INTERZR_HRESULT (*LockServer)(InterZR_ClassFactory* self, int32_t bloquear);
} InterZR_ClassFactoryVtbl;

struct InterZR_ClassFactory {
  const InterZR_ClassFactoryVtbl* lpVtbl;
};

/* The entry points of the library. */
INTERZR_HRESULT DllGetClassObject(const char* clsid, const char* iid, void** objeto);
INTERZR_HRESULT DllRegisterServer(void);
INTERZR_HRESULT DllUnregisterServer(void);
INTERZR_HRESULT DllCanUnloadNow(void);

char* InterZR_AllocString(const char* texto);
void InterZR_FreeString(char* texto);

typedef INTERZR_HRESULT (*InterZR_DllGetClassObject_t)(const char*, const char*, void**);
typedef INTERZR_HRESULT (*InterZR_DllRegisterServer_t)(void);
typedef char* (*InterZR_AllocString_t)(const char*);
typedef void (*InterZR_FreeString_t)(char*);

#ifdef __cplusplus
}
#endif

#endif /* INTERZR_H */
