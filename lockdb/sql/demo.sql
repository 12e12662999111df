-- Seed data of the demo site: a small hotel of three floors and twenty rooms, with a
-- room of device type 'L' (decimal sequences), a private room, a room the PMS names by an
-- alias, a group of three rooms, a room with two beds, common areas of both key kinds,
-- two lifts and two time schedules.
--
-- Card layout: the lock record in sector 1; the lift record in sector 3 (lift system 0,
-- the lift switch on), with one floor map per lift from its block 2 on, the second one in
-- sector 4, which is therefore kept out of the area sectors; areas 0-31 travel in the lock
-- record, further groups of 32 areas in sectors 2, 5, 6... The stored sector list is the
-- one the layout rules give, so loading the site never rewrites it.
INSERT INTO cfg (codigo, idioma, reader, comunica, dispositivo, versioncil, versionasc, versionqtl,
  stowmax, stowmaxversion, stowmax1usuario, cilindros, controlsecuencia, controlsecserv, controlsecemer,
  oldpin, habitacionlong, codigoh, appnombre, puerto_socket, quiltagrupos, quiltacamas,
  sectorcerradura, sectorascensor, sistemaquilta, quiltaascensor, briskonline, brisk2reles,
  brisk2relesversion, rele2gest, sectoresareas, sectoresareasprohibidos, taquillach, modclav,
  numeromaestras, numeroauditorias, accesomaestras, contadorrf, defnueva,
  quiltaip, quiltapuerto, quiltatimeout, uiddsp_ultimo, telhotel, ideinsact, checkout, impresora,
  vynclientid, vynclientsecret)
VALUES (1, 'ingles', 16, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0,
  '', 4, '1234', 'HABITALIS', 5071, 1, 1,
  1, 3, 0, 1, 0, 0,
  0, 0, '01,02,05,06,07,08,09,11,12,13,14,00', '04', 0, '',
  5, 5, 0, '00000000', 1,
  '127.0.0.1', 5080, 30, 120, '', 0, '12:00', '(Null)',
  '', '');

INSERT INTO cfg_especial (codigo, prob01) VALUES (1, 0);

INSERT INTO cfg_quilta (codigo, codemp1, codemp2, sectormifare, mifarea, mifareaw, mifareb, mifarebw,
  nfcb, passwda, passwdb, passwdc, actualizado_core)
VALUES (1, NULL, NULL, '', '', '', '', '', '', '', '', '', 0);

INSERT INTO piso (piso, descripcion) VALUES
(1, 'First floor'), (2, 'Second floor'), (3, 'Third floor');

INSERT INTO habitacion (numhab, secuencia, tipodispositivo, ifcalias, privateroom, piso, zona, uiddsp) VALUES
('0101', '00000000', 'C', NULL, 0, 1, 1, 1),
('0102', '00000000', 'C', NULL, 0, 1, 1, 2),
('0103', '00000000', 'C', NULL, 0, 1, 1, 3),
('0104', '00000000', 'C', NULL, 0, 1, 1, 4),
('0105', '00000041', 'L', NULL, 0, 1, 1, 5),
('0106', '00000000', 'C', NULL, 0, 1, 1, 6),
('0107', '00000000', 'C', NULL, 1, 1, 1, 7),
('0201', '00000000', 'C', 'SUITE201', 0, 2, 1, 8),
('0202', '00000000', 'C', NULL, 0, 2, 1, 9),
('0203', '00000000', 'C', NULL, 0, 2, 1, 10),
('0204', '00000000', 'C', NULL, 0, 2, 1, 11),
('0205', '00000000', 'C', NULL, 0, 2, 1, 12),
('0206', '00000000', 'C', NULL, 0, 2, 1, 13),
('0207', '00000000', 'C', NULL, 0, 2, 1, 14),
('0301', '00000000', 'C', NULL, 0, 3, 1, 15),
('0302', '00000000', 'C', NULL, 0, 3, 1, 16),
('0303', '00000000', 'C', NULL, 0, 3, 1, 17),
('0304', '00000000', 'C', NULL, 0, 3, 1, 18),
('0305', '00000000', 'C', NULL, 0, 3, 1, 19),
('0306', '00000000', 'C', NULL, 0, 3, 1, 20);

INSERT INTO gruposhab (codigo, descripcion) VALUES (1, 'Family suite');
INSERT INTO gruposhablin (codgrh, numhab) VALUES (1, '0301'), (1, '0302'), (1, '0303');

INSERT INTO habitcamas (habitacion, camanumero, camanombre) VALUES
('0306', 1, 'Bed A'), ('0306', 2, 'Bed B');

-- Codes are unique across both key kinds so that every area has its own place in an access text.
INSERT INTO areas (tipodispkey, codigo, sector, descripcion, tipodispositivo, privateroom, uiddsp, horario, piso) VALUES
('C', 0, 2, 'Main entrance', 'C', 0, 101, 0, 0),
('C', 1, 2, 'Swimming pool', 'C', 0, 102, 2, 0),
('C', 2, 2, 'Gym', 'C', 0, 103, 1, 0),
('C', 3, 2, 'Staff office', 'C', 1, 104, 0, 0),
('L', 4, 0, 'Garage', 'L', 0, 105, 0, 0),
('L', 5, 0, 'Spa', 'L', 0, 106, 1, 0);

INSERT INTO areashabitacion (numhab, codare, tipodispkey) VALUES
('0101', 0, 'C'), ('0101', 1, 'C'), ('0102', 0, 'C'), ('0102', 1, 'C'),
('0103', 0, 'C'), ('0103', 1, 'C'), ('0104', 0, 'C'), ('0104', 1, 'C'),
('0105', 0, 'C'), ('0105', 1, 'C'), ('0105', 4, 'L'), ('0106', 0, 'C'), ('0106', 1, 'C'),
('0107', 0, 'C'), ('0201', 0, 'C'), ('0201', 1, 'C'), ('0201', 2, 'C'), ('0201', 5, 'L'),
('0202', 0, 'C'), ('0202', 1, 'C'), ('0203', 0, 'C'), ('0203', 1, 'C'),
('0204', 0, 'C'), ('0204', 1, 'C'), ('0205', 0, 'C'), ('0205', 1, 'C'),
('0206', 0, 'C'), ('0206', 1, 'C'), ('0207', 0, 'C'), ('0207', 1, 'C'),
('0301', 0, 'C'), ('0301', 1, 'C'), ('0301', 2, 'C'), ('0302', 0, 'C'), ('0302', 1, 'C'), ('0302', 2, 'C'),
('0303', 0, 'C'), ('0303', 1, 'C'), ('0303', 2, 'C'), ('0304', 0, 'C'), ('0304', 1, 'C'),
('0305', 0, 'C'), ('0305', 1, 'C'), ('0306', 0, 'C'), ('0306', 1, 'C');

-- Active floors as hex bits, the first floor of table piso in the highest bit: the main
-- lift serves the three floors (E0), the service lift the second and third (60).
INSERT INTO ascensores (codigo, descripcion, pladirini, pladirfin, pisosactivos) VALUES
(1, 'Main lift', NULL, NULL, 'E0'),
(2, 'Service lift', NULL, NULL, '60');

INSERT INTO quiltazonas (piscod, zoncod, quiltazoncod) VALUES (1, 1, 1), (2, 1, 2), (3, 1, 3);

INSERT INTO horarios (codigo, descripcion, diassemana, horaini1, horafin1, horaini2, horafin2,
  horaini3, horafin3, horaini4, horafin4) VALUES
(1, 'Weekdays 08:00-20:00', 'LMXJV', '1899-12-30 08:00:00', '1899-12-30 20:00:00',
  '2999-12-31 00:00:00', '2999-12-31 00:00:00', '2999-12-31 00:00:00', '2999-12-31 00:00:00',
  '2999-12-31 00:00:00', '2999-12-31 00:00:00'),
(2, 'Every day 07:00-22:00', 'LMXJVSD', '1899-12-30 07:00:00', '1899-12-30 22:00:00',
  '2999-12-31 00:00:00', '2999-12-31 00:00:00', '2999-12-31 00:00:00', '2999-12-31 00:00:00',
  '2999-12-31 00:00:00', '2999-12-31 00:00:00');

INSERT INTO tarjetas (codigo, usuario, nroserierf, nroserierfold, baja, fechabaja) VALUES
('S001', 'Housekeeping 1', NULL, NULL, 0, NULL),
('S002', 'Housekeeping 2', NULL, NULL, 0, NULL),
('E001', 'Night security', NULL, NULL, 0, NULL);

INSERT INTO globales (codigo, nombre, baja, fechabaja) VALUES (1, 'General master', 0, NULL);
