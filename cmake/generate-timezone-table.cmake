# Turns the tz database's zone.tab into the compiled-in table of the time-zone lookup by coordinate.
#
#   cmake -DZONE_TAB=/usr/share/zoneinfo/zone.tab -DOUTPUT=timezonetable_p.h -P generate-timezone-table.cmake
#
# zone.tab has one line per zone: country code, the principal location in ISO 6709 (+-DDMM+-DDDMM or
# +-DDMMSS+-DDDMMSS), the zone name and an optional comment, separated by tabs. The output holds one row per
# zone (latitude and longitude in arc seconds, offset and length of the name in one string pool), sorted by
# latitude so that the lookup can start at the query's latitude and stop early.

if(NOT ZONE_TAB OR NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DZONE_TAB=<zone.tab> -DOUTPUT=<header> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS "${ZONE_TAB}")
    message(FATAL_ERROR "Time-zone table source not found: ${ZONE_TAB}")
endif()

# Parses one ISO 6709 component (sign, degrees with `degree_digits` digits, minutes, optional seconds) into
# arc seconds; fails on anything else.
function(_velmora_iso6709_seconds text degree_digits limit_degrees out_var)
    if(NOT text MATCHES "^([+-])([0-9]+)$")
        message(FATAL_ERROR "Malformed coordinate '${text}' in ${ZONE_TAB}")
    endif()
    set(sign "${CMAKE_MATCH_1}")
    set(digits "${CMAKE_MATCH_2}")
    string(LENGTH "${digits}" len)
    math(EXPR len_minutes "${degree_digits} + 2")
    math(EXPR len_seconds "${degree_digits} + 4")
    if(NOT len EQUAL len_minutes AND NOT len EQUAL len_seconds)
        message(FATAL_ERROR "Malformed coordinate '${text}' in ${ZONE_TAB}")
    endif()
    string(SUBSTRING "${digits}" 0 ${degree_digits} deg)
    string(SUBSTRING "${digits}" ${degree_digits} 2 min)
    set(sec 0)
    if(len EQUAL len_seconds)
        math(EXPR sec_pos "${degree_digits} + 2")
        string(SUBSTRING "${digits}" ${sec_pos} 2 sec)
    endif()
    # Leading zeros must not be read as octal numbers.
    foreach(v deg min sec)
        string(REGEX REPLACE "^0+([0-9])" "\\1" ${v} "${${v}}")
    endforeach()
    if(min GREATER_EQUAL 60 OR sec GREATER_EQUAL 60)
        message(FATAL_ERROR "Malformed coordinate '${text}' in ${ZONE_TAB}")
    endif()
    math(EXPR total "${deg} * 3600 + ${min} * 60 + ${sec}")
    math(EXPR limit "${limit_degrees} * 3600")
    if(total GREATER limit)
        message(FATAL_ERROR "Coordinate out of range '${text}' in ${ZONE_TAB}")
    endif()
    if(sign STREQUAL "-")
        math(EXPR total "0 - ${total}")
    endif()
    set(${out_var} ${total} PARENT_SCOPE)
endfunction()

file(READ "${ZONE_TAB}" content)
# Comments may hold characters that CMake lists treat specially; they are never used, so neutralise them
# before the text is split into lines.
string(REPLACE ";" "," content "${content}")
string(REPLACE "[" "(" content "${content}")
string(REPLACE "]" ")" content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")

set(entries)
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(NOT line MATCHES "^[A-Z][A-Z]\t([+-][0-9]+)([+-][0-9]+)\t([^\t]+)(\t.*)?$")
        message(FATAL_ERROR "Malformed line in ${ZONE_TAB}: ${line}")
    endif()
    set(lat_text "${CMAKE_MATCH_1}")
    set(lon_text "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    # The name is embedded in a C++ string literal, so only the characters of tz identifiers are allowed.
    if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9_+/-]*$")
        message(FATAL_ERROR "Unexpected zone name '${name}' in ${ZONE_TAB}")
    endif()
    _velmora_iso6709_seconds("${lat_text}" 2 90 lat)
    _velmora_iso6709_seconds("${lon_text}" 3 180 lon)
    # Sort key: latitude shifted to be non-negative and zero-padded, so that string order is numeric order;
    # the name keeps the order stable for rows on the same latitude.
    math(EXPR key "${lat} + 324000")
    string(LENGTH "${key}" key_len)
    while(key_len LESS 6)
        string(PREPEND key "0")
        math(EXPR key_len "${key_len} + 1")
    endwhile()
    list(APPEND entries "${key}|${name}|${lat}|${lon}")
endforeach()

list(LENGTH entries count)
if(count EQUAL 0)
    message(FATAL_ERROR "No zones found in ${ZONE_TAB}")
endif()
list(SORT entries)

set(rows "")
set(pool "")
set(offset 0)
foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 name)
    list(GET fields 2 lat)
    list(GET fields 3 lon)
    string(LENGTH "${name}" len)
    if(len GREATER 255)
        message(FATAL_ERROR "Zone name too long for the table: ${name}")
    endif()
    string(APPEND rows "    {${lat}, ${lon}, ${offset}, ${len}},\n")
    string(APPEND pool "    \"${name}\\0\"\n")
    math(EXPR offset "${offset} + ${len} + 1")
endforeach()
if(offset GREATER 65535)
    message(FATAL_ERROR "Time-zone name pool too large (${offset} bytes) for 16-bit offsets")
endif()

file(WRITE "${OUTPUT}" "// Generated from ${ZONE_TAB} by generate-timezone-table.cmake; do not edit.

#ifndef VELMORA_TIMEZONETABLE_P_H
#define VELMORA_TIMEZONETABLE_P_H

#include <cstdint>

namespace Velmora {
namespace TimeZoneTable {

struct Row {
    int32_t latitude; // arc seconds, north positive
    int32_t longitude; // arc seconds, east positive
    uint16_t nameOffset; // into namePool
    uint8_t nameLength;
};

// Sorted by latitude, then by name.
static constexpr Row rows[] = {
${rows}};

static constexpr char namePool[] =
${pool}    \"\";

static constexpr int rowCount = ${count};
static constexpr int namePoolSize = ${offset};

}
}

#endif
")
