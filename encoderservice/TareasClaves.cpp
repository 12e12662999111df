/*
 * Builds the tasks for company codes, integrity, card reading, encoder set-up, validation and the
 * version query. The builders take their input from the card-field array through S, from the site
 * settings or from language texts, and append elements under the root that Raiz() gives. The slots
 * must therefore be filled and the document in place before a call; nothing is returned, the
 * shared document is the result. Where a builder has a _V2 twin, the plain one writes Spanish tags
 * and the twin English ones, while TareaIntegridad chooses between the two itself.
 */
#include "encoderservice/MarcoTarea.h"

#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "shared/Conversiones.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"

using namespace MarcoTarea;

namespace {

// The slots have no fixed meaning: slot 1 is a company code in TareaEmpresa but an IP in
// TareaModifGrabador, so read an index together with its builder. The reference points at the live
// array, not at a copy.
const QString& S(int i) { return CamposTarjeta[i]; }

// Turns a literal into a QString so that fixed values and slots can stand side by side in one
// attribute list.
QString L(const char* texto) { return QLatin1String(texto); }

// The first key of an encoder that is registered with the service: a setting of the
// installation secrets, which every site should change from its default.
QString ClaveInicial() { return ValorInstalacion("ClaveInicialGrabador", "TareaNuevoGrabador"); }

}  // namespace

// The codes come from slots 1 and 2 and not from Empresa(), which the card builders use. Slot 8 is
// left out because it holds the operation code, so nfcb continues at slot 9.
void TareaEmpresa() {
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("empresa")}, {"accion", L("set")}, {"orden", L("1112")}});
  Elemento(raiz, "cabecera", {{"codemp1", S(1)}, {"codemp2", S(2)}, {"sectormifare", S(3)}, {"mifarea", S(4)},
                              {"mifareaw", S(5)}, {"mifareb", S(6)}, {"mifarebw", S(7)}, {"nfcb", S(9)},
                              {"passwda", S(10)}, {"passwdb", S(11)}, {"passwdc", S(12)}});
}

// Slot 1 goes out under a different name in each dialect: key in the English head, refid in the
// Spanish one.
void TareaIntegridad() {
  tinyxml2::XMLElement* raiz = Raiz();
  if (EsIngles()) {
    Elemento(raiz, "task", {{"company", L("EMP001")}, {"function", L("mifare")}, {"mode", L("f")},
                            {"action", L("integrity")}, {"order", L("1211")}});
    Elemento(raiz, "head", {{"key", S(1)}});
  } else {
    Elemento(raiz, "tarea", {{"funcion", L("mifare")}, {"accion", L("integridad")}, {"orden", L("1211")}});
    Elemento(raiz, "cabecera", {{"refid", S(1)}});
  }
}

void TareaLeeTarjeta() {
  Comentario(L("Lee tarjeta"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("tarjeta")}, {"accion", L("leer")}, {"orden", L("1211")}});
  Elemento(raiz, "cabecera", {{"refid", Ajustes().CoreGrabNom}});
}

void TareaLeeTarjeta_V2() {
  Comentario(L("Lee tarjeta"));
  // The English form has no head: the encoder's name sits in the task element itself, and slot 9
  // supplies the mode.
  Elemento(Raiz(), "task", {{"company", L("EMP001")}, {"encoder", Ajustes().CoreGrabNom}, {"mode", S(9)},
                            {"channel", L("01")}, {"function", L("quilta")}, {"action", L("read")},
                            {"order", L("1215")}});
}

void TareaModifGrabador() {
  Comentario(S(8));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("grabador")}, {"accion", L("set")}, {"orden", L("1211")}});
  // The slots are not in attribute order: slot 2 is the refid, slot 1 the IP and slot 3 the port.
  // TareaModifGrabador_V2 and NuevoGrabador use the same layout.
  Elemento(raiz, "cabecera", {{"refid", S(2)}, {"ip", S(1)}, {"puerto", S(3)}});
}

void TareaModifGrabador_V2() {
  Comentario(S(8));
  tinyxml2::XMLElement* raiz = Raiz();
  // Only tag names and the order number change from the Spanish twin; the function value stays
  // "grabador" in both.
  Elemento(raiz, "task", {{"function", L("grabador")}, {"action", L("set")}, {"order", L("1232")}});
  Elemento(raiz, "head", {{"refid", S(2)}, {"ip", S(1)}, {"puerto", S(3)}});
}

namespace {
// Common body of both dialects, which differ in the task element and in the name of the head; the
// head's attributes are shared, so a change there reaches both.
void NuevoGrabador(bool ingles) {
  const QString& codigo = S(8);
  // Slot 8 decides the mode: NUEVO_GRAB_P gives "2", for instance. Any code other than these three
  // leaves modo as an empty attribute and raises no error.
  const QString modo = codigo == u"NUEVO_GRAB_T"   ? L("1")
                       : codigo == u"NUEVO_GRAB_P" ? L("2")
                       : codigo == u"NUEVO_GRAB_C" ? L("4")
                                                   : QString();
  Comentario(codigo);
  tinyxml2::XMLElement* raiz = Raiz();
  if (ingles)
    Elemento(raiz, "task", {{"function", L("grabador")}, {"action", L("put")}, {"order", L("1232")}});
  else
    Elemento(raiz, "tarea", {{"funcion", L("grabador")}, {"accion", L("put")}, {"orden", L("1211")}});
  Elemento(raiz, ingles ? "head" : "cabecera",
           {{"refid", S(2)}, {"modelo", L("1")}, {"modo", modo}, {"tipo", L("1")}, {"sts", L("1")}, {"ip", S(1)},
            {"puerto", S(3)}, {"usb", L("0")}, {"mac", L("7b7f8b6d0b4e")}, {"clave", ClaveInicial()}});
}
}  // namespace

void TareaNuevoGrabador() { NuevoGrabador(false); }
void TareaNuevoGrabador_V2() { NuevoGrabador(true); }

void TareaValidacion() {
  Comentario(L("Tarjeta validacion"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("tarjeta")}, {"accion", L("validacion")}, {"orden", L("1211")}});
  Elemento(raiz, "cabecera", {{"refid", L("file:")}, {"keyseg", QString()}, {"nomfch", S(1)},
                              {"texto", L("Tarjeta validacion")}});
}

void TareaValidacion_V2() {
  Comentario(L("Comando basico"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", L("db:")}, {"channel", L("02")}, {"mode", L("p")},
                          {"function", L("command")}, {"action", QString()}, {"order", L("1232")}});
  // An empty slot 16 makes the task take the value of slot 14: with slot 14 "7" and slot 16 empty,
  // both usr and tsk are "7".
  Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(16).isEmpty() ? S(14) : S(16)}, {"subtsk", QString()},
                           {"keytype", L("0")}, {"opc", L("3")}, {"keycode", QString()}, {"title", L("Basic command")},
                           {"desc", L("Basic command")}, {"sts", L("1")}, {"tmcom", L("10")}});
  // Slot 15 narrows the mask; when it is empty the task uses "65535", the value CabezaComando
  // writes for the other commands.
  Elemento(raiz, "head", {{"mskdsp", S(15).isEmpty() ? L("65535") : S(15)}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}});
}

void TareaVersion_V2() {
  // The language text goes as UTF-8, one byte a character.
  const QString texto = TextoIdioma(2328);
  // An empty text skips the conversion, and title and desc then go out empty.
  const QString t = texto.isEmpty() ? QString() : TextoAUTF8(texto);
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", L("db:")}, {"mode", L("p")}, {"channel", L("02")},
                          {"function", L("config")}, {"action", L("query")}, {"order", L("1232")}});
  Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(14)}, {"subtsk", S(19)}, {"keytype", L("3")}, {"opc", L("3")},
                           {"title", t}, {"desc", t}, {"sts", L("1")}, {"keycode", QString()}, {"tmcom", L("10")}});
  Elemento(raiz, "head", {{"codtar", L("65018")}, {"sec", L("1")}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}, {"seg", L("01")}, {"af", L("1")}});
  // The body is kept in a variable because cabqry must hang from it and not from the root.
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  Elemento(body, "cabqry", {{"uiddsp", L("65535")}, {"reg", L("har")}});
}
