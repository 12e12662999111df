#pragma once

#include "encoderservice/TareaQuilta.h"

#include "lockdb/Recordset.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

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
// A Boolean card-field slot: "True"/"False" in any case, or a number (non-zero is true);
// anything else, the empty text included, is a type mismatch.
bool Booleano(const QString& texto);
// A card date and time ("dd/MM/yyyy", "hh:mm"); text that is no date-time is a type mismatch.
QDateTime Momento(const QString& fecha, const QString& hora);
// The list of a store record: the slot's text split at "|". A list without the position
// `mayor` (counted from 0) is a subscript error: the task is not built.
QStringList ListaAlmacen(const QString& texto, int mayor);
// A built-in value of the installation secrets file; the first use of a value that is
// still the shipped default is logged as a warning (once per program run).
QString ValorInstalacion(const char* nombre, const char* rutina);
// The first row of a query with bound values; no row is a clear failure naming `que`.
Recordset FilaObligada(const QString& sql, const QVariantList& parametros, const QString& que);

}  // namespace MarcoTarea

// The builders of the card tasks.
void TareaMaestra();
void TareaMaestraGrande();
void TareaMaestra_V2();
void TareaSeguridadHuesped();
void TareaSeguridadHuesped_V2();
void TareaInstalacion();
void TareaInstalacion_V2();
void TareaInicializadora();
void TareaInicializadora_V2();
void TareaResetRegion();
void TareaResetPropietario();
void TareaReset_V2();
void TareaFechaHora();
void TareaFechaHora_V2();
void TareaConsultaHora();
void TareaAuditoria();
void TareaAuditoria_V2();
void TareaConsultaBaterias_V2();
void TareaTarjetasCalibrar_V2();
void TareaCalibrarConf_V2();
void TareaSeguridadMaster();
void TareaSeguridadMaster_V2();
void TareaSecuencias();

namespace MarcoTarea {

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
