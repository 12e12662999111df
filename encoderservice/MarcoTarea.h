#pragma once

#include "encoderservice/TareaQuilta.h"

#include <QString>

#include <initializer_list>
#include <utility>

// The frame every task builder uses: elements appended under the root (or to the
// document for the root itself), attributes in the order given, values as texts.
namespace MarcoTarea {

using Atributos = std::initializer_list<std::pair<const char*, QString>>;

void Comentario(const QString& texto);
// The root element "quilta".
tinyxml2::XMLElement* Raiz();
// An element under the parent with its attributes in order.
tinyxml2::XMLElement* Elemento(tinyxml2::XMLElement* padre, const char* nombre, Atributos atributos = {});
void Pon(tinyxml2::XMLElement* elemento, const char* nombre, const QString& valor);

// A card-field slot compared with a number: empty or non-numeric text is a type mismatch.
qint64 NumeroEstricto(const QString& texto);
bool EsIngles();
bool ExisteMarca(const char* fichero);

}  // namespace MarcoTarea

// The builders of this tasks (the dispatch table names them).
void TareaHuesped();
void TareaHuesped_V2();
void TareaEmpresa();
void TareaIntegridad();
void TareaLeeTarjeta();
void TareaLeeTarjeta_V2();
void TareaModifGrabador();
void TareaModifGrabador_V2();
void TareaNuevoGrabador();
void TareaNuevoGrabador_V2();
void TareaValidacion();
void TareaValidacion_V2();
void TareaVersion_V2();
