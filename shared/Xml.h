#pragma once

#include <QString>

#include <tinyxml2.h>

// DOM helpers shared by the settings files, the encoder-service task builder and the
// card-result writer: they build their XML with these and save it through the one
// routine that writes indented UTF-8. Documents are tinyxml2 documents held by the
// caller; texts cross in and out as QString (UTF-8 inside the document).

// Creates an element, sets its text only when the text is not empty, and appends it to
// the parent, or to the document itself when the parent is nullptr. An invalid element
// name raises RtError 5.
tinyxml2::XMLElement* XML_AnadeNodo(tinyxml2::XMLDocument& documento, tinyxml2::XMLElement* padre,
                                    const QString& nombre, const QString& texto = QString());

// Sets an attribute; a missing element raises RtError 91, an invalid name RtError 5.
void XML_PonAtributo(tinyxml2::XMLDocument& documento, tinyxml2::XMLElement* elemento, const QString& nombre,
                     const QString& valor);

// Appends a comment to the document itself.
void XML_AnadeComentario(tinyxml2::XMLDocument& documento, const QString& texto);

// Writes the document to the file: UTF-8, no byte-order mark, no XML declaration (a
// loaded one is dropped), one element per line indented by depth. The file is replaced
// whole (written beside it, then renamed), so a crash never leaves half a file; a new
// file is created readable by its owner only, an existing one keeps its mode (made owner-
// only too with `soloPropietario`). A file that cannot be written, or a symbolic link at
// its path (never written through), is left as it was, and the failure is only traced in
// the log (a link is also said on standard error). While the thread holds its file
// changes (shared/EscrituraFicheros.h) the save waits.
void XML_GuardaFormateado(tinyxml2::XMLDocument& documento, const QString& ruta, bool soloPropietario = false);

// The text of an element: its direct text and CDATA children run together ("" when
// none, or when the element is nullptr).
QString XML_Texto(const tinyxml2::XMLElement* elemento);

// Replaces the element's content by the text (an empty text leaves it empty).
void XML_PonTexto(tinyxml2::XMLElement* elemento, const QString& texto);

// Whether the text can be an element or attribute name.
bool XML_NombreValido(const QString& nombre);
