/*
 * Checks that the link's traffic log keeps the layout of records while tracks, card images and the
 * value after "$2" turn into "****". Arrivals go read by read through a MascaraTrafico, which
 * remembers where it stands in a record, so the reads must come in order and each case starts with
 * a new object. Outgoing records go whole through MascaraRegistroEnviado. The tables compare exact
 * text, two tests cut an arrival at every place and search for leaked pieces, and the last one
 * reads the log left by a real connection. In the tables "<" and ">" stand for STX and ETX.
 */
#include "pmslink/records/MascaraTrafico.h"
#include "pmslink/records/RegistrosLink.h"
#include "pmslink/slForm.h"
#include "shared/Log.h"
#include "tests/pmslink/ApiGuionizada.h"
#include "tests/pmslink/IntervalosPrueba.h"
#include "tests/pmslink/NotacionRegistros.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The number of masks tells how a value was hidden. After "$2" the mask is written once and the
// rest of the field dropped, even over two reads. A track known only by its shape is masked per
// read, so "KC;49123456" followed by "78901234=2512?" gives "KC********". The numbers
// 4912345678901234 and 4168765432109876 both sum to 74 under the Luhn check and fail it, so what
// hides them is the tag or the separators near them, not the check digit. The row with a NUL
// passes the lengths 26 and 19 because a bare literal would end at that byte.
TEST(MascaraTrafico, LlegadasOcultanPistaEImagen) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> lecturas;
    std::string registro;  // what the log keeps, all reads together
  } casos[] = {
      {"PistaDeUnKR", {"<KR|RN101|$2;1234=5678?|KC1|>"}, "<KR|RN101|$2****|KC1|>"},
      {"PistaPartidaEntreLecturas", {"<KR|RN101|$2;12", "34=56?|KC1|>"}, "<KR|RN101|$2****|KC1|>"},
      {"TipoPartidoEntreLecturas", {"<K", "R|$2;1=2?|>"}, "<KR|$2****|>"},
      {"KREnMinusculas", {"<kr|$2;1=2?|>"}, "<kr|$2****|>"},
      {"PistaVacia", {"<KR|RN7|$2|>"}, "<KR|RN7|$2|>"},
      {"OtrosRegistrosIntactos", {"<LS|DA240315|>junk<KD|KC2|RN7|>"}, "<LS|DA240315|>junk<KD|KC2|RN7|>"},
      {"PistaEnCualquierRegistro", {"<KD|KC2|$2;1=2?|>"}, "<KD|KC2|$2****|>"},
      {"KRSinSTX", {"KR|RN101|$2;1234=5678?|KC1|>"}, "KR|RN101|$2****|KC1|>"},
      {"KRSinSTXTrasOtro", {"<LA|>KR|RN101|$2;1234=5678?|>"}, "<LA|>KR|RN101|$2****|>"},
      {"KRConBasuraDelante", {"xyKR|RN101|$2;1234=5678?|>"}, "xyKR|RN101|$2****|>"},
      {"STXSueltoTrasLaHabitacion", {"<KR|RN101<|$2;1234=5678?|KC1|>"}, "<KR|RN101<|$2****|KC1|>"},
      {"ETXSueltoTrasLaHabitacion", {"<KR|RN101>|$2;1234=5678?|KC1|>"}, "<KR|RN101>|$2****|KC1|>"},
      {"PistaCortadaPorUnSTX", {"<KR|RN101|$2;12<34=5678?|KC1|>"}, "<KR|RN101|$2****<|KC1|>"},
      {"PistaCortadaEntreLecturasYUnETX", {"<KR|$2;12", ">34=5678?|>"}, "<KR|$2****>|>"},
      {"LetrasTrasUnSTXSueltoEnLaPista", {"<KR|$2;12<AB", "CD99|>"}, "<KR|$2****<|>"},
      {"UnKRNuevoTrasUnSTX", {"<KR|RN1<KR|RN2|$2;1=2?|>"}, "<KR|RN1<KR|RN2|$2****|>"},
      {"ElDolar2DeUnKA", {"<KA|ASOK|$204A1B2C3|>"}, "<KA|ASOK|$2****|>"},
      {"ZRLHConUnSTXSuelto", {"<ZRLH|1|01<01|20240315|1400|20240318|1100|;55=1?|>"},
       "<ZRLH|1|01<01|20240315|1400|20240318|1100|****|>"},
      {"RespuestaZRRESoloElEstado", {"<ZRRE|0|0101|20240315|;55=1?|"}, "<ZRRE|0|****|****|****|"},
      {"DosEnUnaLectura", {"<LA|><KR|$2;9=9?|WSPC1|>"}, "<LA|><KR|$2****|WSPC1|>"},
      {"ZRHUPistaEImagen",
       {"<ZRHU|101|20240315|1400|20240318|1100|0|0|0|11|1|1|;99=1?|N|0|PC1||;1,0,7D3A3A|>"},
       "<ZRHU|101|20240315|1400|20240318|1100|0|0|0|11|1|1|****|N|0|PC1||****|>"},
      {"ZRHUImagenPartida", {"<ZRHU|1|||||||||||;9=9?|||||;1,0,", "7D3A3A;1,1,00|>"},
       "<ZRHU|1|||||||||||****|||||****|>"},
      {"ZRLHPista", {"<ZRLH|1|0101|20240315|1400|20240318|1100|;55=1?|>"},
       "<ZRLH|1|0101|20240315|1400|20240318|1100|****|>"},
      {"ZRLTPistaYTextoADecodificar", {"<zrlt|1|0|0|0101|1|7|20240315|1400|20240318|1100|;5=1?|PC1|7D3A3A3A|>"},
       "<zrlt|1|0|0|0101|1|7|20240315|1400|20240318|1100|****|PC1|****|>"},
      // A "$2" wherever it stands, whatever comes before it.
      {"Dolar2TrasUnByteAlto", {"<KR|RN101|\xff$2;4912345678901234=2512?|KC1|>"}, "<KR|RN101|\xff$2****|KC1|>"},
      {"Dolar2TrasUnBlanco", {"<KR|RN101| $2;4912345678901234=2512?|>"}, "<KR|RN101| $2****|>"},
      {"Dolar2TrasUnDigito", {"<KR|RN101|7$2;4912345678901234=2512?|>"}, "<KR|RN101|7$2****|>"},
      {"Dolar2TrasUnNUL", {std::string("<KR|RN101|\0$2;4912=2512?|>", 26)}, std::string("<KR|RN101|\0$2****|>", 19)},
      {"Dolar2DentroDeLaHabitacion", {"<KR|RN101\xe8$2;4912345678901234=2512?|KC1|>"}, "<KR|RN101\xe8$2****|KC1|>"},
      {"Dolar2TrasUnSTXDentroDeUnaLectura", {"<KR|RN101|KC1<$2;4912=2512?|>"}, "<KR|RN101|KC1<$2****|>"},
      {"Dolar2PartidoEntreLecturas", {"<KR|RN101|$", "2;4912=2512?|>"}, "<KR|RN101|$2****|>"},
      {"EcoDeUnKAEnWS", {"<KA|ASRY|CT0001 x|WS$2;4912=2512?|>"}, "<KA|ASRY|CT0001 x|WS$2****|>"},
      // A track-shaped value without "$2": held back until its shape is known.
      {"ZRLHConUnCampoDeMas", {"<ZRLH|1|0101|20240315|1400|20240318|1100|x|;4912345678901234=2512?|>"},
       "<ZRLH|1|0101|20240315|1400|20240318|1100|****|****|>"},
      {"FormaDePistaEnCualquierCampo", {"<KD|KC;4912345678901234=2512?|RN7|>"}, "<KD|KC****|RN7|>"},
      {"FormaDePistaPartidaEntreLecturas", {"<KD|KC;49123456", "78901234=2512?|RN7|>"}, "<KD|KC********|RN7|>"},
      {"FormaDePistaCortadaPorUnSTX", {"<KD|KC;49123456<78901234=2512?|RN7|>"}, "<KD|KC****<****|RN7|>"},
      {"PuntoYComaSoloEntreLecturas", {"<KD|KC;", "49123456789012=1|>"}, "<KD|KC;****|>"},
      {"NoEsPistaConOnceDigitos", {"<KD|KC;49123456789=1|>"}, "<KD|KC;49123456789=1|>"},
      {"NoEsPistaConVeinteDigitos", {"<KD|KC;49123456789012345678=1|>"}, "<KD|KC;49123456789012345678=1|>"},
      {"NoEsPistaSinIgual", {"<KD|KC;491234567890123|>"}, "<KD|KC;491234567890123|>"},
      {"DigitosCortadosPorLaLecturaSeOcultan", {"<KD|KC;49", "12|>"}, "<KD|KC****12|>"},
      // A track 1, and a track 2 without its sentinel: held back as well.
      {"Pista1", {"<KR|WS%B4912345678901234^DOE/JOHN^2512101?|KC1|>"}, "<KR|WS****|KC1|>"},
      {"Pista1PartidaEntreLecturas", {"<KR|WS%B49123", "45678901234^DOE^2512|KC1|>"}, "<KR|WS********|KC1|>"},
      {"Pista1SoloElCentinelaEnUnaLectura", {"<KR|WS%B", "4912345678901234^DOE^2512|>"}, "<KR|WS%B****|>"},
      {"Pista1SinCaretNoEsPista", {"<KR|WS%B4912345678901234|>"}, "<KR|WS%B4912345678901234|>"},
      {"PistaSinCentinela", {"<KD|KC4912345678901234=2512101|RN7|>"}, "<KD|KC****|RN7|>"},
      {"PistaSinCentinelaConD", {"<KD|G#4912345678901234D2512101|RN7|>"}, "<KD|G#****|RN7|>"},
      {"PistaSinCentinelaPartida", {"<KD|G#4912345678901234D25", "12101|RN7|>"}, "<KD|G#********|RN7|>"},
      {"PistaSinCentinelaTrasUnPista1Fallido", {"<KD|G#%B4912345678901234=2512|>"}, "<KD|G#%B****|>"},
      {"SinCentinelaConLaFechaCortadaPorElCampo", {"<KD|KC4912345678901234=25|>"}, "<KD|KC****|>"},
      {"SinCentinelaConDYLaFechaCortadaPorElCampo", {"<KD|KC4912345678901234D25|RN7|>"}, "<KD|KC****|RN7|>"},
      {"SinCentinelaConDSinFechaNoEsPista", {"<KD|KC4912345678901234D25x|>"}, "<KD|KC4912345678901234D25x|>"},
      {"PistaSinCentinelaConDMinuscula", {"<KD|G#4912345678901234d2512101|RN7|>"}, "<KD|G#****|RN7|>"},
      {"PistaSinCentinelaConDEntreBlancos", {"<KD|G#4912345678901234 D 2512|RN7|>"}, "<KD|G#****|RN7|>"},
      {"PistaSinCentinelaConDEntreBlancosPartida", {"<KD|G#4912345678901234 ", "D 2512|>"}, "<KD|G#********|>"},
      {"BlancosYDEntreLecturasTrasElNumero", {"<KA4912345678901234", "  D", " 2512|>"}, "<KA************|>"},
      {"IgualAntesDelFinDelRegistro", {"<KR|ZZ4912345678901234=>"}, "<KR|ZZ****>"},
      {"IgualYDosCifrasAntesDelFinDelRegistro", {"<KR|ZZ4912345678901234=25>"}, "<KR|ZZ****>"},
      {"DYDosCifrasAntesDelFinDelRegistro", {"<KR|ZZ4912345678901234D25>"}, "<KR|ZZ****>"},
      {"DYUnaCifraEntreLecturasAntesDelFin", {"<KR|ZZ4912345678901234D2", "5>"}, "<KR|ZZ********>"},
      {"Pista1SinPorcentaje", {"<KR|WSB4912345678901234^DOE/JOHN^2512101?|KC1|>"}, "<KR|WSB****|KC1|>"},
      {"Pista1SinPorcentajeNiLetra", {"<KR|WS4912345678901234^DOE/JOHN^2512101?|KC1|>"}, "<KR|WS****|KC1|>"},
      {"Pista1ConLaLetraEnMinuscula", {"<KR|WS%b4912345678901234^DOE/JOHN^2512101?|KC1|>"}, "<KR|WS****|KC1|>"},
      {"SinCentinelaVeinteDigitosNoEsPista", {"<KD|KC12345678901234567890=2512|>"},
       "<KD|KC12345678901234567890=2512|>"},
      {"DigitosSinCentinelaCortadosPorLaLecturaSeOcultan", {"<KD|G#12", "34|>"}, "<KD|G#****34|>"},
      // Blanks and tabs after a card number, held back until a separator or anything else comes.
      {"BlancosYTabuladoresAntesDelIgual", {"<KD|G#4168765432109876 \t    \t ", "  \t=2512|RN7|>"},
       "<KD|G#********|RN7|>"},
      {"BlancosYTabuladoresSinSeparadorNoEsPista", {"<KD|G#4168765432109876 \t     \t x|RN7|>"},
       "<KD|G#4168765432109876 \t     \t x|RN7|>"},
      {"CuatroBlancosAntesDeUnaDNoEsPista", {"<KD|G#4168765432109876    D2512|>"},
       "<KD|G#4168765432109876    D2512|>"},
      {"OtroNumeroTrasLosBlancos", {"<KD|G#4168765432109876       4912345678901234=2512|>"},
       "<KD|G#4168765432109876       ****|>"},
      {"DigitosSinCentinelaAntesDeUnSTXSuelto", {"<KD|G#4912345678<901234=2512|>"}, "<KD|G#4912345678<901234=2512|>"},
      // The field list of an LR record names "$2" as a field: readable, unless it is no list.
      {"ListaDeCamposDeUnLR", {"<LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|>"},
       "<LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|>"},
      {"ListaQueTerminaEnDolar2", {"<LR|RIKA|FLASCT$2|>"}, "<LR|RIKA|FLASCT$2|>"},
      {"ListaPartidaAntesDelDolar2", {"<LR|RIKR|FLK#K", "CWS$2DT|>"}, "<LR|RIKR|FLK#KCWS$2DT|>"},
      {"ListaPartidaTrasElDolar2", {"<LR|RIKR|FLWS$2D", "TG#|>"}, "<LR|RIKR|FLWS$2****|>"},
      {"PistaTrasElDolar2DeUnaLista", {"<LR|FLWS$2;4912345678901234=2512?|>"}, "<LR|FLWS$2****|>"},
      {"DigitosTrasElDolar2DeUnaLista", {"<LR|FL$24912345678901234|>"}, "<LR|FL$2****|>"},
      {"NombreTrasLaPistaDeUnaLista", {"<LR|FLDT$2A1B2;4912=1|>"}, "<LR|FLDT$2****|>"},
      {"Dolar2FueraDeSuSitioEnLaLista", {"<LR|FLK$2DTG#|>"}, "<LR|FLK$2****|>"},
      {"ListaConUnCaracterDeMas", {"<LR|FL$2DTG|>"}, "<LR|FL$2****|>"},
      {"CampoFLDeOtroRegistro", {"<KR|FLK#$2DTG#|>"}, "<KR|FLK#$2****|>"},
      {"ListaTrasUnETXSuelto", {"<LR|RIKR> 1|FL$2DTG#|>"}, "<LR|RIKR> 1|FL$2****|>"},
      {"ListaCortadaPorUnETX", {"<LR|FL$2DTG#>GA|>"}, "<LR|FL$2****>GA|>"},
      {"LRTrasUnETXEnLugarDeUnSTX", {">LR|FLDT$2ABCD|>"}, ">LR|FLDT$2****|>"},
      {"LRAlEmpezarLaConexion", {"LR|FLDT$2ABCD|>"}, "LR|FLDT$2ABCD|>"},
      {"NumeroDeTarjetaTrasElDigitoDeUnNombre", {"<LR|FLA04912345678901234=2512|>"}, "<LR|FLA0****|>"},
  };
  for (const Caso& c : casos) {
    // A new object per row: one such as "<ZRRE|0|0101|20240315|;55=1?|" has no ETX, and a shared
    // object would start the next row still inside that record.
    MascaraTrafico mascara;
    QString registro;
    // Anade returns what to log for this read and cannot take back what it returned earlier, so
    // doubtful digits at the end of a read are masked at once: "KC;49" and then "12|>" log
    // "KC****12|>". A lone ";" at the end is let through, so "KC;" and then "49123456789012=1|>"
    // log "KC;****|>".
    for (const std::string& lectura : c.lecturas) registro += mascara.Anade(M(lectura));
    EXPECT_EQ(registro, M(c.registro)) << c.nombre;
  }
}

// A stray STX or ETX anywhere after a request's type, and the arrivals cut anywhere: no
// two characters of the track in a row reach the log.
TEST(MascaraTrafico, UnBytePerdidoNoDejaLaPistaALaVista) {
  // None of the eight pairs of neighbouring characters in this track, from "98" to "32", occurs
  // elsewhere in the records below, so a pair found in the log can only come from the track.
  const QString pista = QStringLiteral("9876=5432");
  // Four digits before the "=" are too few for the track shape, which eleven do not reach either.
  // What hides the value here is the "$2" tag, its place among the fields of ZRLH and ZRHU, or, in
  // the LR list, that it is no field name.
  const char* registros[] = {
      "KR|RN101|KC1|$2;9876=5432?|WSPC1|GA240315|",
      "ZRLH|1|0101|20240315|1400|20240318|1100|;9876=5432?|",
      "ZRHU|101|20240315|1400|20240318|1100|0|0|0|11|1|1|;9876=5432?|N|0|PC1||;1,0,7D|",
      "LR|RIKR|FLK#WS$29876=5432|",
  };
  for (const char* r : registros) {
    const QString registro = QString::fromLatin1(r);
    const qsizetype tipo = registro.indexOf(u'|');
    for (const QChar suelto : {QChar(STX), QChar(ETX)}) {
      // Starting past the first bar leaves the type whole; for ZRLH the bar is at 4 and the first
      // stray goes in at 5. The last position, size(), puts the stray right before the closing
      // ETX.
      for (qsizetype en = tipo + 1; en <= registro.size(); ++en) {
        const QString llegado = QChar(STX) + registro.left(en) + suelto + registro.mid(en) + QChar(ETX);
        // Both ends are included: a cut at 0 or at the full size gives one empty read and one with
        // everything, which covers the uncut arrival too.
        for (qsizetype corte = 0; corte <= llegado.size(); ++corte) {
          MascaraTrafico mascara;
          QString log = mascara.Anade(llegado.left(corte));
          log += mascara.Anade(llegado.mid(corte));
          for (qsizetype i = 0; i + 1 < pista.size(); ++i)
            ASSERT_FALSE(log.contains(pista.mid(i, 2))) << r << " stray at " << en << ", cut at " << corte << ": "
                                                        << log.toStdString();
        }
      }
    }
  }
}

// A card number known only by its check digit or by the track separator after it, in a
// field of any record, with the arrival cut anywhere: nothing of it reaches the log, and
// the fields after it are logged.
TEST(MascaraTrafico, NumeroDeTarjetaSinSeparadoresDePistaCortadoDondeSea) {
  // The first forms hold 4168765432109872, whose Luhn sum is 70, a multiple of ten, so the check
  // digit alone marks it as a card number. Ending in 6 instead of 2 the sum is 74, and the later
  // forms need the "=" or "^" after the number, even behind blanks and tabs.
  const char* formas[] = {
      "XX4168765432109872",       "4168 7654 3210 9872=2512", "4168-7654-3210-9872", "4168765432109872\t=2512",
      "4168765432109872    ^DOE/JOHN^2512", "4168765432109872DOE/JOHN", "4168 7654 3210 9872 2512",
      // One that fails the check is a card's by the track separator after it.
      "4168 7654 3210 9876=2512", "4168-7654-3210-9876^DOE", "4168765432109876\t=2512", "4168765432109876    =2512",
      "4168765432109876\t^", "4168 7654 3210 9876 \t  \t  =2512",
  };
  for (const char* forma : formas) {
    const QString valor = QString::fromLatin1(forma);
    const QString llegado = QChar(STX) + QStringLiteral("KR|RN101|ZZ") + valor + QStringLiteral("|KC1|") + QChar(ETX);
    // Skips letters before the number, which may be logged: this is 2 for the "XX" form and 0 for
    // the others.
    const qsizetype primero = valor.indexOf(u'4');
    for (qsizetype corte = 0; corte <= llegado.size(); ++corte) {
      MascaraTrafico mascara;
      QString log = mascara.Anade(llegado.left(corte));
      log += mascara.Anade(llegado.mid(corte));
      // Guards against hiding too much: a mask that swallowed the rest of the record would pass
      // the leak check below, but not this one, which wants the next field readable right after
      // the mask.
      EXPECT_TRUE(log.contains(QStringLiteral("****|KC"))) << forma << ", cut at " << corte << ": " << log.toStdString();
      // Looks for each run of four characters of the number. 19 is the length of 16 digits with
      // three separators between the groups; for unseparated digits the window also takes in up to
      // three characters after them. The second bound stops at the end of short values:
      // "XX4168765432109872" has 18 characters, so the last run starts at 14 and is "9872".
      for (qsizetype i = primero; i + 4 <= primero + 19 && i + 4 <= valor.size(); ++i)
        ASSERT_FALSE(log.contains(valor.mid(i, 4))) << forma << ", cut at " << corte << ": " << log.toStdString();
    }
  }
}

// What is hidden depends on the record. The value 04A1B2C3 is masked after the "$2" of a KA but
// stays readable in a ZRRE, where the track and the image are masked by their place. A ZRRE of
// unknown layout keeps only its status, so "ZRRE|0|a|b|" becomes "ZRRE|0|****|****|". Empty fields
// stay empty, and an LR field list keeps its "$2" because there it is only a name.
TEST(MascaraTrafico, EnviadosOcultanImagenPistaYUID) {
  struct Caso {
    const char* nombre;
    const char* enviado;
    const char* registro;
  } casos[] = {
      {"KAConUID", "<KA|ASOK|CT0000 Key OK|KC1|WS|G#|$204A1B2C3|DA240315|TI140509|>",
       "<KA|ASOK|CT0000 Key OK|KC1|WS|G#|$2****|DA240315|TI140509|>"},
      {"KAQueCitaLaPista", "<KA|ASUR|CT0001 Room not found: 101\xe8$2;4912345678901234=2512?|KC1|>",
       "<KA|ASUR|CT0001 Room not found: 101\xe8$2****|KC1|>"},
      {"ZRREQueDevuelveUnDolar2EnElPuesto", "<ZRRE|0|$2;4912345678901234=2512?|04A1B2C3|;1,0,7D|>",
       "<ZRRE|0|$2****|04A1B2C3|****|>"},
      {"ZRREConFormaDePistaEnElPuesto", "<ZRRE|26|;4912345678901234=2512?|||>", "<ZRRE|26|****|||>"},
      {"TarjetaHuesped", "<ZRRE|0|PC1|04A1B2C3|;1,0,7D3A3A;1,1,3A3A|>", "<ZRRE|0|PC1|04A1B2C3|****|>"},
      {"TarjetaHuespedSinImagen", "<ZRRE|26|PC1|||>", "<ZRRE|26|PC1|||>"},
      {"CuentaErronea", "<ZRRE|25|>", "<ZRRE|25|>"},
      {"LecturaHabitacion", "<ZRRE|0|0101|20240315|1400|20240318|1100|;55=1?|>",
       "<ZRRE|0|0101|20240315|1400|20240318|1100|****|>"},
      {"LecturaHabitacionConUID", "<ZRRE|0|0101|20240315|1400|20240318|1100|;55=1?|04A1B2C3|>",
       "<ZRRE|0|0101|20240315|1400|20240318|1100|****|04A1B2C3|>"},
      {"LecturaTarjeta", "<ZRRE|0|1|0|0101|1|7|20240315|1400|20240318|1100|;5=1?|PC1||04A1B2C3|>",
       "<ZRRE|0|1|0|0101|1|7|20240315|1400|20240318|1100|****|PC1||04A1B2C3|>"},
      {"FormaDesconocidaSoloEstado", "<ZRRE|0|a|b|>", "<ZRRE|0|****|****|>"},
      {"EcoSinMarco", "kr|RN1|$2;1=2?|", "kr|RN1|$2****|"},
      {"ListaDeCamposDeUnLR", "<LR|RIKA|FLASCTKCWS$2G#DATI|>", "<LR|RIKA|FLASCTKCWS$2G#DATI|>"},
  };
  for (const Caso& c : casos) EXPECT_EQ(MascaraRegistroEnviado(M(c.enviado)), M(c.registro)) << c.nombre;
}

// Over a real connection: the PMS gets the card image and the UID, the traffic log keeps
// the records' layout without the image or the track.
TEST(MascaraTrafico, ElRegistroDeTraficoNoGuardaSecretos) {
  // Positions in the argument list of the scripted call; they must follow the order of that call's
  // arguments. The track is read from there, the other two are filled in by the script.
  enum { Track2 = 11, UIDCard = 15, StringToWrite = 16 };
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  ApiGuionizada api;
  api.guion.durante = [](QStringList& a) {
    a[UIDCard] = QStringLiteral("04A1B2C3");
    a[StringToWrite] = QStringLiteral(";1,0,7D3A3A3A383AE267;1,3,280E00ABFE64");
  };
  // Declared after the site and the scripted API, so it is destroyed before them and does not
  // outlive what it calls.
  slForm form(IntervalosRapidos());
  // Port 0 lets the system choose a free port, which the client then asks for through Puerto().
  ASSERT_TRUE(form.Escucha(0));
  ClientePMS c;
  ASSERT_TRUE(c.Conecta(form.Puerto()));
  // The track is sent in two halves. They may arrive as one read or two, and the expectations
  // below hold either way, since a "$2" value gets a single mask.
  c.EnviaBytes("\x02KR|RN101|$2;4000=12");
  c.EnviaBytes("34?|KC1|\x03");
  ASSERT_TRUE(c.EsperaRegistros(1));
  // Here the track has no tag and is too short to be known by its shape; only its place, the
  // twelfth field after the type, marks it.
  c.Envia(QStringLiteral("ZRHU|101|||||||||||;77=1?||||||"));
  ASSERT_TRUE(c.EsperaRegistros(2));
  // Stops the test here if a call is absent, because the next line indexes the list.
  ASSERT_EQ(api.guion.llamadas.size(), 2u);
  // The call gets the two halves joined and unmasked: masking must touch the log only, not the
  // data the link works with.
  EXPECT_EQ(api.guion.llamadas[0].argumentos[Track2], QStringLiteral(";4000=1234?"));
  EXPECT_TRUE(c.Cuerpos()[0].contains(u"$204A1B2C3|"));
  EXPECT_EQ(c.Cuerpos()[1], QStringLiteral("ZRRE|0||04A1B2C3|;1,0,7D3A3A3A383AE267;1,3,280E00ABFE64|"));

  // Broken ones: a KR without STX, a stray ETX after the room (its room part is answered).
  c.EnviaBytes("KR|RN103|$2;4111=99?|KC1|\x03");
  c.EnviaBytes("\x02KR|RN102\x03|$2;4222=88?|KC1|\x03\x02KD|KC9|\x03");
  // The count runs from the start of the connection: the two answers from before and two more.
  // Waiting here also lets the link take in the broken records before the log is read.
  ASSERT_TRUE(c.EsperaRegistros(4));

  const QByteArray log = sitio.Lee(QFileInfo(FicheroLogDatos()).fileName());
  // One piece of each secret sent or returned above: the four tracks and both blocks of the card
  // image.
  for (const char* secreto : {"4000", "77=1", "7D3A3A", "280E00", "4111", "4222"})
    EXPECT_FALSE(log.contains(secreto)) << secreto;
  // These three lines prove that the records were logged at all; with an empty log the search for
  // secrets above would pass as well.
  EXPECT_TRUE(log.contains("KR|RN103|$2****")) << log.toStdString();
  EXPECT_TRUE(log.contains("KR|RN101|$2****")) << log.toStdString();
  EXPECT_TRUE(log.contains("ZRRE|0||04A1B2C3|****|")) << log.toStdString();
}

}  // namespace
