// HART identity and status variables, with the HART code tables. Every one
// of them is always valid and none reads another variable to decide an
// attribute; only the four copying variables read their code table, anew for
// every entry at every request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/fixed_text.h"
#include "generated/manufacturer_codes.h"
#include "variables/variable.h"

namespace kvx::var {

namespace detail {

// Texts shared by the code tables.

inline constexpr std::string_view kNotUsedText = "Not used|fr|Non utilisé|de|Nicht verwendet|kt|Mishiyō";
// Used by the reserved code 251. Each text holds one segment per language, the first untagged and
// the others after |fr|, |de| and |kt|.
inline constexpr std::string_view kNoneText = "None|fr|Aucun|de|Keiner|kt|Nashi";
// Used only by the reserved code 252.
inline constexpr std::string_view kUnknownText = "Unknown|fr|Inconnu|de|Unbekannt|kt|Fumei";
// Besides the reserved code 253, also the text of value 6 in the physical signaling codes and of
// value 253 in the transfer function entries.
inline constexpr std::string_view kSpecialText = "Spcl|fr|Spécial|de|Speziell|kt|Tokushu";

// The codes 250 to 253 that close the HART common tables.
inline constexpr std::array<Entry, 4> kReservedCodeEntries{{
    {.value = 250, .text = kNotUsedText},
    {.value = 251, .text = kNoneText},
    {.value = 252, .text = kUnknownText},
    {.value = 253, .text = kSpecialText},
}};

// The code tables.

// Manufacturer identification codes: the generated company list (company
// names read the same in every language), then the reserved codes.
inline constexpr auto kCompanyEntries = [] {
  // Sized for every generated company plus the four reserved codes; the assertions below pin this
  // at 113 + 4 = 117.
  std::array<Entry, generated::kManufacturerCodes.size() + kReservedCodeEntries.size()> entries{};
  // One write position for both loops, so the reserved codes land right after the last company.
  std::size_t n = 0;
  // Each company becomes an entry with its code as value and its name as text. No entry gets a
  // condition, help or with_previous mark, so AddEntries adds every one of them whenever
  // company_identification_code is described.
  for (const auto& company : generated::kManufacturerCodes)
    entries[n++] = Entry{.value = company.code, .text = company.name};
  // The reserved codes 250 to 253 follow, so the values stay ascending: 1 to 113, then 250 to 253.
  for (const Entry& reserved : kReservedCodeEntries) entries[n++] = reserved;
  // The lambda is invoked where kCompanyEntries is defined, so the table is built once, at compile
  // time.
  return entries;
}();

// The company list holds the codes 1 to 113, in ascending order.
inline constexpr bool kCompanyCodesComplete = [] {
  // A list of any other length fails at once.
  if (generated::kManufacturerCodes.size() != 113) return false;
  // Position i must hold code i + 1: index 0 holds 1 and index 112 holds 113, so a gap, a
  // duplicate or a swapped pair fails the check.
  for (std::size_t i = 0; i < generated::kManufacturerCodes.size(); ++i)
    if (generated::kManufacturerCodes[i].code != static_cast<std::int32_t>(i + 1)) return false;
  // Reached only when the length and every position match.
  return true;
}();
// A generated list that breaks the rule stops the build. kDistributorValues relies on it: the
// codes 1 to 74 and 100 it copies must exist in company_identification_code, or the copy would
// look up values the table does not have.
static_assert(kCompanyCodesComplete, "the manufacturer list must hold the codes 1 to 113 in ascending order");
// 113 companies plus the 4 reserved codes.
static_assert(kCompanyEntries.size() == 117);

// write_protect copies all six values through kWriteProtectValues, but AddCopied takes only
// descriptions, so the help texts of 0 and 1 appear only on the local write_protect_code variable.
// The table's max_enum of 253 equals its largest value.
inline constexpr std::array<Entry, 6> kWriteProtectCodeEntries{{
    {.value = 0,
     .text = "No|fr|Non|de|Nein|kt|Iie",
     .help = "Not Write Protected"
             "|fr|Non protégé en écriture"
             "|de|Nicht schreibgeschützt"
             "|kt|Kakikomi hogo nashi"},
    {.value = 1,
     .text = "Yes|fr|Oui|de|Ja|kt|Hai",
     .help = "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|Kakikomi hogo ari"},
    kReservedCodeEntries[0],
    kReservedCodeEntries[1],
    kReservedCodeEntries[2],
    kReservedCodeEntries[3],
}};

// The values are single bits, 1, 2 and 4, because device_flags copies from this table by mask:
// AddCopied looks up each mask of kDeviceFlagMasks here as an enum value, so a mask without an
// entry of the same value would find no text. The help of value 1 is not copied.
inline constexpr std::array<Entry, 3> kFlagAssignmentEntries{{
    {.value = 1,
     .text = "Multisnsr dev|fr|App. multicapteur|de|Multisensorgerät|kt|Maruchi sensā kiki",
     .help = "Multi Sensor Field Device|fr|Appareil de terrain multicapteur|de|Multisensor-Feldgerät"
             "|kt|Maruchi sensā fīrudo kiki"},
    {.value = 2,
     .text = "Command #39, EEPROM cntrl, required"
             "|fr|Commande n° 39, contrôle EEPROM, requise"
             "|de|Kommando Nr. 39, EEPROM-Steuerung, erforderlich"
             "|kt|Komando #39, .b.EEPROM.e. seigyo, hitsuyō"},
    {.value = 4,
     .text = "Protocol bridge dev|fr|Passerelle protocole|de|Protokoll-Brücke|kt|Purotokoru burijji kiki"},
}};

// The table keeps 0 to 3 and 6, but physical_signaling_code copies only 0, 1 and 2, so the RS-232
// entry with its help and the value 6 appear only in the local table. The copying variable's
// max_enum is 2, this table's 6.
inline constexpr std::array<Entry, 5> kPhysicalSignalingCodeEntries{{
    {.value = 0, .text = "Bell 202 current|fr|Bell 202 courant|de|Bell 202 Strom|kt|.b.Bell 202.e. denryū"},
    {.value = 1,
     .text = "Bell 202 voltage|fr|Bell 202 tension|de|Bell 202 Spannung|kt|.b.Bell 202.e. den'atsu"},
    {.value = 2, .text = "RS-485|fr|Liaison RS-485|de|RS-485-Schnittstelle|kt|.b.RS-485.e. intāfēsu"},
    {.value = 3,
     .text = "RS-232|fr|Liaison RS-232|de|RS-232-Schnittstelle|kt|.b.RS-232.e. intāfēsu",
     .help = "Standards designation.|fr|Désignation normalisée.|de|Normbezeichnung.|kt|Kikaku meishō."},
    {.value = 6, .text = kSpecialText},
}};

// Entries of the HART items.

inline constexpr std::array<Entry, 3> kTransferFunctionEntries{{
    {.value = 0, .text = "Linear|fr|Linéaire|de|Linear|kt|Senkei"},
    {.value = 1, .text = "Sq root|fr|Racine carrée|de|Radiziert|kt|Heihōkon"},
    {.value = 253, .text = kSpecialText},
}};

// The only value of response_code, whose max_enum is 0.
inline constexpr std::array<Entry, 1> kResponseCodeEntries{{
    {.value = 0, .text = "Success|fr|Succès|de|Erfolgreich|kt|Seikō"},
}};

// A fixed entry of its own, not copied from company_identification_code; manufacturer_id's
// max_enum of 17 equals its single value.
inline constexpr std::array<Entry, 1> kManufacturerIdEntries{{
    {.value = 17, .text = "Brantell"},
}};

// The single entry of device_type, whose max_enum of 67 equals its value.
inline constexpr std::array<Entry, 1> kDeviceTypeEntries{{
    {.value = 67, .text = "|en|CORVAN51"},
}};

// The values whose texts are copied from the code tables.
inline constexpr std::array<std::int32_t, 3> kPhysicalSignalingValues{0, 1, 2};
// Every value of kWriteProtectCodeEntries, in the same order, so write_protect offers the whole
// table, each text read anew from write_protect_code.
inline constexpr std::array<std::int32_t, 6> kWriteProtectValues{0, 1, 250, 251, 252, 253};
// Used as masks because device_flags is a bit enumeration: each becomes both the mask of a new bit
// value and the key looked up in flag_assignment. The highest, 0x04, equals device_flags' max_enum
// of 4.
inline constexpr std::array<std::int32_t, 3> kDeviceFlagMasks{0x01, 0x02, 0x04};
// Distributors: the manufacturer codes 1 to 74, 100, and 250 to 253.
inline constexpr auto kDistributorValues = [] {
  // 79 places: 74 codes, the code 100 and the four reserved codes.
  std::array<std::int32_t, 79> values{};
  // Running position; after the three fills it reaches 79, the array size.
  std::size_t n = 0;
  // The first 74 manufacturer codes, each present in company_identification_code because the list
  // is checked to hold 1 to 113.
  for (std::int32_t code = 1; code <= 74; ++code) values[n++] = code;
  // A single code from the same list, placed between the two runs.
  values[n++] = 100;
  // The reserved codes, which kCompanyEntries appends after the companies.
  for (std::int32_t code = 250; code <= 253; ++code) values[n++] = code;
  // The values come out ascending: 1 to 74, 100, 250 to 253. private_label_distributor copies one
  // description for each, reading company_identification_code once per value, 79 lookups per
  // request.
  return values;
}();

// Bit entries.

namespace sc = StatusClassFlag;
// Status class flag sets for the status bits: AddBits sets each member true on the bit's new
// status class. kHw holds only the Hardware flag.
inline constexpr Flags kHw{sc::Hardware};
// Only the Software flag.
inline constexpr Flags kSw{sc::Software};
// Only the State flag; among the transmitter tables kStatus3Bits, kStatus4Bits and the 0x08 bit of
// kStatus22Bits use it.
inline constexpr Flags kState{sc::State};
// State plus Correctable; it fills kStatus6Bits to kStatus8Bits and kStatus13Bits to kStatus17Bits
// entirely.
inline constexpr Flags kStateCorr{sc::State, sc::Correctable};
// Event plus Correctable; kStatus23Bits and kStatus24Bits use it for every entry.
inline constexpr Flags kEventCorr{sc::Event, sc::Correctable};

// Communication errors: hardware and correctable, no output class.
inline constexpr Flags kCommError{sc::Hardware, sc::Correctable};
// Masks 0x02, 0x08, 0x10, 0x20 and 0x40; 0x01 and 0x04 have no entry. comm_status' max_enum of 64
// equals the highest mask, 0x40.
inline constexpr std::array<BitEntry, 5> kCommStatusBits{{
    {0x02, "Buffer overflow|fr|Débordement du tampon|de|Pufferüberlauf|kt|Baffa ōbāfurō", kCommError},
    {0x08,
     "Longitudinal parity error"
     "|fr|Erreur de parité longitudinale"
     "|de|Längsparitätsfehler"
     "|kt|Suihei pariti erā",
     kCommError},
    {0x10, "Framing error|fr|Erreur de trame|de|Rahmenfehler|kt|Furēmingu erā", kCommError},
    {0x20, "Overrun error|fr|Erreur de dépassement|de|Überlauffehler|kt|Ōbāran erā", kCommError},
    {0x40,
     "Vertical parity error"
     "|fr|Erreur de parité verticale"
     "|de|Querparitätsfehler"
     "|kt|Suichoku pariti erā",
     kCommError},
}};

// The four process and output bits carry an output class and no status class
// flag at all.
inline constexpr std::array<BitEntry, 8> kDeviceStatusBits{{
    {0x01,
     "Process applied to the primary variable is outside the operating limits of the field device"
     "|fr|Le procédé appliqué à la variable primaire est hors des limites de fonctionnement de "
     "l'appareil de terrain"
     "|de|Der auf die Primärvariable wirkende Prozess liegt außerhalb der Betriebsgrenzen des Feldgeräts"
     "|kt|Puraimari hensū ni kakaru purosesu ga fīrudo kiki no dōsa genkai-gai desu",
     {},
     OutputClass{.kind = OutputClassKind::Dynamic, .manual = false, .bad = true}},
    {0x02,
     "Process applied to the non-primary variable is outside the operating limits of the field device"
     "|fr|Le procédé appliqué à une variable non primaire est hors des limites de fonctionnement de "
     "l'appareil de terrain"
     "|de|Der auf eine Nicht-Primärvariable wirkende Prozess liegt außerhalb der Betriebsgrenzen des "
     "Feldgeräts"
     "|kt|Puraimari igai no hensū ni kakaru purosesu ga fīrudo kiki no dōsa genkai-gai desu",
     {},
     OutputClass{.kind = OutputClassKind::Dynamic, .manual = false, .bad = true}},
    {0x04,
     "Analog output 1 and its digital representation are outside the operating range limits, and not "
     "responding to input"
     "|fr|La sortie analogique 1 et sa représentation numérique sont hors des limites de la plage de "
     "fonctionnement et ne répondent pas à l'entrée"
     "|de|Analogausgang 1 und sein Digitalwert liegen außerhalb der Grenzen des Arbeitsbereichs und folgen "
     "dem Eingang nicht"
     "|kt|Anarogu shutsuryoku 1 to sono dejitaru-chi ga dōsa renji genkai-gai ni ari, nyūryoku ni ōtō "
     "shite imasen",
     {},
     OutputClass{.kind = OutputClassKind::Analog, .manual = false, .bad = true}},
    {0x08,
     "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes"
     "|fr|La sortie analogique 1 et sa représentation numérique sont en mode fixe et ne réagissent pas "
     "aux variations de l'entrée"
     "|de|Analogausgang 1 und sein Digitalwert sind im Festwertbetrieb und folgen Änderungen am Eingang "
     "nicht"
     "|kt|Anarogu shutsuryoku 1 to sono dejitaru-chi wa kotei mōdo de, nyūryoku no henka ni ōtō shimasen",
     {},
     OutputClass{.kind = OutputClassKind::Analog, .manual = true, .bad = false}},
    {0x10,
     "Field device has more status available"
     "|fr|L'appareil de terrain dispose d'informations d'état supplémentaires"
     "|de|Im Feldgerät sind weitere Statusinformationen verfügbar"
     "|kt|Fīrudo kiki ni sara ni sutētasu jōhō ga arimasu",
     {sc::More}},
    {0x20,
     "A reset or self test of the field device has occurred, or power has been removed and reapplied"
     "|fr|Une réinitialisation ou un autotest de l'appareil de terrain a eu lieu, ou l'alimentation a été "
     "coupée puis rétablie"
     "|de|Ein Reset oder Selbsttest des Feldgeräts ist erfolgt, oder die Versorgungsspannung wurde "
     "unterbrochen und wieder angelegt"
     "|kt|Fīrudo kiki no risetto mata wa jiko shindan ga okonawareta ka, dengen ga ittan kirarete futatabi "
     "ireraremashita",
     {sc::Misc}},
    {0x40,
     "A modification has been made to the configuration of the field device"
     "|fr|La configuration de l'appareil de terrain a été modifiée"
     "|de|Die Konfiguration des Feldgeräts wurde geändert"
     "|kt|Fīrudo kiki no settei ga henkō saremashita",
     {sc::Misc, sc::IgnoreInTempMaster}},
    {0x80,
     "Field device has malfunctioned due to a hardware error or failure"
     "|fr|L'appareil de terrain présente un dysfonctionnement dû à une erreur ou une défaillance "
     "matérielle"
     "|de|Das Feldgerät ist aufgrund eines Hardwarefehlers oder -ausfalls gestört"
     "|kt|Hādowea no erā mata wa koshō ni yori fīrudo kiki ga ijō dōsa shimashita",
     {sc::More}},
}};

// The device's diagnostic messages, one byte each, entries as the device
// lists them.
inline constexpr std::array<BitEntry, 8> kStatus0Bits{{
    {0x80, "|en|COM HW-ROM/RAM", kHw},
    {0x40, "|en|COM SW-EEPROM", kSw},
    {0x20, "|en|COM HW-EEPROM", kHw},
    {0x10, "|en|AMP SW-ROM/RAM", kSw},
    {0x08, "|en|AMP HW-ROM/RAM", kHw},
    {0x04, "|en|AMP SW-EEPROM", kSw},
    {0x02, "|en|AMP HW-EEPROM", kHw},
    {0x01, "|en|CRITICAL FAIL", kHw},
}};
// Used by xmtr_specific_status_1, whose help numbers the byte as 2. The bits 0x10, 0x04 and 0x01
// carry kSw, the other five kHw.
inline constexpr std::array<BitEntry, 8> kStatus1Bits{{
    {0x80, "|en|HW-0 SUBMODUL", kHw},
    {0x40, "|en|HW-COMMODUL", kHw},
    {0x20, "|en|A/C COMPATIB", kHw},
    {0x10, "|en|TRANSM SW-DAT", kSw},
    {0x08, "|en|TRANSM HW-DAT", kHw},
    {0x04, "|en|SENSOR SW-DAT", kSw},
    {0x02, "|en|SENSOR HW-DAT", kHw},
    {0x01, "|en|COM SW-ROM/RAM", kSw},
}};
// Every entry is kHw; xmtr_specific_status_2 uses it, with help byte number 3.
inline constexpr std::array<BitEntry, 8> kStatus2Bits{{
    {0x80, "|en|SENSOR INCOMPATIBLE 90", kHw},
    {0x40, "|en|SENSOR UP CH2 93", kHw},
    {0x20, "|en|SENSOR UP CH1 93", kHw},
    {0x10, "|en|SENSOR UP 90", kHw},
    {0x08, "|en|SENSOR DOWN CH2 93", kHw},
    {0x04, "|en|SENSOR DOWN CH1 93", kHw},
    {0x02, "|en|SENSOR DOWN 90", kHw},
    {0x01, "|en|HW-1SUBMODUL", kHw},
}};
// The two highest bits are kState, 0x08 is kSw and the other five kHw; xmtr_specific_status_3 uses
// it, with help byte number 4.
inline constexpr std::array<BitEntry, 8> kStatus3Bits{{
    {0x80, "|en|SAVE K-MEM", kState},
    {0x40, "|en|LOAD K-MEM", kState},
    {0x20, "|en|K-MEM NO HW", kHw},
    {0x10, "|en|A/C COMPATIB", kHw},
    {0x08, "|en|CHECKSUM TOT.", kSw},
    {0x04, "|en|GAIN ERROR AMP", kHw},
    {0x02, "|en|SENSOR INCOMPATIBLE CH2 93", kHw},
    {0x01, "|en|SENSOR INCOMPATIBLE CH1 93", kHw},
}};
// Used by xmtr_specific_status_4, help byte number 5. 0x20 and 0x10 carry the same text, yet
// AddBits keys entries by mask, so both become separate bit values. Only 0x04 and 0x02 are kState.
inline constexpr std::array<BitEntry, 8> kStatus4Bits{{
    {0x80, "|en|REF.VOLT COM", kHw},
    {0x40, "|en|POWER BRK.DWN.", kHw},
    {0x20, "|en|COMMUNIC I/O", kHw},
    {0x10, "|en|COMMUNIC I/O", kHw},
    {0x08, "|en|COMMUNIC. SENS", kHw},
    {0x04, "|en|SAVE Q-MEM", kState},
    {0x02, "|en|LOAD Q-MEM", kState},
    {0x01, "|en|Q-MEM NO HW", kHw},
}};
// Only 0x80 is kStateCorr; the seven lower bits are kHw. Used by xmtr_specific_status_5, help byte
// number 6.
inline constexpr std::array<BitEntry, 8> kStatus5Bits{{
    {0x80, "|en|STACK CURR 1", kStateCorr},
    {0x40, "|en|H-VOLT COMMUNIC.", kHw},
    {0x20, "|en|L-VOLT COMMUNIC.", kHw},
    {0x10, "|en|H-VOLT AMPLIFIER", kHw},
    {0x08, "|en|L-VOLT AMPLIFIER", kHw},
    {0x04, "|en|H-VOLT P-SUPP", kHw},
    {0x02, "|en|L-VOLT P-SUPP", kHw},
    {0x01, "|en|TOL.COIL CURR.", kHw},
}};
// All eight kStateCorr; used by xmtr_specific_status_6, whose help numbers the byte as 15, the
// first number after 6.
inline constexpr std::array<BitEntry, 8> kStatus6Bits{{
    {0x80, "|en|STACK PULSE 1", kStateCorr},
    {0x40, "|en|STACK FREQ.OUT4", kStateCorr},
    {0x20, "|en|STACK FREQ.OUT3", kStateCorr},
    {0x10, "|en|STACK FREQ.OUT2", kStateCorr},
    {0x08, "|en|STACK FREQ.OUT1", kStateCorr},
    {0x04, "|en|STACK CURR.OUT4", kStateCorr},
    {0x02, "|en|STACK CURR.OUT3", kStateCorr},
    {0x01, "|en|STACK CURR.OUT2", kStateCorr},
}};
// All eight kStateCorr; used by xmtr_specific_status_7, help byte number 16.
inline constexpr std::array<BitEntry, 8> kStatus7Bits{{
    {0x80, "|en|RANGE FREQ 1", kStateCorr},
    {0x40, "|en|RANGE CURR 4", kStateCorr},
    {0x20, "|en|RANGE CURR 3", kStateCorr},
    {0x10, "|en|RANGE CURR 2", kStateCorr},
    {0x08, "|en|RANGE CURR 1", kStateCorr},
    {0x04, "|en|STACK PULSE 4", kStateCorr},
    {0x02, "|en|STACK PULSE 3", kStateCorr},
    {0x01, "|en|STACK PULSE 2", kStateCorr},
}};
// All eight kStateCorr; used by xmtr_specific_status_8, help byte number 17.
inline constexpr std::array<BitEntry, 8> kStatus8Bits{{
    {0x80, "|en|TOT. OVERFLOW", kStateCorr},
    {0x40, "|en|RANGE PULSE 4", kStateCorr},
    {0x20, "|en|RANGE PULSE 3", kStateCorr},
    {0x10, "|en|RANGE PULSE 2", kStateCorr},
    {0x08, "|en|RANGE PULSE 1", kStateCorr},
    {0x04, "|en|RANGE FREQ 4", kStateCorr},
    {0x02, "|en|RANGE FREQ 3", kStateCorr},
    {0x01, "|en|RANGE FREQ 2", kStateCorr},
}};
// State, Process and Correctable; only kStatus9Bits uses it, at 0x20, 0x10 and 0x08.
inline constexpr Flags kLimitStateCorr{sc::State, sc::Process, sc::Correctable};
// Used by xmtr_specific_status_9, help byte number 18. Flag sets differ by bit: 0x80 and 0x40 kHw,
// 0x20 to 0x08 kLimitStateCorr, 0x04 Process and State without Correctable, 0x02 and 0x01
// kStateCorr. Repeated texts stay separate entries, each under its own mask.
inline constexpr std::array<BitEntry, 8> kStatus9Bits{{
    {0x80, "|en|EL.DYN.SENSOR", kHw},
    {0x40, "|en|EL.DYN.SENSOR", kHw},
    {0x20, "|en|CARR.TEMP.LIM", kLimitStateCorr},
    {0x10, "|en|CARR.TEMP.LIM", kLimitStateCorr},
    {0x08, "|en|FLUIDTEMP. LIM", kLimitStateCorr},
    {0x04, "|en|FLUIDTEMP. LIM", {sc::Process, sc::State}},
    {0x02, "|en|FREQ. LIMIT", kStateCorr},
    {0x01, "|en|FREQ. LIMIT", kStateCorr},
}};
// Only 0x80 is kStateCorr, the rest kHw; used by xmtr_specific_status_10, help byte number 19.
inline constexpr std::array<BitEntry, 8> kStatus10Bits{{
    {0x80, "|en|EMPTY PIPE", kStateCorr},
    {0x40, "|en|SIGNAL TOO LOW CH2 93", kHw},
    {0x20, "|en|SIGNAL TOO LOW CH1 93", kHw},
    {0x10, "|en|SIGNAL TOO LOW 90", kHw},
    {0x08, "|en|AMP.FAULT", kHw},
    {0x04, "|en|AMP.FAULT", kHw},
    {0x02, "|en|AMP.FAULT", kHw},
    {0x01, "|en|EL.DYN.SENSOR", kHw},
}};
// 0x04 and 0x02 are kEventCorr, the other six kStateCorr; used by xmtr_specific_status_11, help
// byte number 20.
inline constexpr std::array<BitEntry, 8> kStatus11Bits{{
    {0x80, "|en|BATCH QUANTITY", kStateCorr},
    {0x40, "|en|BATCH TIME", kStateCorr},
    {0x20, "|en|EPD FULL?EMPTY", kStateCorr},
    {0x10, "|en|EPD FULL=EMPTY", kStateCorr},
    {0x08, "|en|EPD FAILURE", kStateCorr},
    {0x04, "|en|EPD ADJ. NOT OK", kEventCorr},
    {0x02, "|en|ZERO ADJ. NOT OK", kEventCorr},
    {0x01, "|en|FLOW RANGE", kStateCorr},
}};
// No entries for 0x08 and 0x04.
inline constexpr std::array<BitEntry, 6> kStatus12Bits{{
    {0x80, "|en|DOWNLOAD ACTIVE", kStateCorr},
    {0x40, "|en|SOUND VELOC.RANGE CH2 93", kStateCorr},
    {0x20, "|en|SOUND VELOC.RANGE CH1 93", kStateCorr},
    {0x10, "|en|SOUND VELOC.RANGE 90", kStateCorr},
    {0x02, "|en|BATCH TIME", kStateCorr},
    {0x01, "|en|PROGRESS NOTE", kStateCorr},
}};
// All eight kStateCorr; used by xmtr_specific_status_13, help byte number 22. The two BATCH
// RUNNING texts at 0x10 and 0x04 become separate bit values.
inline constexpr std::array<BitEntry, 8> kStatus13Bits{{
    {0x80, "|en|NOISE LIMIT", kStateCorr},
    {0x40, "|en|TUBE NOT OSC.", kStateCorr},
    {0x20, "|en|OSC.AMP.LIM.", kStateCorr},
    {0x10, "|en|BATCH RUNNING", kStateCorr},
    {0x08, "|en|BATCH HOLD", kStateCorr},
    {0x04, "|en|BATCH RUNNING", kStateCorr},
    {0x02, "|en|EPD ADJ.RUNNING", kStateCorr},
    {0x01, "|en|UPLOAD ACTIVE", kStateCorr},
}};
// All eight kStateCorr; used by xmtr_specific_status_14, help byte number 23.
inline constexpr std::array<BitEntry, 8> kStatus14Bits{{
    {0x80, "|en|SIM.CURR.OUT 1", kStateCorr},
    {0x40, "|en|POS.ZERO-RET.CH1&CH2 93", kStateCorr},
    {0x20, "|en|POS.ZERO-RET.CH2 93", kStateCorr},
    {0x10, "|en|POS.ZERO-RET.CH1 93", kStateCorr},
    {0x08, "|en|POS.ZERO-RET.", kStateCorr},
    {0x04, "|en|INITIALIZATION CH2 93", kStateCorr},
    {0x02, "|en|INITIALIZATION CH1 93", kStateCorr},
    {0x01, "|en|INITIALIZATION 90", kStateCorr},
}};
// All eight kStateCorr; used by xmtr_specific_status_15, help byte number 24.
inline constexpr std::array<BitEntry, 8> kStatus15Bits{{
    {0x80, "|en|SIM.PULSE 1", kStateCorr},
    {0x40, "|en|SIM.FREQ.OUT 4", kStateCorr},
    {0x20, "|en|SIM.FREQ.OUT 3", kStateCorr},
    {0x10, "|en|SIM.FREQ.OUT 2", kStateCorr},
    {0x08, "|en|SIM.FREQ.OUT 1", kStateCorr},
    {0x04, "|en|SIM.CURR.OUT 4", kStateCorr},
    {0x02, "|en|SIM.CURR.OUT 3", kStateCorr},
    {0x01, "|en|SIM.CURR.OUT 2", kStateCorr},
}};
// All eight kStateCorr; used by xmtr_specific_status_16, help byte number 25, the last byte given
// a help text.
inline constexpr std::array<BitEntry, 8> kStatus16Bits{{
    {0x80, "|en|SIM.STAT./REL.OUT 1", kStateCorr},
    {0x40, "|en|SIM.STAT.OUT 4", kStateCorr},
    {0x20, "|en|SIM.STAT.OUT 3", kStateCorr},
    {0x10, "|en|SIM.STAT.OUT 2", kStateCorr},
    {0x08, "|en|SIM.STAT.OUT 1", kStateCorr},
    {0x04, "|en|SIM.PULSE 4", kStateCorr},
    {0x02, "|en|SIM.PULSE 3", kStateCorr},
    {0x01, "|en|SIM.PULSE 2", kStateCorr},
}};
// All eight kStateCorr; xmtr_specific_status_17 passes std::nullopt as help, so Describe writes no
// help for it.
inline constexpr std::array<BitEntry, 8> kStatus17Bits{{
    {0x80, "|en|SIM.STATUS.IN 1", kStateCorr},
    {0x40, "|en|SIM.CURR.IN 4", kStateCorr},
    {0x20, "|en|SIM.CURR.IN 3", kStateCorr},
    {0x10, "|en|SIM.CURR.IN 2", kStateCorr},
    {0x08, "|en|SIM.CURR.IN 1", kStateCorr},
    {0x04, "|en|SIM.STAT./REL.OUT 4", kStateCorr},
    {0x02, "|en|SIM.STAT./REL.OUT 3", kStateCorr},
    {0x01, "|en|SIM.STAT./REL.OUT 2", kStateCorr},
}};
// 0x80 and 0x40 carry Software and State without Correctable, the other six kStateCorr; no help
// text.
inline constexpr std::array<BitEntry, 8> kStatus18Bits{{
    {0x80, "|en|SIM.MEASUR.CH2", {sc::Software, sc::State}},
    {0x40, "|en|SIM.MEASUR.CH1", {sc::Software, sc::State}},
    {0x20, "|en|SIM.MASSFLOW", kStateCorr},
    {0x10, "|en|SIM.MEASURAND 90", kStateCorr},
    {0x08, "|en|SIM.FAILSAFE", kStateCorr},
    {0x04, "|en|SIM.STATUS.IN 4", kStateCorr},
    {0x02, "|en|SIM.STATUS.IN 3", kStateCorr},
    {0x01, "|en|SIM.STATUS.IN 2", kStateCorr},
}};
// 0x04 carries the Process flag alone, the other seven kStateCorr; no help text.
inline constexpr std::array<BitEntry, 8> kStatus19Bits{{
    {0x80, "|en|DENS.DEV. LIMIT", kStateCorr},
    {0x40, "|en|M.FL.DEV. LIMIT", kStateCorr},
    {0x20, "|en|FLOW LIMIT", kStateCorr},
    {0x10, "|en|NOISE LIMIT", kStateCorr},
    {0x08, "|en|NOISE LIMIT", kStateCorr},
    {0x04, "|en|FLUID INHOM.", {sc::Process}},
    {0x02, "|en|EXC.CURR. LIMIT", kStateCorr},
    {0x01, "|en|EMPTY PIPE", kStateCorr},
}};
// Only 0x20 is kEventCorr, the other seven kStateCorr; no help text.
inline constexpr std::array<BitEntry, 8> kStatus20Bits{{
    {0x80, "|en|ZERO ADJ.RUNNING CH1 93", kStateCorr},
    {0x40, "|en|MEAS.FLUID RUNNING", kStateCorr},
    {0x20, "|en|ZERO ADJ.NOT OK", kEventCorr},
    {0x10, "|en|ZERO ADJ.RUNNING", kStateCorr},
    {0x08, "|en|EL.DYN.SENS. LIMIT", kStateCorr},
    {0x04, "|en|T.DAMP.DEV. LIMIT", kStateCorr},
    {0x02, "|en|TEMP.DEV. LIMIT", kStateCorr},
    {0x01, "|en|REF.D.DEV. LIMIT", kStateCorr},
}};
// 0x10, 0x08 and 0x04 are kEventCorr, the other five kStateCorr; no help text.
inline constexpr std::array<BitEntry, 8> kStatus21Bits{{
    {0x80, "|en|WALL THICKNESS CALIBR.RUN CH1 93", kStateCorr},
    {0x40, "|en|WALL THICKNESS MEAS.RUN CH2 93", kStateCorr},
    {0x20, "|en|WALL THICKNESS MEAS.RUN CH1 93", kStateCorr},
    {0x10, "|en|ZERO ADJ.CH1&CH2 NOT OK", kEventCorr},
    {0x08, "|en|ZERO ADJ.CH2 NOT OK", kEventCorr},
    {0x04, "|en|ZERO ADJ.CH1 NOT OK", kEventCorr},
    {0x02, "|en|ZERO ADJ.RUNNING CH1&CH2 93", kStateCorr},
    {0x01, "|en|ZERO ADJ.RUNNING CH2 93", kStateCorr},
}};
// 0x40 comes before 0x80 here.
inline constexpr std::array<BitEntry, 8> kStatus22Bits{{
    {0x40, "|en|DEVIATION VOL FLOW CH1", kEventCorr},
    {0x80, "|en|DEVIATION FLOW VELOCITY CH1", kEventCorr},
    {0x20, "|en|SW-V-MOD", kStateCorr},
    {0x10, "|en|HW-V-MOD", kStateCorr},
    {0x08, "|en|2ND MODULE NO APP.", kState},
    {0x04, "|en|WALL THICKNESS CALIBR.CH2 NOT OK", kEventCorr},
    {0x02, "|en|WALL THICKNESS CALIBR.CH1 NOT OK", kEventCorr},
    {0x01, "|en|WALL THICKNESS CALIBR.RUN CH2 93", kStateCorr},
}};
// Every entry is kEventCorr, as in kStatus24Bits; used by xmtr_specific_status_23, with no help
// text.
inline constexpr std::array<BitEntry, 8> kStatus23Bits{{
    {0x80, "|en|DEVIATION SOUND VELOCITY CH2", kEventCorr},
    {0x40, "|en|DEVIATION SIGNAL CH2", kEventCorr},
    {0x20, "|en|DEVIATION FLOW VELOCITY CH2", kEventCorr},
    {0x10, "|en|DEVIATION VOL FLOW CH2", kEventCorr},
    {0x08, "|en|DEVIATION CROSS CORR. COEFFICIENT CH1", kEventCorr},
    {0x04, "|en|DEVIATION TRANSIT TIME CH1", kEventCorr},
    {0x02, "|en|DEVIATION SOUND VELOCITY CH1", kEventCorr},
    {0x01, "|en|DEVIATION SIGNAL CH1", kEventCorr},
}};
// Nothing above 0x10.
inline constexpr std::array<BitEntry, 5> kStatus24Bits{{
    {0x10, "|en|DEVIATION AVERAGE SOUND VELOCITY", kEventCorr},
    {0x08, "|en|DEVIATION AVERAGE FLOW VELOCITY", kEventCorr},
    {0x04, "|en|DEVIATION AVERAGE VOL FLOW", kEventCorr},
    {0x02, "|en|DEVIATION CROSS CORR. COEFFICIENT CH2", kEventCorr},
    {0x01, "|en|DEVIATION TRANSIT TIME CH2", kEventCorr},
}};

// Help texts.

// The help of a transmitter-specific status byte: the same text in every
// language, with the byte's number.
inline constexpr std::array<std::array<std::string_view, 2>, 4> kStatusByteHelpParts{{
    {"Field Device Specific Status Byte ",
     "- Data that has Field Device status information relating to: failures / warnings / status of "
     "process's."},
    {"|fr|Octet d'état spécifique à l'appareil de terrain ",
     "- Données d'état de l'appareil de terrain concernant : les défaillances / les avertissements / "
     "l'état des processus."},
    {"|de|Feldgerätespezifisches Statusbyte ",
     "- Daten mit Statusinformationen des Feldgeräts zu: Ausfällen / Warnungen / Prozesszuständen."},
    {"|kt|Fīrudo kiki koyū sutētasu baito ",
     "- Tsugi ni kansuru fīrudo kiki no sutētasu jōhō o fukumu dēta: koshō / keikoku / purosesu no "
     "jōtai."},
}};
// Room for all four languages: both parts of each, plus two characters per language for the byte
// number.
inline constexpr std::size_t kStatusByteHelpCapacity = [] {
  std::size_t n = 0;
  // Two characters cover the widest number passed below, 25; a byte number such as 15 adds 2
  // characters in each of the four languages, 8 in all.
  for (const auto& parts : kStatusByteHelpParts) n += parts[0].size() + parts[1].size() + 2;
  // Computed once at compile time; it also fixes the FixedText type that every status byte help
  // shares.
  return n;
}();
// Appends, language by language, prefix, byte number and suffix, so byte 3 gives "Field Device
// Specific Status Byte 3- Data that ..." followed by the French part opening with its |fr| tag. As
// in the other texts, the English part has no tag.
constexpr FixedText<kStatusByteHelpCapacity> StatusByteHelp(int byte) {
  // Starts empty; the four rounds fill it up to at most the capacity computed above.
  FixedText<kStatusByteHelpCapacity> text;
  for (const auto& parts : kStatusByteHelpParts) {
    text.Append(parts[0]);
    // The same number goes into every language.
    text.AppendNumber(byte);
    text.Append(parts[1]);
  }
  // Returned by value; it is evaluated at compile time through the variable template below.
  return text;
}
// One constexpr object per byte number with static storage, so the views that kHart takes with
// view() point into text that lasts as long as the program.
template <int Byte>
inline constexpr FixedText<kStatusByteHelpCapacity> kStatusByteHelp = StatusByteHelp(Byte);

// A transmitter-specific status byte: read only, device and diagnostic
// class, dynamic; MaxBitMask 128 whatever bits the byte uses.
constexpr Desc StatusByte(std::string_view name, std::string_view label, std::optional<std::string_view> help,
                          std::span<const BitEntry> bits) {
  // The three classes are set on top of the class defaults, and access is read only. A help of
  // std::nullopt leaves the Desc's help empty, so Describe skips writing any help for that byte.
  return Desc{.name = name,
              .classes = {VarClass::Device, VarClass::Diagnostic, VarClass::Dynamic},
              .label = label,
              .help = help,
              .access = Access::Read,
              .type = {.code = TypeCode::BitEnumerated, .size = 1, .max_enum = 128, .bits = bits}};
}

// The one post-read method of device_status; ActionList makes it a one-item method list, and
// device_status has no other action list.
inline constexpr std::array<std::string_view, 1> kDeviceStatusPostRead{"header_status_update"};

}  // namespace detail

// The HART universal items and code tables, in registration order.
inline constexpr std::array kHart{
    // The code tables, local to the host; other variables copy their texts.
    Desc{.name = "company_identification_code",
         .classes = {VarClass::Local},
         .type =
             {.code = TypeCode::Enumerated, .size = 1, .max_enum = 253, .entries = detail::kCompanyEntries}},
    Desc{.name = "write_protect_code",
         .classes = {VarClass::Local},
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 253,
                  .entries = detail::kWriteProtectCodeEntries}},
    Desc{.name = "flag_assignment",
         .classes = {VarClass::Local},
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 4,
                  .entries = detail::kFlagAssignmentEntries}},
    Desc{.name = "physical_signaling_codes",
         .classes = {VarClass::Local},
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 6,
                  .entries = detail::kPhysicalSignalingCodeEntries}},
    Desc{.name = "transfer_function",
         .classes = {VarClass::Unnamed4},
         .label = "Xfer fnctn|fr|Fonct. transfert|de|Übertr.-Funktion|kt|Dentatsu kansū",
         .help =
             "Transfer Function- Defines the transformation function that will be applied from the Field "
             "Device Variable to the Analog Output, and Percent Range. The Transfer Function does not affect "
             "the Digital Value representation."
             "|fr|Fonction de transfert- Définit la fonction de transformation appliquée à la variable de "
             "l'appareil de terrain pour obtenir la sortie analogique et le pourcentage d'échelle. La "
             "fonction de transfert n'affecte pas la représentation de la valeur numérique."
             "|de|Übertragungsfunktion- Legt die Funktion fest, mit der die Feldgerätevariable auf den "
             "Analogausgang und den Prozentwert des Messbereichs abgebildet wird. Die Übertragungsfunktion "
             "wirkt sich nicht auf die Darstellung des Digitalwerts aus."
             "|kt|Dentatsu kansū- Fīrudo kiki hensū kara anarogu shutsuryoku oyobi pāsento renji e no "
             "henkan kansū o teigi shimasu. Dentatsu kansū wa dejitaru-chi no hyōgen ni wa eikyō "
             "shimasen.",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 253,
                  .entries = detail::kTransferFunctionEntries}},
    Desc{.name = "flow_percent_range",
         .classes = {VarClass::Dynamic, VarClass::Parameter},
         .label = "PV % rnge|fr|VP % échelle|de|PV % Bereich|kt|.b.PV %.e.rennzi",
         .help =
             "Percent of Range- Variable that tracks the Digital Value representation with respect to the "
             "range defined by the Lower Range Value and Upper Range Value, for normal operating modes. The "
             "units of this variable are always in percent."
             "|fr|Pourcentage d'échelle- Variable qui suit la valeur numérique par rapport à l'échelle "
             "définie par la valeur basse et la valeur haute d'échelle, dans les modes de fonctionnement "
             "normaux. Cette variable est toujours exprimée en pour cent."
             "|de|Prozent des Messbereichs- Variable, die in den normalen Betriebsarten den Digitalwert "
             "bezogen auf den durch Messanfang und Messende festgelegten Bereich wiedergibt. Die Einheit "
             "dieser Variablen ist immer Prozent."
             "|kt|Pāsento renji- Tsūjō no dōsa mōdo ni oite, kagen renji-chi to jōgen renji-chi de teigi "
             "sareta renji ni taisuru dejitaru-chi o shimesu hensū desu. Kono hensū no tan'i wa tsune ni "
             "pāsento desu.",
         .unit = "%",
         .type = {.code = TypeCode::Float, .display = ".2f", .edit = ".2f"}},
    Desc{.name = "response_code",
         .classes = {VarClass::Hart, VarClass::Diagnostic},
         .help =
             "Command Specific Response Code- Data that is returned in the Field Device response, that "
             "indicates the relative success of the Command sent in the Host request. This information may "
             "relate to the Data of the Host request or to the command itself."
             "|fr|Code de réponse spécifique à la commande- Donnée renvoyée dans la réponse de "
             "l'appareil de terrain, qui indique dans quelle mesure la commande envoyée dans la requête de "
             "l'hôte a abouti. Cette information peut concerner les données de la requête de l'hôte ou "
             "la commande elle-même."
             "|de|Kommandospezifischer Antwortcode- Daten in der Antwort des Feldgeräts, die angeben, wie "
             "erfolgreich das in der Anfrage des Hosts gesendete Kommando ausgeführt wurde. Diese "
             "Information kann sich auf die Daten der Host-Anfrage oder auf das Kommando selbst beziehen."
             "|kt|Komando koyū ōtō kōdo- Fīrudo kiki no ōtō de kaesareru dēta de, hosuto no yōkyū "
             "de sōshin sareta komando ga dono teido seikō shita ka o shimeshimasu. Kono jōhō wa hosuto "
             "yōkyū no dēta, mata wa komando jitai ni kansuru baai ga arimasu.",
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 0,
                  .entries = detail::kResponseCodeEntries}},
    Desc{
        .name = "comm_status",
        .classes = {VarClass::Hart, VarClass::Dynamic, VarClass::Diagnostic},
        .help =
            "Communications Error Summary- The Field Device has detected the following error condition while "
            "attempting to receive the Host request. Therefore the Command was not accepted, and the Host "
            "request caused no change to occur in the Field Device."
            "|fr|Synthèse des erreurs de communication- L'appareil de terrain a détecté la condition "
            "d'erreur suivante en recevant la requête de l'hôte. La commande n'a donc pas été acceptée "
            "et la requête de l'hôte n'a entraîné aucune modification dans l'appareil de terrain."
            "|de|Übersicht Kommunikationsfehler- Das Feldgerät hat beim Empfang der Host-Anfrage den "
            "folgenden Fehlerzustand erkannt. Das Kommando wurde daher nicht angenommen, und die "
            "Host-Anfrage hat im Feldgerät nichts verändert."
            "|kt|Tsūshin erā gaiyō- Fīrudo kiki wa hosuto no yōkyū o jushin-chū ni tsugi no erā "
            "jōtai o kenshutsu shimashita. Sono tame komando wa uketsukerarezu, hosuto no yōkyū ni yoru "
            "fīrudo kiki no henkō wa arimasen.",
        .type =
            {.code = TypeCode::BitEnumerated, .size = 1, .max_enum = 64, .bits = detail::kCommStatusBits}},
    // After each read the host derives the header status from this byte.
    Desc{
        .name = "device_status",
        .classes = {VarClass::Hart, VarClass::Dynamic, VarClass::Diagnostic},
        .label = "Device status|de|Gerätestatus",
        .help =
            "Field Device Status- Data indicating that the Field Device has detected condition(s) in the "
            "Field Device relating to: its hardware / the validity of a variable / its operating status / an "
            "internal process."
            "|fr|État de l'appareil de terrain- Données indiquant que l'appareil de terrain a détecté en "
            "lui-même une ou plusieurs conditions concernant : son matériel / la validité d'une variable "
            "/ son état de fonctionnement / un processus interne."
            "|de|Feldgerätestatus- Daten, die anzeigen, dass das Feldgerät bei sich einen oder mehrere "
            "Zustände erkannt hat, die Folgendes betreffen: seine Hardware / die Gültigkeit einer Variable "
            "/ seinen Betriebszustand / einen internen Vorgang."
            "|kt|Fīrudo kiki sutētasu- Fīrudo kiki ga jishin no naka de tsugi ni kansuru jōtai o kenshutsu "
            "shita koto o shimesu dēta: hādowea / hensū no yūkōsei / dōsa jōtai / naibu purosesu.",
        .access = Access::Read,
        .post_read = detail::kDeviceStatusPostRead,
        .type =
            {.code = TypeCode::BitEnumerated, .size = 1, .max_enum = 128, .bits = detail::kDeviceStatusBits}},
    Desc{.name = "manufacturer_id",
         .classes = {VarClass::Hart},
         .label = "Manufacturer|fr|Fabricant|de|Hersteller|kt|Mēkā",
         .help = "Manufacturer Identification Code- References a specific manufacturer, which is usually a "
                 "company name, that is responsible for the manufacture of this Field Device."
                 "|fr|Code d'identification du fabricant- Désigne le fabricant, en général un nom de "
                 "société, responsable de la fabrication de cet appareil de terrain."
                 "|de|Hersteller-ID- Bezeichnet den Hersteller, meist einen Firmennamen, der für die "
                 "Fertigung dieses Feldgeräts verantwortlich ist."
                 "|kt|Mēkā shikibetsu kōdo- Kono fīrudo kiki no seizō ni sekinin o motsu mēkā "
                 "(tsūjō wa kaishamei) o shimeshimasu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 17,
                  .entries = detail::kManufacturerIdEntries}},
    Desc{.name = "device_type",
         .classes = {VarClass::Hart},
         .label = "Model|fr|Modèle|de|Modell|kt|Moderu",
         .help =
             "Model- References the type of Field Device, usually an advertised model number, that is unique "
             "to a single manufacturer."
             "|fr|Modèle- Désigne le type d'appareil de terrain, en général une référence commerciale, "
             "propre à un seul fabricant."
             "|de|Modell- Bezeichnet den Typ des Feldgeräts, meist eine veröffentlichte Modellnummer, die "
             "einem einzigen Hersteller eindeutig zugeordnet ist."
             "|kt|Moderu- Fīrudo kiki taipu o shimeshimasu. Tsūjō wa kōhyō sareta kataban de, "
             "hitotsu no mēkā ni koyū no mono desu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 67,
                  .entries = detail::kDeviceTypeEntries}},
    Desc{.name = "request_preambles",
         .classes = {VarClass::Hart},
         .label = "Num req preams|fr|Nb préamb. req.|de|Anz. Anfr.-Präamb.|kt|Yōkyū puriamburu-sū",
         .help =
             "Number of Request Preambles- Number of Preambles required from the Host request by the Field "
             "Device."
             "|fr|Nombre de préambules de requête- Nombre de préambules que l'appareil de terrain exige "
             "dans la requête de l'hôte."
             "|de|Anzahl Anfrage-Präambeln- Anzahl der Präambeln, die das Feldgerät in der Anfrage des "
             "Hosts benötigt."
             "|kt|Yōkyū puriamburu-sū- Fīrudo kiki ga hosuto no yōkyū ni hitsuyō to suru puriamburu "
             "no kazu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Unsigned, .size = 1, .min = 2, .max = 20}},
    Desc{.name = "universal_revision",
         .classes = {VarClass::Hart},
         .label = "Universal rev|fr|Rév. universelle|de|Universal-Rev.|kt|Yunibāsaru kaitei",
         .help = "Universal Revision- Revision of the Universal Device Description, that the Field Device "
                 "conforms to."
                 "|fr|Révision universelle- Révision de la description d'appareil universelle à laquelle "
                 "l'appareil de terrain est conforme."
                 "|de|Universal-Revision- Revision der universellen Gerätebeschreibung, der das Feldgerät "
                 "entspricht."
                 "|kt|Yunibāsaru kaitei- Fīrudo kiki ga junkyo suru yunibāsaru kiki kijutsu no kaitei.",
         .access = Access::Read,
         .type = {.code = TypeCode::Unsigned, .size = 1, .max = 253}},
    Desc{.name = "transmitter_revision",
         .classes = {VarClass::Hart},
         .label = "Fld dev rev|fr|Rév. app. terrain|de|Feldgeräte-Rev.|kt|Fīrudo kiki kaitei",
         .help = "Field Device Revision- Revision of the Field Device Specific Device Description, that the "
                 "Field Device conforms to."
                 "|fr|Révision de l'appareil de terrain- Révision de la description d'appareil spécifique "
                 "à l'appareil de terrain, à laquelle celui-ci est conforme."
                 "|de|Feldgeräte-Revision- Revision der gerätespezifischen Gerätebeschreibung, der das "
                 "Feldgerät entspricht."
                 "|kt|Fīrudo kiki kaitei- Fīrudo kiki ga junkyo suru fīrudo kiki koyū no kiki kijutsu no "
                 "kaitei.",
         .access = Access::Read,
         .type = {.code = TypeCode::Unsigned, .size = 1, .min = 3, .max = 4}},
    Desc{.name = "software_revision",
         .classes = {VarClass::Device},
         .label = "Software rev|fr|Rév. logiciel|de|Software-Rev.|kt|Sofutowea kaitei",
         .help =
             "Field Device Software Revision- This revision corresponds to the software or firmware, that is "
             "embedded in the Field Device."
             "|fr|Révision logicielle de l'appareil de terrain- Cette révision correspond au logiciel ou "
             "au micrologiciel embarqué dans l'appareil de terrain."
             "|de|Software-Revision des Feldgeräts- Diese Revision entspricht der im Feldgerät "
             "eingebetteten Software oder Firmware."
             "|kt|Fīrudo kiki sofutowea kaitei- Fīrudo kiki ni kumikomareta sofutowea mata wa fāmuwea ni "
             "taiō suru kaitei desu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Unsigned, .size = 1, .max = 253}},
    Desc{.name = "hardware_revision",
         .classes = {VarClass::Device},
         .label = "Hardware rev|fr|Rév. matériel|de|Hardware-Rev.|kt|Hādowea kaitei",
         .help =
             "Hardware Revision- Revision that corresponds to the electronics hardware of the Field Device."
             "|fr|Révision matérielle- Révision correspondant à l'électronique de l'appareil de terrain."
             "|de|Hardware-Revision- Revision der Elektronik-Hardware des Feldgeräts."
             "|kt|Hādowea kaitei- Fīrudo kiki no denshi hādowea ni taiō suru kaitei.",
         .access = Access::Read,
         .type = {.code = TypeCode::Unsigned, .size = 1}},
    Desc{.name = "physical_signaling_code",
         .classes = {VarClass::Device},
         .label = "Physicl signl code|fr|Code signal phys.|de|Phys. Signalcode|kt|Butsuri shingō kōdo",
         .help =
             "Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer that "
             "has been implemented in the hardware that is responsible for the HART Communication port."
             "|fr|Code de signalisation physique- Le code de signalisation physique décrit le type de "
             "couche physique mise en œuvre dans le matériel chargé du port de communication HART."
             "|de|Physikalischer Signalcode- Der physikalische Signalcode beschreibt die Art der "
             "Bitübertragungsschicht, die in der für die HART-Kommunikationsschnittstelle zuständigen "
             "Hardware realisiert ist."
             "|kt|Butsuri shingō kōdo- Butsuri shingō kōdo wa, .b.HART.e. tsūshin pōto o tantō suru "
             "hādowea ni jissō sareta butsuri-sō no shurui o shimeshimasu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 2,
                  .copied = CopiedEntries{"physical_signaling_codes", detail::kPhysicalSignalingValues}}},
    Desc{.name = "device_flags",
         .classes = {VarClass::Hart},
         .label = "Dev flags|fr|Indicateurs app.|de|Geräte-Flags|kt|Kiki furagu",
         .help =
             "Field Device Flags- Describes special features of the Field Device that affect the Data Link "
             "Layer."
             "|fr|Indicateurs de l'appareil de terrain- Décrit les particularités de l'appareil de terrain "
             "qui concernent la couche liaison de données."
             "|de|Feldgeräte-Flags- Beschreibt besondere Merkmale des Feldgeräts, die die "
             "Sicherungsschicht betreffen."
             "|kt|Fīrudo kiki furagu- Dēta rinku-sō ni eikyō suru fīrudo kiki no tokubetsu na kinō o "
             "shimeshimasu.",
         .access = Access::Read,
         .type = {.code = TypeCode::BitEnumerated,
                  .size = 1,
                  .max_enum = 4,
                  .copied = CopiedEntries{"flag_assignment", detail::kDeviceFlagMasks}}},
    Desc{
        .name = "device_id",
        .classes = {VarClass::Hart},
        .label = "Dev id|fr|Id instrument|de|Geräte-ID|kt|Kiki .b.ID.e.",
        .help =
            "Field Device Identification- Uniquely identifies the Field Device when combined with the "
            "Manufacturer Identification and Device Type. Therefore, this variable cannot be modified by the "
            "Host user."
            "|fr|Identification de l'appareil de terrain- Identifie de manière unique l'appareil de "
            "terrain, combinée au code du fabricant et au type d'appareil. Cette variable ne peut donc pas "
            "être modifiée par l'utilisateur de l'hôte."
            "|de|Feldgeräte-ID- Kennzeichnet das Feldgerät zusammen mit Hersteller-ID und "
            "Gerätetyp eindeutig. Daher kann der Benutzer des Hosts diese Variable nicht ändern."
            "|kt|Fīrudo kiki shikibetsu- Mēkā shikibetsu to kiki taipu to kumiawasete fīrudo kiki o ichii "
            "ni shikibetsu shimasu. Sono tame, kono hensū wa hosuto no yūzā ga henkō suru koto wa dekimasen.",
        .access = Access::Read,
        .type = {.code = TypeCode::Unsigned, .size = 3}},
    // Write-only: the host writes it but never reads it back.
    Desc{.name = "polling_address",
         .classes = {VarClass::Hart},
         .label = "Poll addr|fr|Adr. interrog.|de|Polling-Adresse|kt|Pōringu adoresu",
         .help =
             "Polling Address- Address used by the Host to identify a Field Device, and changeable by the "
             "User to control: the Multidrop Mode for Analog Output 1), and the Analog Output Fixed Mode of "
             "Analog Output 1)."
             "|fr|Adresse d'interrogation- Adresse utilisée par l'hôte pour identifier un appareil de "
             "terrain, modifiable par l'utilisateur pour commander : le mode multipoint de la sortie "
             "analogique 1) et le mode fixe de la sortie analogique 1)."
             "|de|Polling-Adresse- Adresse, über die der Host ein Feldgerät anspricht; der Benutzer kann "
             "sie ändern, um Folgendes zu steuern: den Multidrop-Betrieb des Analogausgangs 1) und den "
             "Festwertbetrieb des Analogausgangs 1)."
             "|kt|Pōringu adoresu- Hosuto ga fīrudo kiki o shikibetsu suru tame no adoresu de, yūzā ga "
             "henkō shite tsugi o seigyo dekimasu: anarogu shutsuryoku 1) no maruchidoroppu mōdo, oyobi "
             "anarogu shutsuryoku 1) no kotei mōdo.",
         .access = Access::Write,
         .type = {.code = TypeCode::Unsigned, .size = 1, .max = 15}},
    Desc{.name = "tag",
         .classes = {VarClass::Device},
         .label = "Tag|fr|Repère|de|Messstelle|kt|Tagu",
         .help =
             "Tag- Text that is associated with the Field Device installation. This text can be used by the "
             "user in any way. A recommended use is as a unique label to a plant that correlates to a Field "
             "Device label: a plant drawing, or on a Control System. This variable is also used as a type of "
             "data link layer address handle."
             "|fr|Repère- Texte associé à l'installation de l'appareil de terrain. L'utilisateur peut "
             "s'en servir librement. Il est recommandé de l'employer comme repère unique dans "
             "l'installation, correspondant au repère de l'appareil de terrain sur un schéma de "
             "l'installation ou dans un système de contrôle-commande. Cette variable sert également de "
             "référence d'adresse pour la couche liaison de données."
             "|de|Messstelle- Text, der der Einbaustelle des Feldgeräts zugeordnet ist. Der Benutzer kann "
             "ihn beliebig verwenden. Empfohlen ist die Verwendung als eindeutige Kennzeichnung in der "
             "Anlage, die der Kennzeichnung des Feldgeräts entspricht: in einem Anlagenschema oder in einem "
             "Leitsystem. Diese Variable dient außerdem als eine Art Adresskennung der Sicherungsschicht."
             "|kt|Tagu- Fīrudo kiki no setchi basho ni kanren suru tekisuto desu. Yūzā wa jiyū ni shiyō "
             "dekimasu. Fīrudo kiki no raberu to taiō suru puranto-nai de yuiitsu no raberu to shite, "
             "puranto zumen ya seigyo shisutemu-jō de shiyō suru koto ga suishō saremasu. Kono hensū wa "
             "dēta rinku-sō no adoresu shikibetsushi to shite mo shiyō saremasu.",
         .type = {.code = TypeCode::PackedAscii, .size = 8}},
    Desc{.name = "message",
         .classes = {VarClass::Device},
         .label = "Message|fr|Message|de|Nachricht|kt|Messēji",
         .help =
             "Message- Text that is associated with the Field Device. This text can be used by the user in "
             "any way. There is no recommended use."
             "|fr|Message- Texte associé à l'appareil de terrain. L'utilisateur peut s'en servir "
             "librement. Aucun usage n'est recommandé."
             "|de|Nachricht- Text, der dem Feldgerät zugeordnet ist. Der Benutzer kann ihn beliebig "
             "verwenden. Es gibt keine empfohlene Verwendung."
             "|kt|Messēji- Fīrudo kiki ni kanren suru tekisuto desu. Yūzā wa jiyū ni shiyō dekimasu. "
             "Suishō sareru yōto wa arimasen.",
         .type = {.code = TypeCode::PackedAscii, .size = 32}},
    Desc{
        .name = "descriptor",
        .classes = {VarClass::Device},
        .label = "Descriptor|fr|Descripteur|de|Beschreibung|kt|Kijutsushi",
        .help =
            "Descriptor- Text that is associated with the Field Device. This text can be used by the user in "
            "any way. There is no specific recommended use."
            "|fr|Descripteur- Texte associé à l'appareil de terrain. L'utilisateur peut s'en servir "
            "librement. Aucun usage particulier n'est recommandé."
            "|de|Beschreibung- Text, der dem Feldgerät zugeordnet ist. Der Benutzer kann ihn beliebig "
            "verwenden. Es gibt keine besonders empfohlene Verwendung."
            "|kt|Kijutsushi- Fīrudo kiki ni kanren suru tekisuto desu. Yūzā wa jiyū ni shiyō dekimasu. "
            "Tokuni suishō sareru yōto wa arimasen.",
        .type = {.code = TypeCode::PackedAscii, .size = 16}},
    Desc{.name = "date",
         .classes = {VarClass::Device},
         .label = "Date|fr|Date|de|Datum|kt|Hizuke",
         .help =
             "Date- Gregorian calendar date that is stored in the Field Device. This date can be used by the "
             "user in any way. There is no specific recommended use."
             "|fr|Date- Date du calendrier grégorien enregistrée dans l'appareil de terrain. L'utilisateur "
             "peut s'en servir librement. Aucun usage particulier n'est recommandé."
             "|de|Datum- Im Feldgerät gespeichertes Datum nach dem gregorianischen Kalender. Der Benutzer "
             "kann es beliebig verwenden. Es gibt keine besonders empfohlene Verwendung."
             "|kt|Hizuke- Fīrudo kiki ni hozon sareta guregorio-reki no hizuke desu. Yūzā wa jiyū ni "
             "shiyō dekimasu. Tokuni suishō sareru yōto wa arimasen.",
         .type = {.code = TypeCode::Date, .size = 3}},
    Desc{.name = "write_protect",
         .classes = {VarClass::Device},
         .label = "Write protect|fr|Protect. écriture|de|Schreibschutz|kt|Kakikomi hogo",
         .help =
             "Write Protect Mode- Indicates whether variables can be written to the Field Device, or whether "
             "commands that cause actions, to be performed in the Field Device, can or cannot occur. "
             "Depending on the Field Device, this is a mode that is controllable by the user, either via the "
             "Field Device hardware or the HART Protocol."
             "|fr|Mode de protection en écriture- Indique si des variables peuvent être écrites dans "
             "l'appareil de terrain et si des commandes déclenchant des actions dans l'appareil de terrain "
             "peuvent être exécutées ou non. Selon l'appareil de terrain, l'utilisateur peut commander ce "
             "mode soit par le matériel de l'appareil, soit par le protocole HART."
             "|de|Schreibschutzmodus- Zeigt an, ob Variablen in das Feldgerät geschrieben werden können "
             "und ob Kommandos, die im Feldgerät Aktionen auslösen, ausgeführt werden können oder nicht. "
             "Je nach Feldgerät kann der Benutzer diesen Modus entweder über die Hardware des Feldgeräts "
             "oder über das HART-Protokoll steuern."
             "|kt|Kakikomi hogo mōdo- Fīrudo kiki ni hensū o kakikomeru ka dō ka, mata fīrudo kiki de "
             "dōsa o hikiokosu komando o jikkō dekiru ka dō ka o shimeshimasu. Fīrudo kiki ni yotte wa, "
             "yūzā ga fīrudo kiki no hādowea mata wa .b.HART.e. purotokoru de seigyo dekiru mōdo desu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 253,
                  .copied = CopiedEntries{"write_protect_code", detail::kWriteProtectValues}}},
    Desc{.name = "private_label_distributor",
         .classes = {VarClass::Device},
         .label = "Distributor|fr|Distributeur|de|Vertreiber|kt|Hanbai moto",
         .help =
             "Private Label Distributor- References the company that is responsible for the distribution of "
             "this Field Device to customers."
             "|fr|Distributeur sous marque propre- Désigne la société responsable de la distribution de "
             "cet appareil de terrain auprès des clients."
             "|de|Vertreiber (Private Label)- Bezeichnet das Unternehmen, das für den Vertrieb dieses "
             "Feldgeräts an die Kunden verantwortlich ist."
             "|kt|Puraibēto raberu hanbai moto- Kono fīrudo kiki o kokyaku ni hanbai suru sekinin o motsu "
             "kaisha o shimeshimasu.",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 253,
                  .copied = CopiedEntries{"company_identification_code", detail::kDistributorValues}}},
    Desc{.name = "final_assembly_number",
         .classes = {VarClass::Device},
         .label = "Final asmbly num|fr|N° assemblage fin.|de|Endmontage-Nr.|kt|Saishū kumitate bangō",
         .help =
             "Final Assembly Number- Number that is used for identification purposes, and is associated with "
             "the overall Field Device."
             "|fr|Numéro d'assemblage final- Numéro servant à l'identification et associé à l'ensemble "
             "de l'appareil de terrain."
             "|de|Endmontagenummer- Nummer zur Identifikation, die dem Feldgerät als Ganzem zugeordnet ist."
             "|kt|Saishū kumitate bangō- Shikibetsu no mokuteki de shiyō sareru, fīrudo kiki zentai ni "
             "kanren suru bangō.",
         .type = {.code = TypeCode::Unsigned, .size = 3, .display = "%G", .edit = "8u", .max = 16777215}},
    // The status bytes 1 to 6 and 15 to 25 of the device carry help texts;
    // the last eight bytes have none.
    detail::StatusByte("xmtr_specific_status_0", "|en|STATUS 0", detail::kStatusByteHelp<1>.view(),
                       detail::kStatus0Bits),
    detail::StatusByte("xmtr_specific_status_1", "|en|STATUS 1", detail::kStatusByteHelp<2>.view(),
                       detail::kStatus1Bits),
    detail::StatusByte("xmtr_specific_status_2", "|en|STATUS 2", detail::kStatusByteHelp<3>.view(),
                       detail::kStatus2Bits),
    detail::StatusByte("xmtr_specific_status_3", "|en|STATUS 3", detail::kStatusByteHelp<4>.view(),
                       detail::kStatus3Bits),
    detail::StatusByte("xmtr_specific_status_4", "|en|STATUS 4", detail::kStatusByteHelp<5>.view(),
                       detail::kStatus4Bits),
    detail::StatusByte("xmtr_specific_status_5", "|en|STATUS 5", detail::kStatusByteHelp<6>.view(),
                       detail::kStatus5Bits),
    detail::StatusByte("xmtr_specific_status_6", "|en|STATUS 6", detail::kStatusByteHelp<15>.view(),
                       detail::kStatus6Bits),
    detail::StatusByte("xmtr_specific_status_7", "|en|STATUS 7", detail::kStatusByteHelp<16>.view(),
                       detail::kStatus7Bits),
    detail::StatusByte("xmtr_specific_status_8", "|en|STATUS 8", detail::kStatusByteHelp<17>.view(),
                       detail::kStatus8Bits),
    detail::StatusByte("xmtr_specific_status_9", "|en|STATUS 9", detail::kStatusByteHelp<18>.view(),
                       detail::kStatus9Bits),
    detail::StatusByte("xmtr_specific_status_10", "|en|STATUS 10", detail::kStatusByteHelp<19>.view(),
                       detail::kStatus10Bits),
    detail::StatusByte("xmtr_specific_status_11", "|en|STATUS 11", detail::kStatusByteHelp<20>.view(),
                       detail::kStatus11Bits),
    detail::StatusByte("xmtr_specific_status_12", "|en|STATUS 12", detail::kStatusByteHelp<21>.view(),
                       detail::kStatus12Bits),
    detail::StatusByte("xmtr_specific_status_13", "|en|STATUS 13", detail::kStatusByteHelp<22>.view(),
                       detail::kStatus13Bits),
    detail::StatusByte("xmtr_specific_status_14", "|en|STATUS 14", detail::kStatusByteHelp<23>.view(),
                       detail::kStatus14Bits),
    detail::StatusByte("xmtr_specific_status_15", "|en|STATUS 15", detail::kStatusByteHelp<24>.view(),
                       detail::kStatus15Bits),
    detail::StatusByte("xmtr_specific_status_16", "|en|STATUS 16", detail::kStatusByteHelp<25>.view(),
                       detail::kStatus16Bits),
    detail::StatusByte("xmtr_specific_status_17", "|en|STATUS 17", std::nullopt, detail::kStatus17Bits),
    detail::StatusByte("xmtr_specific_status_18", "|en|STATUS 18", std::nullopt, detail::kStatus18Bits),
    detail::StatusByte("xmtr_specific_status_19", "|en|STATUS 19", std::nullopt, detail::kStatus19Bits),
    detail::StatusByte("xmtr_specific_status_20", "|en|STATUS 20", std::nullopt, detail::kStatus20Bits),
    detail::StatusByte("xmtr_specific_status_21", "|en|STATUS 21", std::nullopt, detail::kStatus21Bits),
    detail::StatusByte("xmtr_specific_status_22", "|en|STATUS 22", std::nullopt, detail::kStatus22Bits),
    detail::StatusByte("xmtr_specific_status_23", "|en|STATUS 23", std::nullopt, detail::kStatus23Bits),
    detail::StatusByte("xmtr_specific_status_24", "|en|STATUS 24", std::nullopt, detail::kStatus24Bits),
};

}  // namespace kvx::var
