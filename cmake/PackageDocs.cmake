# The files every package carries in share/doc/PACKAGE, made at configure
# time from the project's own: the copyright in Debian's machine-readable
# form from LICENSE, and the changelog in Debian's form from CHANGELOG.md;
# and gzip -9n, which they and the man pages are installed with.

# gzip -9n: no name or time in the header, so that the same input gives the
# same bytes in every build. Without gzip the file is left as it is and
# `compressed` names it.
find_program(SWFILTER_GZIP gzip)
function(swfilter_gzip input output compressed)
  if(NOT SWFILTER_GZIP)
    set(${compressed} ${input} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${SWFILTER_GZIP} -9nc ${input} OUTPUT_FILE ${output} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${input} failed: ${status}")
  endif()
  set(${compressed} ${output} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()

# LICENSE is "MIT License", "Copyright (c) YEARS HOLDERS" and the licence's
# paragraphs; Debian calls that licence Expat.
function(swfilter_copyright_file license output)
  file(READ ${license} text)
  if(NOT text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${license}: not the MIT licence's form (MIT License, Copyright (c) ..., the text)")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n\n" "\n.\n" body "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n" "\n " body " ${body}")
  file(WRITE ${output}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: Expat\n"
    "${body}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
endfunction()

# Appends the paragraph or point `words` to the variable `out_var`, wrapped to 78 columns:
# its first line after `first`, the others after `rest`.
function(swfilter_wrap_into out_var words first rest)
  set(result "${${out_var}}")
  set(line "${first}")
  set(line_has_word OFF)
  string(REGEX MATCHALL "[^ ]+" word_list "${words}")
  foreach(word IN LISTS word_list)
    string(LENGTH "${line} ${word}" width)
    if(line_has_word AND width GREATER 78)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    elseif(line_has_word)
      string(APPEND line " ${word}")
    else()
      string(APPEND line "${word}")
    endif()
    set(line_has_word ON)
  endforeach()
  string(APPEND result "${line}\n")
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Each release of CHANGELOG.md, "## VERSION (YYYY-MM-DD)", and an
# "## Unreleased" section above them become entries of `source`; their
# paragraphs, "### " sections and "- " points become the entries' lines.
function(swfilter_debian_changelog markdown output source maintainer)
  file(READ ${markdown} text)
  # Lines as a list: the characters that lists treat specially are held as
  # control characters until the lines are written.
  string(ASCII 1 semicolon_mark)
  string(ASCII 2 open_mark)
  string(ASCII 3 close_mark)
  string(REPLACE ";" "${semicolon_mark}" text "${text}")
  string(REPLACE "[" "${open_mark}" text "${text}")
  string(REPLACE "]" "${close_mark}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(APPEND lines "## end")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  # The day of the week of a date: each month's offset, years counted from March.
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(result "")
  set(entry "")
  set(trailer "")
  set(newest "")
  set(unreleased OFF)
  set(block_kind "")
  set(block "")
  foreach(line IN LISTS lines)
    # A point goes on in indented lines, a paragraph in plain ones; any
    # other line ends the block.
    set(continues OFF)
    if(block_kind STREQUAL "point" AND line MATCHES "^ +[^ ]")
      set(continues ON)
    elseif(block_kind STREQUAL "paragraph" AND line MATCHES "^[^ #]" AND NOT line MATCHES "^- ")
      set(continues ON)
    endif()
    if(block_kind AND NOT continues)
      if(block_kind STREQUAL "point")
        swfilter_wrap_into(entry "${block}" "  * " "    ")
      else()
        swfilter_wrap_into(entry "${block}" "  " "  ")
      endif()
      set(block_kind "")
    endif()
    if(continues)
      string(STRIP "${line}" line)
      string(APPEND block " ${line}")
    elseif(line MATCHES "^## ")
      if(trailer)
        string(APPEND result "${entry}\n${trailer}\n")
      endif()
      if(line STREQUAL "## end")
        break()
      endif()
      if(line MATCHES "^## Unreleased$" AND NOT trailer)
        # What the build has beyond the newest release: an entry of its
        # version, not released, dated when it is made.
        set(unreleased ON)
        string(TIMESTAMP stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)
        set(entry "${source} (${PROJECT_VERSION}) UNRELEASED; urgency=medium\n\n")
        set(trailer " -- ${maintainer}  ${stamp}\n")
        set(entry_has_lines OFF)
        continue()
      endif()
      if(NOT line MATCHES "^## ([0-9][^ ]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        message(FATAL_ERROR "${markdown}: '${line}' is neither '## Unreleased' at the top nor a release heading, "
          "## VERSION (YYYY-MM-DD)")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      if(NOT newest)
        set(newest ${version})
      endif()
      math(EXPR month_index "${month} - 1")
      list(GET months ${month_index} month_name)
      list(GET month_offsets ${month_index} offset)
      set(y ${year})
      if(month LESS 3)
        math(EXPR y "${y} - 1")
      endif()
      math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
      list(GET days ${weekday} day_name)
      if(day LESS 10)
        set(day "0${day}")
      endif()
      set(entry "${source} (${version}) unstable; urgency=medium\n\n")
      set(trailer " -- ${maintainer}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n")
      set(entry_has_lines OFF)
    elseif(line MATCHES "^### (.*)")
      if(entry_has_lines)
        string(APPEND entry "\n")
      endif()
      string(APPEND entry "  ${CMAKE_MATCH_1}:\n")
      set(entry_has_lines ON)
    elseif(line MATCHES "^#")
      # The document's title.
    elseif(line MATCHES "^- (.*)")
      set(block_kind point)
      set(block "${CMAKE_MATCH_1}")
      set(entry_has_lines ON)
    elseif(NOT line STREQUAL "" AND trailer)
      if(entry_has_lines)
        string(APPEND entry "\n")
      endif()
      set(block_kind paragraph)
      string(STRIP "${line}" block)
      set(entry_has_lines ON)
    endif()
  endforeach()
  # The project's version is the newest release's, or with unreleased
  # changes the one they are to become, which may still be the newest's.
  if(NOT (newest STREQUAL PROJECT_VERSION OR (unreleased AND newest VERSION_LESS PROJECT_VERSION)))
    message(FATAL_ERROR "${markdown}: the newest release is '${newest}', the project ${PROJECT_VERSION}: "
      "add the release's heading, ## ${PROJECT_VERSION} (YYYY-MM-DD), or an '## Unreleased' one")
  endif()
  string(REGEX REPLACE "\n+$" "\n" result "${result}")
  string(REPLACE "${semicolon_mark}" ";" result "${result}")
  string(REPLACE "${open_mark}" "[" result "${result}")
  string(REPLACE "${close_mark}" "]" result "${result}")
  file(WRITE ${output} "${result}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${markdown})
endfunction()
