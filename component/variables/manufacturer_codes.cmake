# Turns the HART manufacturer code list (tab-separated: a header line
# "code<TAB>name", then one "code<TAB>company name" line per manufacturer)
# into a C++ header with the list as a constant table.
#
#   cmake -DINPUT=<list.tsv> -DOUTPUT=<header.h> [-DNAMESPACE=<ns>] -P manufacturer_codes.cmake
#
# NAMESPACE is where the table goes (default kvx::var::generated, the
# component's); the HART layer has a copy of its own for the host's tools.
#
# A malformed line stops the build with its line number. The text is walked
# line by line with string(FIND)/string(SUBSTRING) rather than as a CMake
# list, so semicolons and square brackets in company names stay intact.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "manufacturer_codes.cmake: pass -DINPUT=<tsv> and -DOUTPUT=<header>")
endif()
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE "kvx::var::generated")
endif()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "${INPUT}: manufacturer code list not found")
endif()

file(READ "${INPUT}" text)
string(LENGTH "${text}" text_length)

set(rows "")
set(count 0)
set(line_number 0)
set(position 0)
while(position LESS text_length)
  math(EXPR line_number "${line_number} + 1")
  string(SUBSTRING "${text}" ${position} -1 rest)
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(position ${text_length})
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR position "${position} + ${end} + 1")
  endif()
  # Lines written on Windows end in CR LF.
  string(REGEX REPLACE "\r$" "" line "${line}")

  if(line_number EQUAL 1)
    if(NOT line STREQUAL "code\tname")
      message(FATAL_ERROR "${INPUT}:1: expected the header line \"code<TAB>name\", found \"${line}\"")
    endif()
    continue()
  endif()

  string(FIND "${line}" "\t" tab)
  if(tab EQUAL -1)
    message(FATAL_ERROR "${INPUT}:${line_number}: malformed line (no tab between code and name): \"${line}\"")
  endif()
  string(SUBSTRING "${line}" 0 ${tab} code)
  math(EXPR name_start "${tab} + 1")
  string(SUBSTRING "${line}" ${name_start} -1 name)
  if(NOT code MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${INPUT}:${line_number}: malformed line (code \"${code}\" is not a number): \"${line}\"")
  endif()
  if(code GREATER 255)
    message(FATAL_ERROR "${INPUT}:${line_number}: malformed line (code ${code} does not fit one byte)")
  endif()
  if(name STREQUAL "")
    message(FATAL_ERROR "${INPUT}:${line_number}: malformed line (empty company name)")
  endif()
  string(FIND "${name}" "\t" extra_tab)
  if(NOT extra_tab EQUAL -1)
    message(FATAL_ERROR "${INPUT}:${line_number}: malformed line (more than two fields): \"${line}\"")
  endif()
  string(REGEX MATCH "[\r\n\t]" control "${name}")
  if(NOT control STREQUAL "")
    message(FATAL_ERROR "${INPUT}:${line_number}: malformed line (control character in the name)")
  endif()

  # Strip leading zeros so that the code is a decimal (not octal) literal.
  math(EXPR code "${code}")
  string(REPLACE "\\" "\\\\" name "${name}")
  string(REPLACE "\"" "\\\"" name "${name}")
  string(APPEND rows "    ManufacturerCode{${code}, \"${name}\"},\n")
  math(EXPR count "${count} + 1")
endwhile()

if(line_number EQUAL 0)
  message(FATAL_ERROR "${INPUT}: empty manufacturer code list")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no manufacturer codes after the header line")
endif()

file(WRITE "${OUTPUT}" "// Generated at build time from the HART manufacturer code list; do not edit.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ${NAMESPACE} {

struct ManufacturerCode {
  std::int32_t code;
  std::string_view name;
};

// The manufacturer identification codes with their company names, in the
// order of the list.
inline constexpr std::array<ManufacturerCode, ${count}> kManufacturerCodes{
${rows}};

}  // namespace ${NAMESPACE}
")
