# The MimeType value of the desktop entries the build ships: the "murlowe" scheme of the sign-in
# links, and Google's callback scheme (its reversed client id) only where a real client id is built
# in. The build's placeholder (zeros and dashes, as the program's own check reads it) would claim a
# scheme no provider sends to.
function(murlowe_desktop_mime_types out google_client_id)
    set(types "x-scheme-handler/murlowe;")
    string(REGEX REPLACE "\\.apps\\..*$" "" core "${google_client_id}")
    if(NOT core MATCHES "^[0-]*$")
        string(REGEX REPLACE "^(.*)\\.apps\\.googleusercontent\\.com$" "com.googleusercontent.apps.\\1"
               reversed "${google_client_id}")
        string(APPEND types "x-scheme-handler/${reversed};")
    endif()
    set(${out} "${types}" PARENT_SCOPE)
endfunction()
