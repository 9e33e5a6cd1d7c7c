# tarnivel_read_release(CHANGELOG VERSION)
#
# Reads the newest entry of a Debian changelog,
#
#   PACKAGE (VERSION) DISTRIBUTION; urgency=URGENCY
#
#     * A note, which may go on
#       on indented lines.
#
#    -- NAME <ADDRESS>  Thu, 17 Dec 2026 09:00:00 +0000
#
# and sets in the caller's scope TARNIVEL_RELEASE_DATE (YYYY-MM-DD) and TARNIVEL_RELEASE_NOTES_XML
# (the notes as an AppStream description list). The newest entry must be the one of VERSION: a
# version without release notes is not released.
function(tarnivel_read_release changelog version)
  file(READ ${changelog} text)
  # Notes are split into a CMake list below: keep their semicolons out of its way.
  string(REPLACE ";" "<semicolon>" text "${text}")

  if(NOT text MATCHES "^[^ \n]+ \\(([^)\n]+)\\)")
    message(FATAL_ERROR "${changelog}: the first line is not a changelog entry's heading")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${changelog}: the newest entry is for ${CMAKE_MATCH_1}, not for the "
                        "project version ${version}: add an entry for ${version} at the top")
  endif()

  string(FIND "${text}" "\n -- " trailer_at)
  if(trailer_at LESS 0)
    message(FATAL_ERROR "${changelog}: the newest entry has no ' -- NAME <ADDRESS>  DATE' line")
  endif()
  string(SUBSTRING "${text}" 0 ${trailer_at} entry)
  string(SUBSTRING "${text}" ${trailer_at} -1 trailer)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES "^\n -- [^\n]*>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: the newest entry's date is not in RFC 5322 form")
  endif()
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: unknown month ${CMAKE_MATCH_2}")
  endif()
  math(EXPR month "${month} + 1")
  string(LENGTH "${month}" month_digits)
  string(LENGTH "${CMAKE_MATCH_1}" day_digits)
  set(day "${CMAKE_MATCH_1}")
  if(month_digits EQUAL 1)
    set(month "0${month}")
  endif()
  if(day_digits EQUAL 1)
    set(day "0${day}")
  endif()
  set(TARNIVEL_RELEASE_DATE "${CMAKE_MATCH_3}-${month}-${day}" PARENT_SCOPE)

  # A note's continuation lines join its first; each note then stands on a line of its own.
  string(REGEX REPLACE "\n    +" " " entry "${entry}")
  string(REGEX MATCHALL "\n  \\* [^\n]+" notes "${entry}")
  if(NOT notes)
    message(FATAL_ERROR "${changelog}: the newest entry has no notes ('  * ...')")
  endif()
  set(xml "        <ul>\n")
  foreach(note IN LISTS notes)
    string(REGEX REPLACE "^\n  \\* " "" note "${note}")
    string(REPLACE "&" "&amp;" note "${note}")
    string(REPLACE "<semicolon>" ";" note "${note}")
    string(REPLACE "<" "&lt;" note "${note}")
    string(REPLACE ">" "&gt;" note "${note}")
    string(APPEND xml "          <li>${note}</li>\n")
  endforeach()
  string(APPEND xml "        </ul>")
  set(TARNIVEL_RELEASE_NOTES_XML "${xml}" PARENT_SCOPE)
endfunction()
