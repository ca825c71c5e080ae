# Writes the settings files an installation ships into DIR, each only when it
# is missing. Records end with CR LF.
function(ship name content)
    if(NOT EXISTS "${DIR}/${name}")
        file(WRITE "${DIR}/${name}" "${content}")
    endif()
endfunction()

file(MAKE_DIRECTORY "${DIR}/txt")
ship(comm.set "4,19200\r\n")
ship(ModSet.set "1,1,2,2\r\n")
ship(SetInfo.set "\"Vetrel\",\"数字动态温度监测系统\",\"V0.1\",\"\",\"\"\r\n")
ship(login.set "")
