# Writes a menu entry from `template` that starts `folder`/favscripts in `folder`, at `entry`
# below DESTDIR, with the icon `icon` (a name in the icon theme, or a full path; default
# favscripts). Run at install time, when the prefix, and so the folder, is known. The folder may
# hold any character: it is quoted and escaped as the Desktop Entry rules require, and put in
# place by position, never by a substitution that could reread it.

# A string value: backslash, newline, tab and carriage return escaped.
function(desktop_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One quoted argument of Exec: \ " ` $ escaped inside the quotes, % doubled, then the whole
# escaped once more as a string value.
function(desktop_exec_argument out value)
  foreach(c "\\" "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" value "${value}")
  endforeach()
  string(REPLACE "%" "%%" value "${value}")
  desktop_string(value "\"${value}\"")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

desktop_exec_argument(exec "${folder}/favscripts")
desktop_string(path "${folder}")
file(READ "${template}" text)
string(FIND "${text}" "@EXEC@" at_exec)
string(FIND "${text}" "@PATH@" at_path)
if(at_exec LESS 0 OR at_path LESS at_exec)
  message(FATAL_ERROR "${template}: Exec=@EXEC@ must come before Path=@PATH@")
endif()
math(EXPR after_exec "${at_exec} + 6")
math(EXPR between "${at_path} - ${after_exec}")
math(EXPR after_path "${at_path} + 6")
string(SUBSTRING "${text}" 0 ${at_exec} head)
string(SUBSTRING "${text}" ${after_exec} ${between} middle)
string(SUBSTRING "${text}" ${after_path} -1 tail)
set(default_icon favscripts)
if(DEFINED icon AND NOT icon STREQUAL "" AND NOT icon STREQUAL default_icon)
  string(FIND "${tail}" "\nIcon=favscripts\n" at_icon)
  if(at_icon LESS 0)
    message(FATAL_ERROR "${template}: no line Icon=favscripts after Path=@PATH@")
  endif()
  desktop_string(icon_value "${icon}")
  string(REPLACE "\nIcon=favscripts\n" "\nIcon=${icon_value}\n" tail "${tail}")
endif()
file(WRITE "$ENV{DESTDIR}${entry}" "${head}${exec}${middle}${path}${tail}")
message(STATUS "Installing: ${entry}")
