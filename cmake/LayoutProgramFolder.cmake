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

# The password files are the owner's alone, also where an earlier build left
# them readable by others.
foreach(secret login.set startlogin.set admin.set)
    if(EXISTS "${DIR}/${secret}" AND NOT IS_SYMLINK "${DIR}/${secret}")
        file(CHMOD "${DIR}/${secret}" PERMISSIONS OWNER_READ OWNER_WRITE)
    endif()
endforeach()
