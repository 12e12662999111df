-- The translations database (LANG.GLF, an SQLite file): one row per numbered interface
-- text, one column per language named in Spanish and lower case; ingles is the fallback.
CREATE TABLE idiomas (
  codigo SMALLINT NOT NULL PRIMARY KEY,
  ingles VARCHAR(255),
  espanol VARCHAR(255)
);

-- Kept with idiomas and opened with it; no operation reads it.
CREATE TABLE intercambiopalabras (
  codigo INT NOT NULL PRIMARY KEY,
  ingles VARCHAR(255),
  espanol VARCHAR(255)
);
