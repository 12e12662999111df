#pragma once

#include <QString>
#include <QtGlobal>

#include <tinyxml2.h>

// The encoder-service task being built: one XML document that GeneraTareaQuilta replaces
// for every operation and the builders append to, in the dialect that VersionQTL selects
// (2 English tags, anything else Spanish tags).
tinyxml2::XMLDocument& TareaQuilta();
// The task as it is sent: the document's XML without declaration or indentation.
QString TextoTareaQuilta();

// The site's company codes; 0 until the company set-up has loaded them.
struct CodigosEmpresa {
  qint32 CodEmpresa1 = 0;
  qint32 CodEmpresa2 = 0;
};
CodigosEmpresa& Empresa();

// Builds the task of the operation in the card-field array (slot 8): settings re-read,
// the company set up first when a code is still 0 (with the request's card fields kept
// intact), a new document, the one builder that slot 8 and the dialect select (none:
// an empty document), and under debug.txt a copy in tmp/ with key material masked.
void GeneraTareaQuilta_();

// The value of the first attribute of that name in the XML text (the name found ignoring
// case, also as the tail of a longer name); "" when absent or without a closing quote.
QString ObtenerAtributoXML(const QString& xml, const QString& nombre);
// "FC:075" -> "FC:075 FC_ER_RECORDING"; "" for code 0; "value UNKNOWN ERROR" otherwise.
QString TextoErrorQuilta(const QString& valor);
// "1" -> "1 Correct"; codes without a text give "value UNKNOWN ERROR".
QString TextoResultadoQuilta(const QString& valor);
// The hex bitmap of the rooms' device numbers and the listed device numbers, one bit per
// device from 1 to cfg uiddsp_ultimo, trailing "00" bytes dropped. Empty, non-numeric and
// out-of-range items are skipped.
QString MascaraDispositivos(const QString& habitaciones, const QString& dispositivos);
