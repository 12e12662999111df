#pragma once

#include <QString>

// Numbered interface texts in the site's language, from table idiomas of the
// translations database (one column per language, named in Spanish and lower case).

// Takes up the two language tables of BDIdiomas (idiomas and intercambiopalabras); a
// missing table raises RtError (start-up turns it into its failure status). Tables taken
// from the same opening of BDIdiomas are kept, with the texts read from them.
void AbreTablasIdiomas();
void CierraTablasIdiomas();

// Text number n in the language (empty: the site's language, setting Idioma); an empty
// cell falls back to column ingles, then to "NO TEXT!!". Before the tables are open, or
// for a number without a row, the result is "NO TEXT!!". A language that is no column of
// idiomas raises RtError 3265 (item not found): the name never reaches the statement.
QString TextoIdioma(int n, const QString& idioma = QString());

// The character set that a language's script needs in the program's windows: 204
// Cyrillic, 134 Chinese, 238 Central European, 178 Arabic, 0 any other (case ignored).
int JuegoCaracteresIdioma(const QString& idioma);
