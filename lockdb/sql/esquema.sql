-- The lock-management database (hotel.mdb as an SQLite file, or a MariaDB database).
-- One source for both engines: the loader turns @AUTOINC_PK@ into each engine's
-- auto-increment key and gives MariaDB tables InnoDB with utf8mb4. Names are lower case.
-- Text compares without regard to case on both engines, as the original database does:
-- MariaDB tables get the utf8mb4_general_ci collation, and on SQLite the loader gives every
-- CHAR, VARCHAR and TEXT column the NOCASE collation (its indexes then serve LIKE too). An
-- index prefix length (cadena(64)) is for MariaDB; SQLite indexes the whole value.
-- Switches are integers 0/1 (true is any non-zero value); dates and times are DATETIME
-- and TIME (ISO text on SQLite, so that text comparison orders them).

-- Single-row settings tables (row codigo = 1).
CREATE TABLE cfg (
  codigo INT NOT NULL PRIMARY KEY,
  idioma VARCHAR(50),
  reader INT,
  comunica INT,
  dispositivo SMALLINT,
  versioncil SMALLINT,
  versionasc SMALLINT,
  versionqtl SMALLINT,
  stowmax TINYINT,
  stowmaxversion SMALLINT,
  stowmax1usuario TINYINT,
  cilindros TINYINT,
  controlsecuencia TINYINT,
  controlsecserv TINYINT,
  controlsecemer TINYINT,
  oldpin VARCHAR(50),
  habitacionlong SMALLINT,
  codigoh VARCHAR(20),
  appnombre VARCHAR(50),
  puerto_socket INT,
  quiltagrupos TINYINT,
  quiltacamas TINYINT,
  sectorcerradura SMALLINT,
  sectorascensor SMALLINT,
  sistemaquilta TINYINT,
  quiltaascensor TINYINT,
  briskonline TINYINT,
  brisk2reles TINYINT,
  brisk2relesversion SMALLINT,
  rele2gest TINYINT,
  sectoresareas VARCHAR(100),
  sectoresareasprohibidos VARCHAR(100),
  taquillach TINYINT,
  modclav VARCHAR(5),
  numeromaestras SMALLINT,
  numeroauditorias SMALLINT,
  accesomaestras SMALLINT,
  contadorrf VARCHAR(8),
  defnueva TINYINT,
  quiltaip VARCHAR(50),
  quiltapuerto INT,
  quiltatimeout INT,
  uiddsp_ultimo INT,
  telhotel VARCHAR(50),
  ideinsact TINYINT,
  checkout VARCHAR(8),
  impresora VARCHAR(255),
  vynclientid VARCHAR(255),
  vynclientsecret VARCHAR(255)
);

CREATE TABLE cfg_especial (
  codigo INT NOT NULL PRIMARY KEY,
  prob01 TINYINT
);

-- Company of the encoder service; key columns are text, '' meaning not yet set.
CREATE TABLE cfg_quilta (
  codigo INT NOT NULL PRIMARY KEY,
  codemp1 VARCHAR(20),
  codemp2 VARCHAR(20),
  sectormifare CHAR(10),
  mifarea CHAR(12),
  mifareaw CHAR(12),
  mifareb CHAR(12),
  mifarebw CHAR(12),
  nfcb CHAR(12),
  passwda CHAR(40),
  passwdb CHAR(40),
  passwdc CHAR(40),
  actualizado_core INT DEFAULT 0
);

-- The building: floors, rooms, groups, beds, common areas, lifts, zones, schedules.
CREATE TABLE piso (
  piso INT NOT NULL PRIMARY KEY,
  descripcion VARCHAR(50)
);

-- numhab stays the first column: the rental ticket lists the first column of each row.
CREATE TABLE habitacion (
  numhab VARCHAR(50) NOT NULL PRIMARY KEY,
  secuencia CHAR(8) DEFAULT '0',
  tipodispositivo CHAR(1),
  ifcalias VARCHAR(50),
  privateroom TINYINT DEFAULT 0,
  privacy TINYINT DEFAULT 0,
  piso INT,
  zona INT,
  uiddsp INT,
  cilnum SMALLINT,
  cilgru SMALLINT,
  tamotor VARCHAR(10) DEFAULT '',
  tcmotor VARCHAR(10) DEFAULT '',
  motoropmx VARCHAR(10) DEFAULT '',
  motoropmn VARCHAR(10) DEFAULT '',
  mcer VARCHAR(10) DEFAULT '',
  tcer VARCHAR(10) DEFAULT '',
  rssi VARCHAR(10) DEFAULT '',
  thi VARCHAR(10) DEFAULT '',
  thq VARCHAR(10) DEFAULT '',
  blesw VARCHAR(10) DEFAULT '',
  fpriv VARCHAR(10) DEFAULT ''
);

CREATE TABLE gruposhab (
  codigo SMALLINT NOT NULL PRIMARY KEY,
  descripcion VARCHAR(50)
);

CREATE TABLE gruposhablin (
  codgrh SMALLINT NOT NULL,
  numhab VARCHAR(50) NOT NULL,
  PRIMARY KEY (codgrh, numhab)
);

CREATE TABLE habitcamas (
  habitacion VARCHAR(50) NOT NULL,
  camanumero SMALLINT NOT NULL,
  camanombre VARCHAR(50),
  PRIMARY KEY (habitacion, camanumero)
);

-- Common areas; tipodispkey is the key kind of the doors ('C' or 'L').
CREATE TABLE areas (
  tipodispkey CHAR(1) NOT NULL,
  codigo INT NOT NULL,
  sector SMALLINT,
  descripcion VARCHAR(50),
  tipodispositivo CHAR(1),
  privateroom TINYINT DEFAULT 0,
  uiddsp INT,
  horario SMALLINT,
  piso INT,
  tamotor VARCHAR(10) DEFAULT '',
  tcmotor VARCHAR(10) DEFAULT '',
  motoropmx VARCHAR(10) DEFAULT '',
  motoropmn VARCHAR(10) DEFAULT '',
  mcer VARCHAR(10) DEFAULT '',
  tcer VARCHAR(10) DEFAULT '',
  rssi VARCHAR(10) DEFAULT '',
  thi VARCHAR(10) DEFAULT '',
  thq VARCHAR(10) DEFAULT '',
  blesw VARCHAR(10) DEFAULT '',
  fpriv VARCHAR(10) DEFAULT '',
  PRIMARY KEY (tipodispkey, codigo)
);

-- The areas each room opens by default.
CREATE TABLE areashabitacion (
  numhab VARCHAR(50) NOT NULL,
  codare INT NOT NULL,
  tipodispkey CHAR(1) NOT NULL,
  PRIMARY KEY (numhab, codare, tipodispkey)
);

CREATE TABLE ascensores (
  codigo SMALLINT NOT NULL PRIMARY KEY,
  descripcion VARCHAR(50),
  pladirini VARCHAR(10),
  pladirfin VARCHAR(10),
  pisosactivos VARCHAR(255)
);

CREATE TABLE quiltazonas (
  piscod SMALLINT NOT NULL,
  zoncod SMALLINT NOT NULL,
  quiltazoncod SMALLINT,
  PRIMARY KEY (piscod, zoncod)
);

-- An interval is unused when the year of its start or end is 2999.
CREATE TABLE horarios (
  codigo SMALLINT NOT NULL PRIMARY KEY,
  descripcion VARCHAR(50),
  diassemana VARCHAR(7),
  horaini1 DATETIME,
  horafin1 DATETIME,
  horaini2 DATETIME,
  horafin2 DATETIME,
  horaini3 DATETIME,
  horafin3 DATETIME,
  horaini4 DATETIME,
  horafin4 DATETIME
);

-- Cards: staff cards, their cancelled serials, global cards and the cards written for them.
CREATE TABLE tarjetas (
  codigo VARCHAR(50) NOT NULL PRIMARY KEY,
  usuario VARCHAR(100),
  nroserierf VARCHAR(15),
  nroserierfold VARCHAR(15),
  baja TINYINT DEFAULT 0,
  fechabaja DATETIME
);

CREATE TABLE tarjetasanuladas (
  nroserierf VARCHAR(15) NOT NULL PRIMARY KEY,
  codigo VARCHAR(50)
);

CREATE TABLE tarjetaaccesos (
  codtar VARCHAR(50) NOT NULL,
  numhab VARCHAR(50) NOT NULL,
  PRIMARY KEY (codtar, numhab)
);

CREATE TABLE tarjquiltazonas (
  codtar VARCHAR(50) NOT NULL,
  tarjactcod SMALLINT NOT NULL,
  PRIMARY KEY (codtar, tarjactcod)
);

CREATE TABLE globales (
  codigo INT NOT NULL PRIMARY KEY,
  nombre VARCHAR(100),
  baja TINYINT DEFAULT 0,
  fechabaja DATETIME
);

CREATE TABLE globaleslin (
  codigo INT NOT NULL,
  nroserierf VARCHAR(15) NOT NULL,
  fechadesde DATETIME,
  PRIMARY KEY (codigo, nroserierf)
);

-- Device codes and running sequences of each card owner.
CREATE TABLE secuenciasdisp (
  tipotabla VARCHAR(5) NOT NULL,
  codigotabla VARCHAR(50) NOT NULL,
  codigo SMALLINT,
  codigocil SMALLINT,
  secuenciaascensor SMALLINT,
  secuenciacilindro SMALLINT,
  secuenciaquilta SMALLINT,
  PRIMARY KEY (tipotabla, codigotabla)
);

-- Stays: current check-ins and reservation nights, and their history.
CREATE TABLE checkin (
  habitacion VARCHAR(50) NOT NULL,
  camanumero SMALLINT NOT NULL DEFAULT 0,
  fecha_in DATETIME NOT NULL,
  hora_in TIME,
  fecha_out DATETIME,
  hora_out TIME,
  dni VARCHAR(50),
  numtarj INT DEFAULT 0,
  estancia INT DEFAULT 0,
  areas VARCHAR(200),
  numsec CHAR(8),
  hab2 VARCHAR(50),
  hab3 VARCHAR(50),
  numreserva INT,
  emitida TINYINT DEFAULT 0,
  rele2sel TINYINT DEFAULT 0,
  PRIMARY KEY (habitacion, camanumero, fecha_in)
);

CREATE TABLE checkinh (
  habitacion VARCHAR(50) NOT NULL,
  camanumero SMALLINT NOT NULL DEFAULT 0,
  fecha_in DATETIME NOT NULL,
  hora_in TIME,
  fecha_out DATETIME,
  hora_out TIME,
  dni VARCHAR(50),
  numtarj INT DEFAULT 0,
  estancia INT DEFAULT 0,
  areas VARCHAR(200),
  numsec CHAR(8),
  hab2 VARCHAR(50),
  hab3 VARCHAR(50),
  numreserva INT,
  emitida TINYINT DEFAULT 0,
  rele2sel TINYINT DEFAULT 0,
  PRIMARY KEY (habitacion, camanumero, fecha_in)
);

CREATE TABLE reservas (
  habitacion VARCHAR(50) NOT NULL,
  camanumero SMALLINT NOT NULL DEFAULT 0,
  dia DATETIME NOT NULL,
  estado INT,
  numreserva INT,
  PRIMARY KEY (habitacion, camanumero, dia)
);

CREATE TABLE reservash (
  habitacion VARCHAR(50) NOT NULL,
  camanumero SMALLINT NOT NULL DEFAULT 0,
  dia DATETIME NOT NULL,
  estado INT,
  numreserva INT,
  PRIMARY KEY (habitacion, camanumero, dia)
);

-- Operation log: one row per card or encoder-service task; contador rises with each row.
CREATE TABLE log (
  contador @AUTOINC_PK@,
  tipo VARCHAR(10),
  descripcion VARCHAR(255),
  usuario VARCHAR(100),
  fecha CHAR(10),
  hora CHAR(5),
  cadena LONGTEXT,
  -- Kept by the database itself, for every program that writes the log: the text after
  -- the row's "|cardid=" up to the next "|" (case-insensitively, as LIKE finds it; '' with
  -- no "|" after it), '*' when the row names "|cardid=" more than once, Null when it does
  -- not name it. A search for the rows naming a card id reads this column's index.
  idtarjeta VARCHAR(20) GENERATED ALWAYS AS (CASE
    WHEN instr(lower(cadena), '|cardid=') = 0 THEN NULL
    WHEN instr(lower(substr(cadena, instr(lower(cadena), '|cardid=') + 8)), '|cardid=') > 0 THEN '*'
    ELSE substr(substr(substr(cadena, instr(lower(cadena), '|cardid=') + 8), 1,
                       instr(substr(cadena, instr(lower(cadena), '|cardid=') + 8), '|') - 1), 1, 20) END) VIRTUAL
);

-- Company-key tables of the encoder service, generations 2 and 1 (row 'EMP001').
CREATE TABLE qtv2_tblempresas (
  empresa VARCHAR(10) NOT NULL PRIMARY KEY,
  codemp1 VARCHAR(20),
  codemp2 VARCHAR(20),
  estado INT,
  sectormifare CHAR(10),
  mifare1 CHAR(12),
  mifare1w CHAR(12),
  mifare2 CHAR(12),
  mifare2w CHAR(12),
  nfcb CHAR(12),
  passwd1 CHAR(40),
  passwd2 CHAR(40),
  passwd3 CHAR(40),
  maxkey1 INT,
  maxkey2 INT,
  maxkey3 INT,
  maxkey4 INT,
  maxkey5 INT,
  maxkey6 INT,
  maxkey7 INT,
  maxkey8 INT,
  claveestatica VARCHAR(64),
  modoclaves INT,
  mifaref CHAR(12),
  mifarefw CHAR(12),
  opciones VARCHAR(255)
);

CREATE TABLE qt2tblempresas (
  refid VARCHAR(10) NOT NULL PRIMARY KEY,
  codemp1 VARCHAR(20),
  codemp2 VARCHAR(20),
  sectormifare CHAR(10),
  mifarea CHAR(12),
  mifareaw CHAR(12),
  mifareb CHAR(12),
  mifarebw CHAR(12),
  nfcb CHAR(12),
  passwda CHAR(40),
  passwdb CHAR(40),
  passwdc CHAR(40),
  claveestatica VARCHAR(64),
  modoclaves INT,
  mifaref CHAR(12),
  mifarefw CHAR(12),
  opciones VARCHAR(255)
);

-- Indexes for the columns the card operations filter, join or order by; the primary keys
-- cover the rest.
CREATE INDEX habitacion_ifcalias ON habitacion (ifcalias);
CREATE INDEX gruposhablin_numhab ON gruposhablin (numhab);
CREATE INDEX tarjetas_nroserierf ON tarjetas (nroserierf);
CREATE INDEX globaleslin_nroserierf ON globaleslin (nroserierf);
CREATE INDEX secuenciasdisp_codigo ON secuenciasdisp (codigo);
CREATE INDEX checkin_numreserva ON checkin (numreserva);
CREATE INDEX checkin_habitacion_fecha ON checkin (habitacion, fecha_in, hora_in);
CREATE INDEX checkinh_numreserva ON checkinh (numreserva);
CREATE INDEX checkinh_habitacion_fecha ON checkinh (habitacion, fecha_in, hora_in);
CREATE INDEX reservas_numreserva ON reservas (numreserva);
CREATE INDEX reservas_habitacion_dia ON reservas (habitacion, dia);
CREATE INDEX reservash_numreserva ON reservash (numreserva);
CREATE INDEX log_cadena ON log (cadena(64));
CREATE INDEX log_idtarjeta ON log (idtarjeta);
