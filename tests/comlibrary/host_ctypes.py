#!/usr/bin/python3
"""A host program in Python: finds InterZR_20.clsPrincipal through its registration file,
loads the library with ctypes only (no code of ours on the Python side), issues a guest card
and reads it back. Prints one line per call: the call's name, its result and status, then
the values the library wrote back."""

import ctypes as c
import os
import sys

PROGID = "InterZR_20.clsPrincipal"
IID_FACTORY = b"{00000001-0000-0000-C000-000000000046}"
IID_CLASS = b"{8E4F2C17-3A6B-4D90-B5E1-72C9A0D4F835}"
VT_BSTR = 8

registro = os.environ.get("INTERZR_REGISTRO") or os.path.expanduser("~/.local/share/InterZR/registro")
claves = dict(l.split("=", 1) for l in open(os.path.join(registro, PROGID)).read().splitlines() if "=" in l)
lib = c.CDLL(claves["InprocServer32"])
lib.InterZR_AllocString.restype = c.c_void_p
lib.InterZR_AllocString.argtypes = [c.c_char_p]
lib.InterZR_FreeString.argtypes = [c.c_void_p]


class Variant(c.Structure):
    _fields_ = [("vt", c.c_int16), ("lVal", c.c_int32), ("bstrVal", c.c_void_p)]


HR = c.c_int32
P = c.c_void_p
T = c.POINTER(c.c_void_p)  # char**: a text by reference
I = c.POINTER(c.c_int16)
V = c.POINTER(Variant)


def metodo(objeto, indice, *argumentos):
    tabla = c.cast(c.cast(objeto, c.POINTER(c.c_void_p))[0], c.POINTER(c.c_void_p))
    return c.CFUNCTYPE(HR, P, *argumentos)(tabla[indice])


def texto(valor):
    return c.c_void_p(lib.InterZR_AllocString(valor.encode()))


def leido(p):
    return c.cast(p, c.c_char_p).value.decode() if p.value else ""


fabrica = c.c_void_p()
hr = lib.DllGetClassObject(claves["CLSID"].encode(), IID_FACTORY, c.byref(fabrica))
if hr != 0:
    sys.exit("DllGetClassObject %x" % (hr & 0xFFFFFFFF))
objeto = c.c_void_p()
hr = metodo(fabrica, 3, P, c.c_char_p, c.POINTER(c.c_void_p))(fabrica, None, IID_CLASS, c.byref(objeto))
if hr != 0:
    sys.exit("CreateInstance %x" % (hr & 0xFFFFFFFF))

room, dIn, tIn, dOut, tOut = sys.argv[1:6]
habitacion = Variant(VT_BSTR, 0, texto(room))
textos = {n: texto(v) for n, v in [("dIn", dIn), ("tIn", tIn), ("dOut", dOut), ("tOut", tOut), ("show", "0")]}
cadena = c.c_void_p()
cartas, lector, estado = c.c_int16(1), c.c_int16(1), c.c_int16(-1)
# Optional parameters left out: NULL.
guest = metodo(objeto, 4, V, T, T, T, T, V, V, T, T, I, I, T, T, T, T, T, T, I)
hr = guest(objeto, c.byref(habitacion), c.byref(textos["dIn"]), c.byref(textos["tIn"]), c.byref(textos["dOut"]),
           c.byref(textos["tOut"]), None, None, None, None, c.byref(cartas), c.byref(lector), None, None,
           c.byref(textos["show"]), None, None, c.byref(cadena), c.byref(estado))
imagen = leido(cadena)
print("guest hr=%d status=%d image=%d" % (hr, estado.value, len(imagen)))

tipo, numero, estado = c.c_int16(0), c.c_int16(0), c.c_int16(-1)
leida, salida, decodifica = c.c_void_p(), c.c_void_p(), texto(imagen)
lector = c.c_int16(1)
read = metodo(objeto, 8, I, I, I, T, T, T, T, T, T, T, T, T, T, T, I)
hr = read(objeto, c.byref(lector), c.byref(tipo), c.byref(numero), c.byref(leida), None, None, None, None,
          c.byref(salida), None, None, None, c.byref(decodifica), None, c.byref(estado))
print("readcard hr=%d status=%d RoomNo=%s DateOut=%s" % (hr, estado.value, leido(leida), leido(salida)))

for p in [habitacion.bstrVal, cadena, leida, salida, decodifica] + list(textos.values()):
    lib.InterZR_FreeString(p)
metodo(objeto, 2)(objeto)
