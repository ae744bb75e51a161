# A text file as Windows' Notepad reads it: CR LF line ends, and, when the
# text is not ASCII alone, UTF-8 with a byte-order mark, so that its
# Japanese is read as UTF-8 whatever the machine's code page.
#
#   include(cmake/windows_text.cmake)  windows_text(IN OUT)
#   cmake -DIN=FILE -DOUT=FILE -P cmake/windows_text.cmake   (at build time)
function(windows_text in out)
  file(READ "${in}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  if(content MATCHES "[^\t\r\n -~]")
    string(ASCII 239 187 191 bom)
    set(content "${bom}${content}")
  endif()
  file(WRITE "${out}" "${content}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED IN AND DEFINED OUT)
  windows_text("${IN}" "${OUT}")
endif()
