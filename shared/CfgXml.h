#pragma once

#include <QString>
#include <QVariant>

#include <tinyxml2.h>

#include <memory>

// A flat key-value store in an XML file (cfg.xml, secrets.xml): the document element
// "Habitalis", one child element per key with the value as its text, in the order the
// keys were first added. Every routine takes the caller's document variable first; the
// variable may hold no document yet (Cargar and CreaPorDefecto create one). Nothing
// reaches the disk until Guardar or CreaPorDefecto.
//
// Errors are the caller's: after a failed load the document has no element, and every
// later look-up, change or save raises RtError 91; a failed write of the file is
// ignored (see XML_GuardaFormateado).
using DocumentoXml = std::unique_ptr<tinyxml2::XMLDocument>;

// Loads the file into the document (created when the variable holds none), replacing
// its content; true when the file parsed and holds an element.
bool CfgXml_Cargar(DocumentoXml& documento, const QString& ruta);
// The same from the bytes of a file already read.
bool CfgXml_CargarContenido(DocumentoXml& documento, const QByteArray& contenido);

// Why the last load of these bytes into the document failed, for a message that names the
// file before it: "empty, no XML in it", "not well-formed XML at line 12: " and what is
// wrong there (shared/MotivoXml.h), or "no XML element in it".
QString CfgXml_MotivoFallo(const DocumentoXml& documento, const QByteArray& contenido);
// Why a document that loaded is no settings file of ours ("" when its root element is
// Habitalis): its keys could be neither read nor added.
QString CfgXml_MotivoRaiz(const DocumentoXml& documento);

// Saves through XML_GuardaFormateado; `soloPropietario` for a file that holds secrets.
void CfgXml_Guardar(DocumentoXml& documento, const QString& ruta, bool soloPropietario = false);

// A new document with "Habitalis" and the nine entries of a new settings file (DBmode
// "1" ... EncoderPort1 "0"), saved to the path.
void CfgXml_CreaPorDefecto(DocumentoXml& documento, const QString& ruta);

// The value of a key; "" when the key is missing (nothing is added).
QString CfgXml_Leer(DocumentoXml& documento, const QString& clave);

// Whether the key exists (an empty one counts).
bool CfgXml_Existe(DocumentoXml& documento, const QString& clave);

// Sets the key's value (any type, stored as its text) in place, or appends the key
// when it is missing.
void CfgXml_Escribir(DocumentoXml& documento, const QString& clave, const QVariant& valor);

// Appends a key to the "Habitalis" element; another document element raises RtError 91.
void CfgXml_Anade(DocumentoXml& documento, const QString& clave, const QVariant& valor);

// Key and value of the entry at a 0-based position; both "" past the last entry.
// Only elements count as entries (comments of a hand-edited file are skipped).
void CfgXml_Elemento(DocumentoXml& documento, int posicion, QString& nombre, QString& valor);

int CfgXml_Cuenta(DocumentoXml& documento);
